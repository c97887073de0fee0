// A generated column's expression as text: found in CREATE TABLE texts as
// SQLite keeps them and as MariaDB writes them, carried between engines
// only where both read it alike, and compared in one form.
#include "db/sqltext/generation_expression.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db {
namespace {

using model::Engine;

// The reader for texts where a backslash in a string is an ordinary character and only a doubled
// quote stands for a quote.
const Quoting SQLITE = Quoting::default_mode(Engine::Sqlite);
const Quoting MARIADB = Quoting::default_mode(Engine::MariaDb);
// Reads `\` as itself, unlike the default MariaDB reader, so the same string needs different text
// for each of the two.
const Quoting MARIADB_PLAIN = Quoting::for_session(Engine::MariaDb, Backslashes::Plain);

// The search has to tell the parentheses, commas and AS of the column list from those inside
// strings, quoted names, comments and nested calls.
TEST(GenerationExpression, FoundInTheColumnsOwnDefinition) {
    struct Case {
        const char* what;
        // Decides where a string ends. Read with plain backslashes, `'a\'b)'` would end after the
        // backslash, and the `)` behind the b would count as closing concat.
        Quoting reader;
        const char* create;
        const char* column;
        // Empty for a plain column, an absent column and an unreadable text alike, so a caller
        // cannot tell these apart from the result.
        std::optional<std::string> expected;
    };
    // Column names match without regard to case, and the result loses its outer spaces but keeps
    // its inner text: `( a * 2 )` gives `a * 2`. The two CHECK cases share one text: asked for a,
    // the nested AS must not count; asked for g, the whole CAST comes back.
    const std::vector<Case> cases = {
        {"the text in AS's parentheses, as written", SQLITE,
         "CREATE TABLE t (a INT, total INT GENERATED ALWAYS AS ( a * 2 ) VIRTUAL)", "total", "a * 2"},
        {"the short form, the name in another case", SQLITE, "CREATE TABLE t(a, b AS (a||'x') STORED NOT NULL)", "B",
         "a||'x'"},
        {"quoted names, and parentheses and commas inside strings", SQLITE,
         "CREATE TABLE \"t(1\" (\"x\" TEXT, [y z] TEXT AS (substr(\"x\", 1, 2) || ')(,'), c)", "y z",
         "substr(\"x\", 1, 2) || ')(,'"},
        {"an AS inside a CHECK belongs to the CAST", SQLITE,
         "CREATE TABLE t (a TEXT CHECK (CAST(a AS INT) > 0), g AS (CAST(a AS INT)))", "a", std::nullopt},
        {"the generated column after it", SQLITE,
         "CREATE TABLE t (a TEXT CHECK (CAST(a AS INT) > 0), g AS (CAST(a AS INT)))", "g", "CAST(a AS INT)"},
        {"comments around it", SQLITE, "CREATE TABLE t (a, -- its note, with a comma\n g AS (a + 1) /* v */ VIRTUAL)",
         "g", "a + 1"},
        {"a plain column", SQLITE, "CREATE TABLE t (a INT DEFAULT (1 + 2))", "a", std::nullopt},
        {"no such column", SQLITE, "CREATE TABLE t (a AS (1))", "b", std::nullopt},
        {"a text that ends inside a string", SQLITE, "CREATE TABLE t (a, g AS ('x", "g", std::nullopt},
        {"a text without a column list", SQLITE, "CREATE TABLE t AS SELECT 1 AS g", "g", std::nullopt},
        // MariaDB escapes a quote with a backslash whatever the session's mode.
        {"as MariaDB writes it", MARIADB,
         "CREATE TABLE `p` (\n  `id` int(11) NOT NULL,\n  `st` varchar(20) GENERATED ALWAYS AS "
         "(concat('a\\'b)',`id`)) STORED,\n  PRIMARY KEY (`id`)\n)",
         "st", "concat('a\\'b)',`id`)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(declared_generation(c.reader, c.create, c.column), c.expected);
    }
}

// One piece that cannot be carried refuses the whole expression; no partly translated text comes
// back.
TEST(GenerationExpression, CarriedOnlyWhereBothEnginesReadItAlike) {
    struct Case {
        const char* what;
        Quoting source;
        Quoting target;
        const char* expression;
        std::optional<std::string> expected;
    };
    // Pieces written again also get even spacing, so `-1.5e3` comes out as `- 1.5e3`. Division is
    // refused because 7 / 2 on integers is 3 in SQLite and 3.5 in MariaDB.
    const std::vector<Case> cases = {
        // Within a family the text stays, its literals written for the session.
        {"SQLite to SQLite, whatever it holds", SQLITE, SQLITE, "a || 'x' / 2", "a || 'x' / 2"},
        {"MariaDB to a session that reads backslashes plainly", MARIADB, MARIADB_PLAIN, "concat('a\\'b\\\\',`price`)",
         "concat('a''b\\',`price`)"},
        // Across families each piece is written again for the target.
        {"names quoted for the target", SQLITE, MARIADB, "price*\"QTY\"", "`price` * `qty`"},
        {"shared functions, numbers, NULL and signs", SQLITE, MARIADB, "abs(price) + coalesce(qty, NULL, -1.5e3)",
         "abs(`price`) + coalesce(`qty`, NULL, - 1.5e3)"},
        {"a string as the target reads it", SQLITE, MARIADB, "'it''s \\' + price", "'it''s \\\\' + `price`"},
        {"MariaDB's escapes to SQLite", MARIADB, SQLITE, "ifnull(`qty`,0) * 'a\\'b'", "ifnull(`qty`, 0) * 'a''b'"},
        {"division, whose integer form differs", SQLITE, MARIADB, "price / 2", std::nullopt},
        {"|| that MariaDB reads as OR", SQLITE, MARIADB, "'#' || price", std::nullopt},
        {"a function the engines compute differently", SQLITE, MARIADB, "upper(name)", std::nullopt},
        {"a name that is no column", SQLITE, MARIADB, "price * other", std::nullopt},
        {"a double-quoted text that names no column", SQLITE, MARIADB, "\"x\" + price", std::nullopt},
        {"a blob literal", SQLITE, MARIADB, "x'00' + price", std::nullopt},
        {"a hexadecimal number", SQLITE, MARIADB, "0x10 + price", std::nullopt},
        {"MariaDB's character set introducer", MARIADB, SQLITE, "concat(_utf8mb4'a', `price`)", std::nullopt},
        {"an unreadable text", SQLITE, MARIADB, "'open", std::nullopt},
        {"nothing at all", SQLITE, MARIADB, "  ", std::nullopt},
    };
    // Names match without regard to case and take the spelling given here, so `"QTY"` becomes qty
    // in backquotes. The list holds name so that `upper(name)` is refused for its function, not
    // for an unknown column. Within a family the list does not restrict: `a` is absent from it and
    // still passes.
    const std::vector<std::string> columns = {"price", "qty", "name"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(carried_expression(c.source, c.target, c.expression, columns), c.expected);
    }
}

// Spacing, comments, the case and quoting of names and the way a quote is escaped do not count.
// The content of strings, the grouping by parentheses and the spelling of numbers do.
TEST(GenerationExpression, OneFormForTextsThatReadAlike) {
    struct Case {
        Quoting reader;
        const char* a;
        const char* b;
        bool same;
    };
    const std::vector<Case> cases = {
        {SQLITE, "price*qty", "`price` * \"QTY\"", true},
        {SQLITE, "a /* why */ + 1", "a+1", true},
        {MARIADB, "'a\\'b'", "'a''b'", true},
        {SQLITE, "'A'", "'a'", false},
        {SQLITE, "a", "'a'", false},
        {SQLITE, "(a + b) * c", "a + b * c", false},
        {SQLITE, "1.0", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        const auto a = expression_form(c.reader, c.a);
        const auto b = expression_form(c.reader, c.b);
        // Two unreadable texts would both give an empty result, which must neither pass as equal
        // nor be dereferenced below.
        ASSERT_TRUE(a && b);
        // Comparing with the flag makes a pair that wrongly reads alike fail just as one that
        // wrongly differs.
        EXPECT_EQ(*a == *b, c.same);
    }
    // Stands outside the table because the loop requires a form for both texts.
    EXPECT_EQ(expression_form(SQLITE, "'open"), std::nullopt);
}

} // namespace
} // namespace zeradeza_client::db
