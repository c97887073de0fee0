// The table designer's statements: the column type check, the statement
// order, and the clauses a MODIFY restates so it drops nothing.
#include "db/designer/alter_statements.hpp"
#include "db/designer/column_type_check.hpp"
#include "db/designer/kept_clauses.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::db::designer {
namespace {

using config::Engine;
using Strings = std::vector<std::string>;

// Pins down the SQL text the table designer produces and the refusals it gives first. Column types
// are run through the type check one by one, with the exact sentence expected for each refusal. A
// filled `AlterSpec` then goes through `alter_statements`, which either returns the whole ordered
// list of statements or one error. The last tests read kept clauses out of a CREATE TABLE text;
// the same kind of map is what `alter_statements` takes as its third argument to complete a
// MODIFY.
constexpr const char* ARGS = "arguments must be numbers, or simple quoted values";
constexpr const char* PARENS = "unbalanced parentheses";
constexpr const char* WORD = "the type name must be a single word";
constexpr const char* MODIFIERS = "only UNSIGNED, ZEROFILL and BINARY may follow the type name";

TEST(CheckColumnType, RefusalsInOrder) {
    struct Case {
        const char* type;
        const char* reason;
    };
    // Several entries break more than one rule, and the reason listed is the one reported first.
    // `INT; DROP TABLE t` has words after the name that are no modifiers, yet `INT;` already fails
    // as a single word. `INT(11) UNSIGNED` counts as unbalanced because text follows the closing
    // parenthesis.
    const std::vector<Case> cases = {
        {"DOUBLE PRECISION", MODIFIERS},
        {"VARCHAR(255", PARENS},
        {"INT(11) UNSIGNED", PARENS},
        {"DECIMAL(10,2) UNSIGNED", PARENS},
        {"(10)", WORD},
        {"VAR-CHAR", WORD},
        {"INT; DROP TABLE t", WORD},
        {"ENUM('a',1)", ARGS},
        {"VARCHAR()", ARGS},
        {"DECIMAL(10,)", ARGS},
        {"ENUM('it''s')", ARGS},
        {R"(ENUM('a\'))", ARGS},
        // Split at every comma, inside quotes too.
        {"ENUM('a,b')", ARGS},
        {"FOO(BAR(1))", ARGS},
        {"INT DEFAULT 1", MODIFIERS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto checked = check_column_type(c.type);
        // Ends the test before `error()` is read from a result that holds none.
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), std::string("Invalid column type `") + c.type + "` — " + c.reason + ".");
    }
    // Tabs and the no-break space U+00A0 are trimmed like blanks, so this input counts as empty
    // and gets the sentence that names no type.
    EXPECT_EQ(check_column_type(" \t\u00a0").error(), "Column type must not be empty.");
    // The reported type is the trimmed one.
    EXPECT_EQ(check_column_type("  VAR-CHAR ").error(), std::string("Invalid column type `VAR-CHAR` — ") + WORD + ".");
}

TEST(CheckColumnType, Admitted) {
    // These mark the near side of the refusals: blanks around quoted values pass, parentheses
    // inside quotes pass, and a modifier may stand before the arguments (`INT UNSIGNED(10)`)
    // though not after them. `BINARY` alone is read as the type name, not as a modifier lacking
    // one.
    for (const char* type : {"VARCHAR(255)", "int unsigned zerofill", "ENUM('a','b')", "ENUM( 'a' , 'b' )",
                             "INT UNSIGNED(10)", "decimal(10, 2)", "SET('(x)')", "varbinary(16)", "text", "BINARY"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(check_column_type(type));
    }
}

// A spec that asks for no change; each test adds only the lists it is about.
AlterSpec people() {
    AlterSpec spec;
    spec.database = "shop";
    spec.table = "people";
    return spec;
}

TEST(AlterStatements, OrderAndTexts) {
    AlterSpec spec = people();
    spec.rename_table = "  folk ";
    // A pair with either side empty is skipped, while `same` to `same` is still written out:
    // unlike the table rename, a column rename is not compared with its old name.
    spec.rename = {{"nm", "name"}, {"", "x"}, {"y", ""}, {"same", "same"}};
    // The last member chooses between NULL and NOT NULL. The column goes by its new name, `name`,
    // because the renames have run by the time the MODIFY does.
    spec.modify = {{"name", " varchar(80) ", true}};
    spec.drop = {"old", ""};
    spec.add = {{"a`b", "INT unsigned", false}};
    // The table rename was set first but comes last, since each statement before it still
    // addresses `people`. A backtick within a name is doubled, so a`b is written `a``b`.
    EXPECT_EQ(alter_statements(spec, Quoting::default_mode(Engine::MariaDb)).value(),
              (Strings{
                  "ALTER TABLE `shop`.`people` RENAME COLUMN `nm` TO `name`;",
                  "ALTER TABLE `shop`.`people` RENAME COLUMN `same` TO `same`;",
                  "ALTER TABLE `shop`.`people` MODIFY COLUMN `name` varchar(80) NULL;",
                  "ALTER TABLE `shop`.`people` DROP COLUMN `old`;",
                  "ALTER TABLE `shop`.`people` ADD COLUMN `a``b` INT unsigned NOT NULL;",
                  "ALTER TABLE `shop`.`people` RENAME TO `shop`.`folk`;",
              }));
    // SQLite statements carry no database name, on either side of the rename.
    EXPECT_EQ(alter_statements(spec, Quoting::default_mode(Engine::Sqlite)).value().back(),
              "ALTER TABLE `people` RENAME TO `folk`;");
}

TEST(AlterStatements, TableRenameOnlyWhenItChanges) {
    // Unset, empty, blank, and equal to the current name after trimming: each gives a successful
    // result with an empty list, not an error.
    for (const std::optional<std::string>& name :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("  "),
          std::optional<std::string>(" people ")}) {
        AlterSpec spec = people();
        spec.rename_table = name;
        EXPECT_TRUE(alter_statements(spec, Quoting::default_mode(Engine::MariaDb)).value().empty());
    }
}

TEST(AlterStatements, ARefusedTypeGivesNoStatementAtAll) {
    AlterSpec spec = people();
    spec.rename = {{"a", "b"}};
    // The refused type comes after a valid rename and a valid column, so an implementation that
    // returned what it had built so far would fail here.
    spec.add = {{"ok", "INT", true}, {"bad", "INT(11) UNSIGNED", true}};
    EXPECT_EQ(alter_statements(spec, Quoting::default_mode(Engine::MariaDb)).error(),
              "Invalid column type `INT(11) UNSIGNED` — unbalanced parentheses.");
    // Without the bad ADD, the empty type of the MODIFY is the only thing left to refuse.
    spec.add.clear();
    spec.modify = {{"b", "", false}};
    EXPECT_EQ(alter_statements(spec, Quoting::default_mode(Engine::MariaDb)).error(), "Column type must not be empty.");
}

TEST(AlterStatements, ModifyRestatesTheKeptClausesOfTheColumnBeforeItsRename) {
    AlterSpec spec = people();
    // The renames run in this order, so the column called `c` at the end was `b` after the first
    // and `a` at the start.
    spec.rename = {{"a", "b"}, {"b", "c"}};
    spec.modify = {{"c", "BIGINT", false}, {"other", "INT", true}, {"plain", "INT", true}};
    // Keys are the names before any rename. For the MODIFY of `c` the lookup goes back from `c` to
    // `b` to `a` and takes the DEFAULT 1 entry; the entry under `c` belongs to another column.
    // Each text starts with a blank so it can directly follow NULL or NOT NULL.
    const KeptClauses kept = {{"a", " DEFAULT 1 AUTO_INCREMENT"}, {"c", " COMMENT 'wrong column'"}, {"plain", ""}};
    const auto statements = alter_statements(spec, Quoting::default_mode(Engine::MariaDb), kept).value();
    // Two renames and three modifies; the indexing below relies on this size.
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(statements[2], "ALTER TABLE `shop`.`people` MODIFY COLUMN `c` BIGINT NOT NULL DEFAULT 1 AUTO_INCREMENT;");
    // A column absent from the map and one with an empty text both end right after NULL.
    EXPECT_EQ(statements[3], "ALTER TABLE `shop`.`people` MODIFY COLUMN `other` INT NULL;");
    EXPECT_EQ(statements[4], "ALTER TABLE `shop`.`people` MODIFY COLUMN `plain` INT NULL;");
}

TEST(KeptClauses, MariaDbCreateTable) {
    // Keywords are planted inside a default, a comment, an enum list and the table options, where
    // they must not be taken for clauses. The four backslashes in this source are two in the
    // statement text, which stand for one in the value.
    const std::string ddl = "CREATE TABLE `t` (\n"
                            "  `id` int(10) unsigned NOT NULL AUTO_INCREMENT COMMENT 'the key',\n"
                            "  `n` int(11) DEFAULT NULL,\n"
                            "  `s` varchar(20) NOT NULL DEFAULT 'it''s, \\\\ ON UPDATE x' COMMENT 'DEFAULT 9',\n"
                            "  `ts` timestamp(6) NOT NULL DEFAULT current_timestamp(6) ON UPDATE "
                            "current_timestamp(6),\n"
                            "  `e` enum('DEFAULT','b') NOT NULL DEFAULT 'b',\n"
                            "  `we``ird` decimal(10,2) DEFAULT (1 + 2),\n"
                            "  PRIMARY KEY (`id`),\n"
                            "  KEY `n` (`n`)\n"
                            ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='DEFAULT 1'";
    // Type and nullability are left out, as the MODIFY writes those itself. `DEFAULT NULL` is
    // dropped too, but its column stays in the map with an empty text. Key lines give no entry,
    // and `we``ird` is stored under its unescaped name.
    KeptClauses expected = {
        {"id", " AUTO_INCREMENT COMMENT 'the key'"},
        {"n", ""},
        {"s", R"( DEFAULT 'it''s, \\ ON UPDATE x' COMMENT 'DEFAULT 9')"},
        {"ts", " DEFAULT current_timestamp(6) ON UPDATE current_timestamp(6)"},
        {"e", " DEFAULT 'b'"},
        {"we`ird", " DEFAULT (1 + 2)"},
    };
    EXPECT_EQ(kept_clauses(ddl, Quoting::default_mode(Engine::MariaDb)), expected);
    // The server writes the backslash escaped whatever the session's mode; a
    // session that reads backslashes plainly gets the same value its own way.
    expected["s"] = R"( DEFAULT 'it''s, \ ON UPDATE x' COMMENT 'DEFAULT 9')";
    EXPECT_EQ(kept_clauses(ddl, Quoting::for_session(Engine::MariaDb, Backslashes::Plain)), expected);
}

TEST(KeptClauses, MySqlCreateTable) {
    const std::string ddl = "CREATE TABLE `t` (\n"
                            "  `id` bigint NOT NULL AUTO_INCREMENT,\n"
                            "  `c` varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT _utf8mb4'x y',\n"
                            "  `u` datetime DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
                            "  `b` bit(1) DEFAULT b'0'\n"
                            ")";
    // A default is taken whole with its prefix: `_utf8mb4'x y'` does not end at the blank inside
    // the quotes, and `b'0'` keeps its `b`.
    EXPECT_EQ(kept_clauses(ddl, Quoting::default_mode(Engine::MySql)),
              (KeptClauses{
                  {"id", " AUTO_INCREMENT"},
                  {"c", " DEFAULT _utf8mb4'x y'"},
                  {"u", " DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP"},
                  {"b", " DEFAULT b'0'"},
              }));
}

} // namespace
} // namespace zeradeza_client::db::designer
