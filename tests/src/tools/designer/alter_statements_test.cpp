// The table designer's statements: the column type check, the statement
// order, and the clauses a MODIFY restates so it drops nothing.
#include "tools/designer/alter_statements.hpp"
#include "tools/designer/column_type_check.hpp"
#include "tools/designer/kept_clauses.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::tools::designer {
namespace {

using model::Engine;
using Strings = std::vector<std::string>;

// These texts are the tails of the refusal messages. The test below wraps each one as "Invalid
// column type `X` — reason." so they must match the check's wording to the letter and carry no
// full stop of their own.
constexpr const char* ARGS = "arguments must be numbers, or simple quoted values";
// Also the reason when text follows the closing parenthesis: `INT(11) UNSIGNED` is refused with
// it, while `INT UNSIGNED(10)`, where the parenthesis ends the type, is admitted.
constexpr const char* PARENS = "unbalanced parentheses";
constexpr const char* WORD = "the type name must be a single word";
// The words may be stacked and written in either case, as in `int unsigned zerofill`. BINARY can
// also stand alone as the type name itself.
constexpr const char* MODIFIERS = "only UNSIGNED, ZEROFILL and BINARY may follow the type name";

// A type can break several rules, and the first check that fails names the reason. `INT; DROP
// TABLE t` has words that are no modifiers, but `INT;` is already not a single word, so WORD wins.
// `INT(11) UNSIGNED` stops at PARENS in the same way, before its arguments or modifiers matter.
TEST(CheckColumnType, RefusalsInOrder) {
    struct Case {
        const char* type;
        const char* reason;
    };
    // An argument is either a number or one quoted value without a quote or backslash in it. An
    // empty argument is neither, which refuses `VARCHAR()` and the tail of `DECIMAL(10,)`, and
    // ENUM may not mix the two kinds. An unknown name is no fault in itself: `FOO(BAR(1))` fails
    // on its argument `BAR(1)`, not on FOO.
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
        // Stops the test here if a type is admitted, because the next line asks for an error that
        // would not exist.
        ASSERT_FALSE(checked);
        // The message can be compared with the type as given because no case in the table has
        // white space around it; trimming is tested separately below.
        EXPECT_EQ(checked.error(), std::string("Invalid column type `") + c.type + "` — " + c.reason + ".");
    }
    // The no-break space is trimmed like the tab, so nothing is left, and this message quotes no
    // type.
    EXPECT_EQ(check_column_type(" \t\u00a0").error(), "Column type must not be empty.");
    // The reported type is the trimmed one.
    EXPECT_EQ(check_column_type("  VAR-CHAR ").error(), std::string("Invalid column type `VAR-CHAR` — ") + WORD + ".");
}

TEST(CheckColumnType, Admitted) {
    // White space around an argument is allowed, and a parenthesis inside quotes, as in
    // `SET('(x)')`, does not count towards the balance.
    for (const char* type : {"VARCHAR(255)", "int unsigned zerofill", "ENUM('a','b')", "ENUM( 'a' , 'b' )",
                             "INT UNSIGNED(10)", "decimal(10, 2)", "SET('(x)')", "varbinary(16)", "text", "BINARY"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(check_column_type(type));
    }
}

// Names the table and changes nothing, so that each test sets just the edits it is about. Left
// like this it yields no statements.
AlterSpec people() {
    AlterSpec spec;
    spec.database = "shop";
    spec.table = "people";
    return spec;
}

// Column renames run first, so MODIFY must already use the new name, `name` and not `nm`. The
// table rename runs last, so that the statements before it can still address `people`.
TEST(AlterStatements, OrderAndTexts) {
    AlterSpec spec = people();
    spec.rename_table = "  folk ";
    // A pair with an empty side gives no statement. A column renamed to itself still gives one,
    // unlike a table renamed to itself.
    spec.rename = {{"nm", "name"}, {"", "x"}, {"y", ""}, {"same", "same"}};
    // The spaces around the type are dropped before it goes into the statement, and true becomes
    // an explicit NULL.
    spec.modify = {{"name", " varchar(80) ", true}};
    spec.drop = {"old", ""};
    spec.add = {{"a`b", "INT unsigned", false}};
    EXPECT_EQ(alter_statements(spec, db::Quoting::default_mode(Engine::MariaDb)).value(),
              (Strings{
                  "ALTER TABLE `shop`.`people` RENAME COLUMN `nm` TO `name`;",
                  "ALTER TABLE `shop`.`people` RENAME COLUMN `same` TO `same`;",
                  "ALTER TABLE `shop`.`people` MODIFY COLUMN `name` varchar(80) NULL;",
                  "ALTER TABLE `shop`.`people` DROP COLUMN `old`;",
                  "ALTER TABLE `shop`.`people` ADD COLUMN `a``b` INT unsigned NOT NULL;",
                  "ALTER TABLE `shop`.`people` RENAME TO `shop`.`folk`;",
              }));
    // SQLite statements carry no database prefix, and its RENAME TO takes a bare table name. Just
    // the last statement is compared here.
    EXPECT_EQ(alter_statements(spec, db::Quoting::default_mode(Engine::Sqlite)).value().back(),
              "ALTER TABLE `people` RENAME TO `folk`;");
}

TEST(AlterStatements, TableRenameOnlyWhenItChanges) {
    // Four ways to ask for no rename: no value, an empty one, a blank one, and the present name
    // once its spaces are trimmed.
    for (const std::optional<std::string>& name :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("  "),
          std::optional<std::string>(" people ")}) {
        AlterSpec spec = people();
        spec.rename_table = name;
        EXPECT_TRUE(alter_statements(spec, db::Quoting::default_mode(Engine::MariaDb)).value().empty());
    }
}

TEST(AlterStatements, ARefusedTypeGivesNoStatementAtAll) {
    AlterSpec spec = people();
    spec.rename = {{"a", "b"}};
    // The rename and the column `ok` are fine, yet the bad type after them refuses the whole list.
    // MariaDB commits each ALTER TABLE by itself, so a list run halfway could not be rolled back.
    spec.add = {{"ok", "INT", true}, {"bad", "INT(11) UNSIGNED", true}};
    EXPECT_EQ(alter_statements(spec, db::Quoting::default_mode(Engine::MariaDb)).error(),
              "Invalid column type `INT(11) UNSIGNED` — unbalanced parentheses.");
    // With the additions gone, the empty type is the one fault left, which settles which message
    // comes back.
    spec.add.clear();
    spec.modify = {{"b", "", false}};
    EXPECT_EQ(alter_statements(spec, db::Quoting::default_mode(Engine::MariaDb)).error(),
              "Column type must not be empty.");
}

TEST(AlterStatements, ModifyRestatesTheKeptClausesOfTheColumnBeforeItsRename) {
    AlterSpec spec = people();
    // The renames form a chain, so the column called `c` at the end was `a` at the start. The
    // lookup has to walk back from c to b to a, against the order in which the renames run.
    spec.rename = {{"a", "b"}, {"b", "c"}};
    spec.modify = {{"c", "BIGINT", false}, {"other", "INT", true}, {"plain", "INT", true}};
    // Keyed by the names before the renames. The entry for `c` is a decoy: looking up the final
    // name directly would put its comment on the wrong column. `other` has no entry and `plain` an
    // empty one, and both must give a bare MODIFY.
    const KeptClauses kept = {
        {"a", {.after = " DEFAULT 1 AUTO_INCREMENT"}}, {"c", {.after = " COMMENT 'wrong column'"}}, {"plain", {}}};
    const auto statements = alter_statements(spec, db::Quoting::default_mode(Engine::MariaDb), kept).value();
    // Two renames and three modifications. This guards the indexes below, where 2 to 4 are the
    // MODIFY statements.
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(statements[2], "ALTER TABLE `shop`.`people` MODIFY COLUMN `c` BIGINT NOT NULL DEFAULT 1 AUTO_INCREMENT;");
    EXPECT_EQ(statements[3], "ALTER TABLE `shop`.`people` MODIFY COLUMN `other` INT NULL;");
    EXPECT_EQ(statements[4], "ALTER TABLE `shop`.`people` MODIFY COLUMN `plain` INT NULL;");
}

TEST(KeptClauses, MariaDbCreateTable) {
    // Several columns hide keywords where they are plain text: `ON UPDATE` and `DEFAULT 9` inside
    // literals, and DEFAULT as an enum value. A search for bare words would cut the clauses in the
    // wrong place. The key lines and the table's own COMMENT must give no entry.
    const std::string ddl = "CREATE TABLE `t` (\n"
                            "  `id` int(10) unsigned NOT NULL AUTO_INCREMENT COMMENT 'the key',\n"
                            "  `n` int(11) DEFAULT NULL,\n"
                            "  `s` varchar(20) NOT NULL DEFAULT 'it''s, \\\\ ON UPDATE x' COMMENT 'DEFAULT 9',\n"
                            "  `ts` timestamp(6) NOT NULL DEFAULT current_timestamp(6) ON UPDATE "
                            "current_timestamp(6),\n"
                            "  `e` enum('DEFAULT','b') CHARACTER SET latin1 COLLATE latin1_german1_ci NOT NULL "
                            "DEFAULT 'b',\n"
                            "  `we``ird` decimal(10,2) DEFAULT (1 + 2),\n"
                            "  `total` decimal(10,2) GENERATED ALWAYS AS (`price` * 2) STORED,\n"
                            "  `v` int(11) GENERATED ALWAYS AS (`n` + 1) VIRTUAL INVISIBLE COMMENT 'v',\n"
                            "  `h` int(11) INVISIBLE DEFAULT 5 WITHOUT SYSTEM VERSIONING COMMENT 'x' CHECK (`h` > "
                            "0),\n"
                            "  `z` mediumblob /*M!100301 COMPRESSED*/ DEFAULT NULL,\n"
                            "  `doc` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK "
                            "(json_valid(`doc`)),\n"
                            "  `g` point NOT NULL,\n"
                            "  `rs` timestamp(6) GENERATED ALWAYS AS ROW START INVISIBLE,\n"
                            "  PRIMARY KEY (`id`),\n"
                            "  KEY `n` (`n`)\n"
                            ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='DEFAULT 1'";
    // The type, NOT NULL and DEFAULT NULL are left out, since a MODIFY states type and nullability
    // anew and a restated DEFAULT NULL would clash with NOT NULL. Clauses that depend on the new
    // type get fields of their own, and the rest stays in `after` in its order. Names are
    // unquoted, so the key is we`ird with one backtick.
    EXPECT_EQ(kept_clauses(ddl, db::Quoting::default_mode(Engine::MariaDb)),
              (KeptClauses{
                  {"id", {.after = " AUTO_INCREMENT COMMENT 'the key'"}},
                  {"n", {}},
                  {"s", {.after = R"( DEFAULT 'it''s, \\ ON UPDATE x' COMMENT 'DEFAULT 9')"}},
                  {"ts", {.after = " DEFAULT current_timestamp(6) ON UPDATE current_timestamp(6)"}},
                  {"e",
                   {.character_set = "CHARACTER SET latin1",
                    .collation = "COLLATE latin1_german1_ci",
                    .after = " DEFAULT 'b'"}},
                  {"we`ird", {.after = " DEFAULT (1 + 2)"}},
                  {"total", {.generated = "GENERATED ALWAYS AS (`price` * 2) STORED"}},
                  {"v", {.generated = "GENERATED ALWAYS AS (`n` + 1) VIRTUAL", .after = " INVISIBLE COMMENT 'v'"}},
                  {"h", {.after = " INVISIBLE DEFAULT 5 WITHOUT SYSTEM VERSIONING COMMENT 'x' CHECK (`h` > 0)"}},
                  {"z", {.compressed = "/*M!100301 COMPRESSED*/"}},
                  {"doc",
                   {.character_set = "CHARACTER SET utf8mb4",
                    .collation = "COLLATE utf8mb4_bin",
                    .after = " CHECK (json_valid(`doc`))"}},
                  {"g", {.geometry = true}},
                  {"rs", {.generated = "GENERATED ALWAYS AS ROW START", .after = " INVISIBLE"}},
              }));
}

// The server writes a literal's backslashes escaped whatever the session's
// sql_mode; a session that reads them plainly gets the same values its way.
TEST(KeptClauses, LiteralsAreWrittenForTheSession) {
    // C++ escaping halves the backslashes once: the server's text for `p` is 'C:\\x''\\', which
    // stands for the value C:\x'\.
    const std::string ddl = "CREATE TABLE `t` (\n"
                            "  `p` varchar(20) NOT NULL DEFAULT 'C:\\\\x''\\\\' COMMENT 'a\\\\b',\n"
                            "  `g` varchar(20) GENERATED ALWAYS AS (concat(`p`,'\\\\')) VIRTUAL CHECK (`g` <> '\\\\')\n"
                            ")";
    const KeptClauses escaped = {
        {"p", {.after = R"( DEFAULT 'C:\\x''\\' COMMENT 'a\\b')"}},
        {"g", {.generated = R"(GENERATED ALWAYS AS (concat(`p`,'\\')) VIRTUAL)", .after = R"( CHECK (`g` <> '\\'))"}},
    };
    EXPECT_EQ(kept_clauses(ddl, db::Quoting::default_mode(Engine::MariaDb)), escaped);
    // In this session a backslash is an ordinary character, so each escaped pair becomes one; left
    // as a pair it would put two into the value. The doubled quote stays, as it is still needed
    // inside the literal. The same holds within the generated expression and the CHECK.
    const KeptClauses plain = {
        {"p", {.after = R"( DEFAULT 'C:\x''\' COMMENT 'a\b')"}},
        {"g", {.generated = R"(GENERATED ALWAYS AS (concat(`p`,'\')) VIRTUAL)", .after = R"( CHECK (`g` <> '\'))"}},
    };
    EXPECT_EQ(kept_clauses(ddl, db::Quoting::for_session(Engine::MariaDb, db::Backslashes::Plain)), plain);
}

TEST(KeptClauses, MySqlCreateTable) {
    // The prefixes in `_utf8mb4'x y'` and `b'0'` belong to their literals and must stay attached.
    // Versioned comments are carried over whole, markers included.
    const std::string ddl = "CREATE TABLE `t` (\n"
                            "  `id` bigint NOT NULL AUTO_INCREMENT,\n"
                            "  `c` varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT _utf8mb4'x y',\n"
                            "  `u` datetime DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
                            "  `b` bit(1) DEFAULT b'0',\n"
                            "  `l` varchar(5) COLLATE utf8mb4_bin NOT NULL /*!80023 INVISIBLE */,\n"
                            "  `p` point NOT NULL /*!80003 SRID 4326 */,\n"
                            "  `t` int GENERATED ALWAYS AS ((`id` * 2)) STORED NOT NULL\n"
                            ")";
    // INVISIBLE goes to `after`, which fits whatever type follows, but the SRID comment has its
    // own field because it suits geometry types alone. The NOT NULL behind STORED is dropped here
    // like the others.
    EXPECT_EQ(kept_clauses(ddl, db::Quoting::default_mode(Engine::MySql)),
              (KeptClauses{
                  {"id", {.after = " AUTO_INCREMENT"}},
                  {"c",
                   {.character_set = "CHARACTER SET utf8mb4",
                    .collation = "COLLATE utf8mb4_bin",
                    .after = " DEFAULT _utf8mb4'x y'"}},
                  {"u", {.after = " DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP"}},
                  {"b", {.after = " DEFAULT b'0'"}},
                  {"l", {.collation = "COLLATE utf8mb4_bin", .after = " /*!80023 INVISIBLE */"}},
                  {"p", {.srid = "/*!80003 SRID 4326 */", .geometry = true}},
                  {"t", {.generated = "GENERATED ALWAYS AS ((`id` * 2)) STORED"}},
              }));
}

TEST(KeptClauses, MariaDbReferenceSystemsFromTheCatalogue) {
    // Two geometry columns still lack a reference system, one already has its clause from the
    // table's DDL, and one is no geometry column at all.
    KeptClauses kept = {{"g", {.geometry = true}},
                        {"zero", {.geometry = true}},
                        {"mysql", {.srid = "/*!80003 SRID 4326 */", .geometry = true}},
                        {"text", {}}};
    EXPECT_EQ(reference_systems_sql(db::Quoting::default_mode(Engine::MariaDb), kept, "it's", "t"),
              "SELECT G_GEOMETRY_COLUMN, SRID FROM INFORMATION_SCHEMA.GEOMETRY_COLUMNS WHERE G_TABLE_SCHEMA = 'it''s' "
              "AND G_TABLE_NAME = 't'");
    // The rows include ones that must change nothing: a column that is no geometry, one that
    // `kept` does not hold, and a second row for `g` without a value, which must not wipe the 4326
    // read before it.
    add_reference_systems(kept, model::QueryRows{.columns = {},
                                                 .column_types = {},
                                                 .rows = {{"g", "4326"},
                                                          {"zero", "0"},
                                                          {"mysql", "3857"},
                                                          {"text", "4326"},
                                                          {"gone", "4326"},
                                                          {"g", std::nullopt}},
                                                 .classes = {}});
    EXPECT_EQ(kept.at("g").srid, "REF_SYSTEM_ID=4326");
    // SRID 0 is the default, so it needs no clause.
    EXPECT_EQ(kept.at("zero").srid, "");
    // A clause already read from the DDL wins over the catalogue's 3857.
    EXPECT_EQ(kept.at("mysql").srid, "/*!80003 SRID 4326 */");
    EXPECT_EQ(kept.at("text").srid, "");
    // Nothing to ask when every geometry column has its reference system.
    kept.erase("zero");
    // `zero` had to go first because its clause stays empty, which would still call for the query.
    // `text` has none either but does not count, being no geometry column.
    EXPECT_FALSE(reference_systems_sql(db::Quoting::default_mode(Engine::MariaDb), kept, "d", "t"));
}

TEST(ModifiedDefinition, KeepsWhatTheNewTypeTakes) {
    // Each sample holds a clause that suits some types only, next to an `after` text that is
    // copied whatever the new type is.
    const KeptColumn latin = {.character_set = "CHARACTER SET latin1",
                              .collation = "COLLATE latin1_german1_ci",
                              .after = " DEFAULT 'x' COMMENT 'c'"};
    const KeptColumn packed = {.compressed = "/*M!100301 COMPRESSED*/"};
    const KeptColumn place = {.srid = "REF_SYSTEM_ID=4326", .after = " COMMENT 'p'", .geometry = true};
    const KeptColumn generated = {.generated = "GENERATED ALWAYS AS (`a` * 2) STORED", .after = " INVISIBLE"};
    struct Case {
        const char* type;
        bool nullable;
        KeptColumn kept;
        const char* definition;
    };
    // The character set and collation stay for text types and ENUM but go for int and varbinary,
    // and the type is matched in either letter case. `text BINARY` keeps the character set but not
    // the collation, because BINARY itself selects a binary collation. COMPRESSED survives on
    // longblob and varchar, not on char.
    const std::vector<Case> cases = {
        {"varchar(60)", true, latin,
         "varchar(60) CHARACTER SET latin1 COLLATE latin1_german1_ci NULL DEFAULT 'x' COMMENT 'c'"},
        {"MEDIUMTEXT", false, latin,
         "MEDIUMTEXT CHARACTER SET latin1 COLLATE latin1_german1_ci NOT NULL DEFAULT 'x' COMMENT 'c'"},
        {"ENUM('a','b')", true, latin,
         "ENUM('a','b') CHARACTER SET latin1 COLLATE latin1_german1_ci NULL DEFAULT 'x' COMMENT 'c'"},
        {"text BINARY", true, latin, "text BINARY CHARACTER SET latin1 NULL DEFAULT 'x' COMMENT 'c'"},
        {"int", true, latin, "int NULL DEFAULT 'x' COMMENT 'c'"},
        {"varbinary(10)", true, latin, "varbinary(10) NULL DEFAULT 'x' COMMENT 'c'"},
        {"longblob", true, packed, "longblob /*M!100301 COMPRESSED*/ NULL"},
        {"varchar(5)", false, packed, "varchar(5) /*M!100301 COMPRESSED*/ NOT NULL"},
        {"char(5)", true, packed, "char(5) NULL"},
        {"POINT", false, place, "POINT REF_SYSTEM_ID=4326 NOT NULL COMMENT 'p'"},
        {"geometry", true, place, "geometry REF_SYSTEM_ID=4326 NULL COMMENT 'p'"},
        {"varchar(5)", true, place, "varchar(5) NULL COMMENT 'p'"},
        // A generated column takes no NULL; NOT NULL goes behind the expression.
        {"bigint", true, generated, "bigint GENERATED ALWAYS AS (`a` * 2) STORED INVISIBLE"},
        {"bigint", false, generated, "bigint GENERATED ALWAYS AS (`a` * 2) STORED NOT NULL INVISIBLE"},
        {"INT", false, {}, "INT NOT NULL"},
    };
    for (const auto& c : cases) {
        // Traces the expected definition rather than the type, since `varchar(5)` and `bigint`
        // each appear in more than one case.
        SCOPED_TRACE(c.definition);
        EXPECT_EQ(modified_definition(c.type, c.nullable, c.kept), c.definition);
    }
}

} // namespace
} // namespace zeradeza_client::tools::designer
