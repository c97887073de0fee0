// Table-designer changes against real tables: the preview is what runs, a
// MODIFY keeps what the column had besides its type and nullability, and a
// failing statement stops the run with the count of those that ran.
#include "table_command_fixture.hpp"

#include "tools/designer/alter_statements.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::designer::AlterSpec;
using Strings = std::vector<std::string>;

// Runs a table change through the command table, as a preview, an applied count or an error text.
// SQLite and ClickHouse tests use it directly and open their engine in the body; AlterMySqlWire
// adds the engine parameter and opens it in SetUp.
class AlterTable : public TableCommandTest {
protected:
    // Only the database and table are filled in, so a spec returned with nothing added is an empty
    // change, which RefusalsSendNothing relies on.
    AlterSpec spec(const std::string& name) const {
        AlterSpec spec;
        spec.database = m_db;
        spec.table = name;
        return spec;
    }

    // Sends confirm as false on m_id, so it suits only a connection that asks for no confirmation.
    // The result is the number of statements that ran.
    std::uint64_t apply(const AlterSpec& spec) {
        return call_as<std::uint64_t>("apply_alter", command_args(m_id, spec, false));
    }
    // An empty id stands for m_id, because a default argument in C++ cannot name a non-static
    // member.
    std::string apply_error(const AlterSpec& spec, bool confirm = false, const std::string& id = "") {
        return call_error("apply_alter", command_args(id.empty() ? m_id : id, spec, confirm));
    }
    // A preview takes no confirm flag, unlike apply_alter.
    Strings preview(const AlterSpec& spec) { return call_as<Strings>("preview_alter", command_args(m_id, spec)); }
};

// The tests of this fixture run once per MySQL-protocol engine. They compare whole catalogue rows
// and statement texts, so a change in quoting or clause order shows up here.
class AlterMySqlWire : public AlterTable, public ::testing::WithParamInterface<EngineCase> {
protected:
    // The true makes the connection behind m_guarded_id read-only, which RefusalsSendNothing
    // needs. Dev lets apply() on m_id go through with confirm false.
    void SetUp() override {
        open_engine(GetParam(), std::string("alter-") + GetParam().name, true, model::Environment::Dev);
    }

    // name, type, nullable, default, extra, comment of each column, in order.
    std::vector<model::Row> columns(const std::string& name) {
        // Sorting by ORDINAL_POSITION makes a row's index the column's place in the table, which
        // the tests index by. A table that does not exist gives no rows rather than an error.
        return fetch("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA, COLUMN_COMMENT FROM "
                     "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = " +
                     db::sql_literal(db::Quoting::default_mode(m_engine), m_db) + " AND TABLE_NAME = " +
                     db::sql_literal(db::Quoting::default_mode(m_engine), name) + " ORDER BY ORDINAL_POSITION")
            .rows;
    }
};

TEST_P(AlterMySqlWire, ModifiedColumnsKeepDefaultAutoIncrementOnUpdateAndComment) {
    // The C++ literal halves the backslashes once and SQL halves them again: four in the source
    // are two in the statement and one in the stored comment. The row gives n the value 1, so
    // turning n to NOT NULL later meets no NULL.
    execute({"CREATE TABLE " + table("t") +
                 " (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY COMMENT 'the key', s VARCHAR(20) NOT NULL "
                 "DEFAULT 'it''s' COMMENT 'a \\\\ comment', ts TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE "
                 "CURRENT_TIMESTAMP, n INT NULL, old INT NULL)",
             "INSERT INTO " + table("t") + " (s, n) VALUES ('x', 1)"});
    auto change = spec("t");
    // The rename runs before the MODIFY statements, so the entry below already says s2. The table
    // still has s when the preview is made, so the default and comment must be looked up under the
    // old name.
    change.rename = {{"s", "s2"}};
    change.modify = {{"s2", "VARCHAR(40)", true},
                     {"id", "bigint unsigned", false},
                     {"ts", "TIMESTAMP", false},
                     // Its DEFAULT NULL is not restated, or NOT NULL would be refused.
                     {"n", "INT", false}};
    change.drop = {"old"};
    change.add = {{"extra", "VARCHAR(5)", true}};
    change.rename_table = "t2";

    // One column rename, four MODIFYs, one drop, one add and one table rename make 8. The table
    // rename has to be last, since the other statements still address the table as t.
    const auto statements = preview(change);
    ASSERT_EQ(statements.size(), 8u);
    const std::string t = table("t");
    EXPECT_EQ(statements[0], "ALTER TABLE " + t + " RENAME COLUMN `s` TO `s2`;");
    EXPECT_EQ(statements[1], "ALTER TABLE " + t + " MODIFY COLUMN `s2` VARCHAR(40) NULL DEFAULT 'it''s' COMMENT " +
                                 "'a \\\\ comment';");
    // PRIMARY KEY is not repeated: the key belongs to the table and survives a MODIFY.
    // AUTO_INCREMENT does not, so it must be restated.
    EXPECT_EQ(statements[2],
              "ALTER TABLE " + t + " MODIFY COLUMN `id` bigint unsigned NOT NULL AUTO_INCREMENT COMMENT 'the key';");
    EXPECT_EQ(statements[4], "ALTER TABLE " + t + " MODIFY COLUMN `n` INT NOT NULL;");
    // The renamed table stays in its database, whichever one the session uses.
    EXPECT_EQ(statements[7], "ALTER TABLE " + t + " RENAME TO " + table("t2") + ";");
    // Nothing ran for the preview.
    EXPECT_EQ(columns("t").size(), 5u);

    EXPECT_EQ(apply(change), 8u);
    // RENAME COLUMN and MODIFY leave a column in its place and ADD appends, so id, s, ts, n, old
    // becomes id, s2, ts, n, extra: still five, with the same first four positions.
    const auto after = columns("t2");
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[0], (model::Row{"id", "bigint(20) unsigned", "NO", std::nullopt, "auto_increment", "the key"}));
    // The default comes back quoted because MariaDB reports COLUMN_DEFAULT as an SQL expression.
    // The comment is plain text, with its one stored backslash.
    EXPECT_EQ(after[1], (model::Row{"s2", "varchar(40)", "YES", "'it''s'", "", "a \\ comment"}));
    EXPECT_EQ(after[2].at(0), "ts");
    EXPECT_EQ(after[2].at(3), "current_timestamp()");
    EXPECT_EQ(after[2].at(4), "on update current_timestamp()");
    EXPECT_EQ(after[3], (model::Row{"n", "int(11)", "NO", std::nullopt, "", ""}));
    EXPECT_EQ(after[4].at(0), "extra");
}

// What a column definition carries besides DEFAULT, ON UPDATE,
// AUTO_INCREMENT and COMMENT, each restated by a MODIFY where the new type
// can take it: the preview shows the statement that runs, and the server's
// own CREATE TABLE text afterwards shows the clause still there.
TEST_P(AlterMySqlWire, ModifiedColumnsKeepEveryClauseTheirNewTypeTakes) {
    struct Case {
        // Goes into the CREATE TABLE unchanged. total and vtotal compute from price, so the price
        // case cannot be taken out without them.
        const char* definition;
        tools::designer::ColumnDef modify;
        // The statement after "MODIFY COLUMN ".
        const char* statement;
        // The column's line of SHOW CREATE TABLE afterwards.
        const char* after;
    };
    // The statement and the server's line differ in spelling only where the server normalises:
    // `to_int` int NULL is printed as int(11) DEFAULT NULL, and a default of 1 on DECIMAL(10,2) is
    // already 1.00 when the MODIFY restates it.
    const std::vector<Case> cases = {
        {"`name` VARCHAR(40) CHARACTER SET latin1 COLLATE latin1_german1_ci NULL DEFAULT 'x' COMMENT 'c'",
         {"name", "varchar(60)", true},
         "`name` varchar(60) CHARACTER SET latin1 COLLATE latin1_german1_ci NULL DEFAULT 'x' COMMENT 'c'",
         "`name` varchar(60) CHARACTER SET latin1 COLLATE latin1_german1_ci DEFAULT 'x' COMMENT 'c'"},
        // The character set only goes with a text type; BINARY asks for the set's binary collation.
        {"`to_int` VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL",
         {"to_int", "int", true},
         "`to_int` int NULL",
         "`to_int` int(11) DEFAULT NULL"},
        {"`to_bin` VARCHAR(10) CHARACTER SET latin1 COLLATE latin1_german1_ci NOT NULL",
         {"to_bin", "text BINARY", false},
         "`to_bin` text BINARY CHARACTER SET latin1 NOT NULL",
         "`to_bin` text CHARACTER SET latin1 COLLATE latin1_bin NOT NULL"},
        {"`price` DECIMAL(10,2) NOT NULL DEFAULT 1",
         {"price", "decimal(12,2)", false},
         "`price` decimal(12,2) NOT NULL DEFAULT 1.00",
         "`price` decimal(12,2) NOT NULL DEFAULT 1.00"},
        {"`total` DECIMAL(10,2) AS (price * 2) STORED",
         {"total", "decimal(14,2)", true},
         "`total` decimal(14,2) GENERATED ALWAYS AS (`price` * 2) STORED",
         "`total` decimal(14,2) GENERATED ALWAYS AS (`price` * 2) STORED"},
        {"`vtotal` DECIMAL(10,2) GENERATED ALWAYS AS (price * 3) VIRTUAL INVISIBLE COMMENT 'v'",
         {"vtotal", "decimal(14,2)", true},
         "`vtotal` decimal(14,2) GENERATED ALWAYS AS (`price` * 3) VIRTUAL INVISIBLE COMMENT 'v'",
         "`vtotal` decimal(14,2) GENERATED ALWAYS AS (`price` * 3) VIRTUAL INVISIBLE COMMENT 'v'"},
        {"`hidden` INT INVISIBLE DEFAULT 5",
         {"hidden", "bigint", true},
         "`hidden` bigint NULL INVISIBLE DEFAULT 5",
         "`hidden` bigint(20) INVISIBLE DEFAULT 5"},
        {"`qty` INT CHECK (qty > 0)",
         {"qty", "bigint", true},
         "`qty` bigint NULL CHECK (`qty` > 0)",
         "`qty` bigint(20) DEFAULT NULL CHECK (`qty` > 0)"},
        // JSON is LONGTEXT with a binary collation and a validity check.
        {"`doc` JSON",
         {"doc", "longtext", true},
         "`doc` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL CHECK (json_valid(`doc`))",
         "`doc` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK (json_valid(`doc`))"},
        {"`packed` VARCHAR(100) COMPRESSED",
         {"packed", "varchar(120)", true},
         "`packed` varchar(120) /*M!100301 COMPRESSED*/ NULL",
         "`packed` varchar(120) /*M!100301 COMPRESSED*/ DEFAULT NULL"},
        {"`blob_packed` BLOB COMPRESSED",
         {"blob_packed", "mediumblob", true},
         "`blob_packed` mediumblob /*M!100301 COMPRESSED*/ NULL",
         "`blob_packed` mediumblob /*M!100301 COMPRESSED*/ DEFAULT NULL"},
        // CHAR cannot be compressed.
        {"`to_char` VARCHAR(10) COMPRESSED",
         {"to_char", "char(10)", true},
         "`to_char` char(10) NULL",
         "`to_char` char(10) DEFAULT NULL"},
        // The reference system is not in the CREATE TABLE text; the catalogue has it.
        {"`place` POINT REF_SYSTEM_ID=4326 NOT NULL",
         {"place", "point", false},
         "`place` point REF_SYSTEM_ID=4326 NOT NULL",
         "`place` point NOT NULL"},
        {"`area` GEOMETRY REF_SYSTEM_ID=3857",
         {"area", "varchar(10)", true},
         "`area` varchar(10) NULL",
         "`area` varchar(10) DEFAULT NULL"},
    };
    // The leading id column lets each case be appended with a comma. Its primary key is printed
    // after the columns, so even the last case's line ends in a comma, as the search below
    // expects.
    std::string create = "CREATE TABLE " + table("kept") + " (id INT NOT NULL PRIMARY KEY";
    for (const auto& c : cases)
        create += std::string(", ") + c.definition;
    // With the table's character set fixed, the server's default cannot decide which columns print
    // a CHARACTER SET of their own.
    execute({create + ") DEFAULT CHARSET utf8mb4"});

    auto change = spec("kept");
    for (const auto& c : cases)
        change.modify.push_back(c.modify);
    const auto statements = preview(change);
    // One statement per MODIFY, in the order of the cases. This has to stop the test on a
    // mismatch, because the loop below indexes statements by the size of cases.
    ASSERT_EQ(statements.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].modify.name);
        EXPECT_EQ(statements[i], "ALTER TABLE " + table("kept") + " MODIFY COLUMN " + cases[i].statement + ";");
    }
    // The table has no rows yet, so conversions such as VARCHAR to INT or GEOMETRY to VARCHAR
    // cannot fail on stored data.
    EXPECT_EQ(apply(change), cases.size());

    // SHOW CREATE TABLE answers one row: the table's name, then its text.
    const auto ddl = fetch("SHOW CREATE TABLE " + table("kept")).rows.at(0).at(1).value_or("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modify.name);
        // Matching from the line's indent to its closing comma catches a leftover as well as a
        // loss: `to_char` would not match if COMPRESSED still followed its type.
        EXPECT_NE(ddl.find(std::string("\n  ") + c.after + ",\n"), std::string::npos) << ddl;
    }
    // Only geometry columns are listed here, so area has gone with its new VARCHAR type while
    // place keeps 4326.
    EXPECT_EQ(fetch("SELECT G_GEOMETRY_COLUMN, SRID FROM INFORMATION_SCHEMA.GEOMETRY_COLUMNS WHERE G_TABLE_SCHEMA = " +
                    db::sql_literal(db::Quoting::default_mode(m_engine), m_db) +
                    " AND G_TABLE_NAME = 'kept' ORDER BY 1")
                  .rows,
              (std::vector<model::Row>{{"place", "4326"}}));
    // The check still holds.
    const auto refused = run(
        execute_all(m_shared_broker, m_id,
                    {"INSERT INTO " + table("kept") + " (id, to_bin, place, qty) VALUES (1, 'x', POINT(0, 0), -1)"}));
    // The insert gives values for id, to_bin and place, the NOT NULL columns without a default, so
    // a missing value cannot be what refuses the row; qty -1 breaks `qty` > 0.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("CONSTRAINT"), std::string::npos) << refused[0];
}

TEST_P(AlterMySqlWire, AFailingStatementStopsTheRun) {
    execute({"CREATE TABLE " + table("t") + " (a INT NULL, keep INT NULL)"});
    auto change = spec("t");
    change.rename = {{"a", "b"}};
    change.drop = {"missing"};
    change.add = {{"c", "INT", true}};
    // The rename runs, the drop of a column that is not there fails, and the add is never sent,
    // hence a count of 1. The text between the checked prefix and suffix is the server's own.
    const auto error = apply_error(change);
    EXPECT_TRUE(error.starts_with("command failed: ")) << error;
    EXPECT_TRUE(error.ends_with(" (after 1 statement(s))")) << error;
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // The rename stays in effect: these engines commit each ALTER TABLE by itself, so there is no
    // transaction to undo it.
    const auto after = columns("t");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].at(0), "b");
    EXPECT_EQ(after[1].at(0), "keep");
}

TEST_P(AlterMySqlWire, RefusalsSendNothing) {
    execute({"CREATE TABLE " + table("t") + " (a INT NULL)"});
    auto change = spec("t");
    change.rename = {{"a", "b"}};
    // The bad type sits behind a valid rename. If types were checked only as each statement was
    // sent, column a would already be called b at the end of this test.
    change.add = {{"c", "INT; DROP TABLE t", true}};
    EXPECT_EQ(apply_error(change), "command failed: Invalid column type `INT; DROP TABLE t` — the type name must be a "
                                   "single word.");
    EXPECT_EQ(call_error("preview_alter", command_args(m_id, change)),
              "command failed: Invalid column type `INT; DROP TABLE t` — the type name must be a single word.");
    // Without the bad type the change is valid, so the next two refusals come from the connection
    // alone. Confirming does not lift read-only.
    change.add.clear();
    EXPECT_EQ(apply_error(change, true, m_guarded_id),
              "command failed: Connection '" + m_record.name + "' is read-only — refusing to write.");
    EXPECT_EQ(apply_error(change, false, "nope"), "command failed: no open connection with id 'nope'");
    EXPECT_EQ(columns("t").at(0).at(0), "a");
    // An empty change runs nothing.
    EXPECT_EQ(apply(spec("t")), 0u);
    EXPECT_TRUE(preview(spec("t")).empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, AlterMySqlWire, ::testing::ValuesIn(MYSQL_WIRE_ENGINES), engine_case_name);

TEST_F(AlterTable, SqliteRunsWhatItSupportsAndReportsWhatItDoesNot) {
    // A skip or fatal failure inside a helper returns only from that helper, so a test that opens
    // its engine in its own body must check for both before going on.
    open_engine({"Sqlite", model::Engine::Sqlite}, "alter-sqlite");
    if (IsSkipped() || HasFatalFailure()) return;
    execute({"CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, old TEXT)"});
    auto change = spec("t");
    change.rename = {{"a", "b"}};
    change.drop = {"old"};
    change.add = {{"c", "INTEGER", true}};
    change.rename_table = "t2";
    // Table names carry no database on SQLite. The order is fixed: column renames, modifies,
    // drops, adds, then the table rename.
    EXPECT_EQ(preview(change),
              (Strings{"ALTER TABLE `t` RENAME COLUMN `a` TO `b`;", "ALTER TABLE `t` DROP COLUMN `old`;",
                       "ALTER TABLE `t` ADD COLUMN `c` INTEGER NULL;", "ALTER TABLE `t` RENAME TO `t2`;"}));
    EXPECT_EQ(apply(change), 4u);
    EXPECT_EQ(fetch("SELECT name FROM pragma_table_info('t2') ORDER BY cid").rows,
              (std::vector<model::Row>{{"id"}, {"b"}, {"c"}}));

    auto modify = spec("t2");
    modify.add = {{"d", "TEXT", true}};
    // Filled in after add, yet sent before it, since the order of the statements does not follow
    // the order of assignment. SQLite has no MODIFY COLUMN, so the first statement fails and the
    // count is 0.
    modify.modify = {{"b", "INTEGER", false}};
    const auto error = apply_error(modify);
    EXPECT_TRUE(error.ends_with(" (after 0 statement(s))")) << error;
    // The MODIFY came first and failed, so the ADD was never sent.
    EXPECT_EQ(fetch("SELECT count(*) FROM pragma_table_info('t2')").rows, (std::vector<model::Row>{{"3"}}));
}

TEST_F(AlterTable, ClickHouseIsPreviewedButNotApplied) {
    open_engine({"ClickHouse", model::Engine::ClickHouse}, "alter-clickhouse");
    if (IsSkipped() || HasFatalFailure()) return;
    auto change = spec("t");
    change.modify = {{"a", "UInt32", false}};
    // No table t was created here, so this preview is built from the spec alone.
    EXPECT_EQ(preview(change), Strings{"ALTER TABLE " + table("t") + " MODIFY COLUMN `a` UInt32 NOT NULL;"});
    // Confirm is true, so the refusal cannot be a request for confirmation.
    EXPECT_EQ(apply_error(change, true),
              "command failed: The table designer is not available on ClickHouse: it has no row-addressable updates "
              "and no transactions, so this cannot mean here what it means elsewhere. Write the statement in the "
              "editor instead.");
}

TEST_F(AlterTable, ProductionNeedsConfirmation) {
    // With false here the guarded connection stays writable; otherwise the read-only refusal would
    // hide the production one.
    open_engine({"Sqlite", model::Engine::Sqlite}, "alter-prod", false, model::Environment::Prod);
    if (IsSkipped() || HasFatalFailure()) return;
    execute({"CREATE TABLE t (a TEXT)"});
    auto change = spec("t");
    change.add = {{"b", "TEXT", true}};
    EXPECT_EQ(apply_error(change, false, m_guarded_id),
              "command failed: PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection '" +
                  m_record.name + "'.");
    // Called directly because apply() uses m_id and never confirms. The same change that was
    // refused now runs its one ADD COLUMN.
    EXPECT_EQ(call_as<std::uint64_t>("apply_alter", command_args(m_guarded_id, change, true)), 1u);
}

} // namespace
} // namespace zeradeza_client::commands
