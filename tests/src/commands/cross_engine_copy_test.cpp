// Tables copied between engines through the real tools (transfer_data with
// its CREATE, structure_sync, data_sync): values at the edge of each type
// written on one engine and read back exactly on the other, the tables a
// target cannot hold faithfully refused with nothing left of them, and a
// copy within the MySQL family that keeps every type text as it was.
#include "data_tool_fixture.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/create_table_sql.hpp"
#include "tools/sync/structure_sync.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::sync::DataSyncResult;
using tools::sync::SyncResult;
using tools::transfer::TableResult;
using tools::transfer::TransferReport;
using Strings = std::vector<std::string>;

// Arguments of structure_sync as an array of six, in the order the command declares them; the
// last, confirm_production, is false for all the tests here. They pass apply as true to have the
// target changed, and as false to ask whether two structures already agree.
zc_test::Bytes structure_args(const std::string& source, const std::string& source_db, const std::string& target,
                              const std::string& target_db, bool apply) {
    return zc_test::msg().arr(6).str(source).str(source_db).str(target).str(target_db).boolean(apply).boolean(false);
}

// One row per edge: unsigned 64-bit maximum and signed minimum, the widest
// decimals both ways, microseconds, emoji and a backslash, an enum member,
// BIT numbers of 8 and 64 bits, and NULL in every column but the key; as
// every engine reads them back.
const std::vector<model::Row> EDGE_ROWS = {
    {"1", "18446744073709551615", "-9223372036854775808", "9999999999999999999999999999.9999999999",
     "2024-02-29 23:59:59.999999", "😀 naïve ✓", "alpha", "0.1", "5", "18446744073709551615"},
    {"2", "0", "9223372036854775807", "-9999999999999999999999999999.9999999999", "1000-01-01 00:00:00.000001",
     "it's a \\ slash", "it's", "-1.5", "255", "0"},
    {"3", std::nullopt, std::nullopt, "123456789.0123456789", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt},
};

// The rows of EDGE_ROWS as SQL, to be changed together with them. Four backslashes here are two in
// the statement and one in the stored value, and a doubled quote is stored as one. The 38 nines
// fill DECIMAL(38,10) completely, 28 before the point and 10 behind it, and b'11111111' is read
// back as 255.
const std::string EDGE_VALUES =
    " VALUES (1, 18446744073709551615, -9223372036854775808, 9999999999999999999999999999.9999999999, "
    "'2024-02-29 23:59:59.999999', '😀 naïve ✓', 'alpha', 0.1, 5, 18446744073709551615), "
    "(2, 0, 9223372036854775807, -9999999999999999999999999999.9999999999, '1000-01-01 00:00:00.000001', "
    "'it''s a \\\\ slash', 'it''s', -1.5, b'11111111', 0), "
    "(3, NULL, NULL, 123456789.0123456789, NULL, NULL, NULL, NULL, NULL, NULL)";

// ClickHouse has no BIT columns, and 18.16 no fractional seconds and no
// date before 1970.
std::vector<model::Row> clickhouse_edge_rows() {
    auto rows = EDGE_ROWS;
    // Keeps the first eight columns, id to f, and so drops the two BIT columns b and w at the end.
    for (auto& row : rows)
        row.resize(8);
    // Column 4 is dt. The first row loses its microseconds and the second gets a date the server
    // can hold; the third is NULL there and stays. Both values must match the literals that the
    // ClickHouse tests insert.
    rows[0][4] = "2024-02-29 23:59:59";
    rows[1][4] = "1970-01-02 00:00:00";
    return rows;
}

// Adds the edge table and catalogue readers to the fixture that opens the connections and calls
// the tools. The readers return a whole column list as one string, so one comparison shows a
// changed name, type or order.
class CrossEngineCopy : public DataToolTest {
protected:
    // Returns void because the fatal assertion at its end can be used in no other kind of
    // function.
    void make_mariadb_edge(const std::string& id, const std::string& database) {
        const auto table = db::quote_ident(database) + ".`edge`";
        // The INSERT names no columns, so their order here must stay that of EDGE_VALUES and
        // EDGE_ROWS. The enum lists 'alpha' second, out of alphabetical order, so its number and
        // its text are easy to tell apart.
        execute(id,
                {"CREATE TABLE " + table +
                     " (id INT NOT NULL PRIMARY KEY, u BIGINT UNSIGNED, s BIGINT, d DECIMAL(38,10), "
                     "dt DATETIME(6), t VARCHAR(40), e ENUM('zeta','alpha','it''s'), f DOUBLE, b BIT(8), w BIT(64))",
                 "INSERT INTO " + table + EDGE_VALUES});
        // Checks the source before anything is copied, so a difference found later belongs to the
        // copy and not to the way this table was written or read.
        ASSERT_EQ(fetch(id, "SELECT * FROM " + table + " ORDER BY id").rows, EDGE_ROWS);
    }

    // Creates `table` on `target` with the statement the copies send, from
    // the source's catalogue (for a ClickHouse target of this server's age).
    void create_as_copied(const std::string& source, const std::string& source_db, const std::string& target,
                          const std::string& target_db, const std::string& table) {
        // Read from the source's live catalogue, so the table must already exist there.
        auto columns = run(db::catalog::fetch_columns(conn(source), source_db, table));
        ASSERT_TRUE(columns) << columns.error();
        const auto target_engine = conn(target).config.engine;
        // Needs both sides: the source engine says how the column types are to be understood,
        // while the quoting and the qualified name follow the target. A column without a faithful
        // type comes back as an error instead of a statement.
        auto sql = db::catalog::create_table_sql(conn(source).config.engine, conn(target).quoting(),
                                                 db::qualified_name(target_engine, target_db, table), *columns);
        ASSERT_TRUE(sql) << sql.error();
        // Sent straight to the target and not through a tool, because the tools refuse ClickHouse
        // before they create anything.
        execute(target, {*sql});
    }

    // name:type per column of a ClickHouse table, in column order.
    std::string clickhouse_columns(const std::string& id, const std::string& database, const std::string& table) {
        // Type names can contain blanks themselves, as in Decimal(38, 10), so the text is meant to
        // be compared whole and not split again.
        return scalar(id, "SELECT arrayStringConcat(groupArray(concat(name, ':', type)), ' ') FROM (SELECT name, "
                          "type FROM system.columns WHERE database = '" +
                              database + "' AND table = '" + table + "')");
    }

    // One name:type:nullable entry per column, such as id:int(11):NO. The ORDER BY inside
    // GROUP_CONCAT fixes the order, which the server would otherwise be free to choose.
    std::string mariadb_columns(const std::string& id, const std::string& database, const std::string& table) {
        return scalar(id, "SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, ':', COLUMN_TYPE, ':', IS_NULLABLE) ORDER BY "
                          "ORDINAL_POSITION SEPARATOR ' ') FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = '" +
                              database + "' AND TABLE_NAME = '" + table + "'");
    }
};

// Takes two routes to the same result, each into its own empty SQLite database: transfer_data,
// which creates and fills in one call, and then structure_sync followed by data_sync.
TEST_F(CrossEngineCopy, MariaDbIntoSqliteKeepsEveryEdgeValue) {
    ZC_REQUIRE_DB(source_db, open_unicode_mariadb("src"));
    make_mariadb_edge("src", source_db);

    ASSERT_TRUE(open_sqlite("copied"));
    auto report = call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "copied", "main", {"edge"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "edge", .rows = 3, .created = true, .error = {}}));
    EXPECT_EQ(fetch("copied", "SELECT * FROM edge ORDER BY id").rows, EDGE_ROWS);
    // Stored as text, not as a double that happens to print the same.
    EXPECT_EQ(scalar("copied", "SELECT typeof(u) || ' ' || typeof(s) || ' ' || typeof(d) FROM edge WHERE id = 1"),
              "text integer text");

    // The same table made by structure sync and filled by data sync, after
    // which the two structures compare equal.
    ASSERT_TRUE(open_sqlite("synced"));
    auto structure = call_as<SyncResult>("structure_sync", structure_args("src", source_db, "synced", "main", true));
    // Entry 0 is the heading comment of the new table, so the statement itself is entry 1. u, d, e
    // and w become TEXT, whereas bit(8) can stay because its largest number, 255, is far within a
    // SQLite integer; a 64-bit one may not be.
    EXPECT_EQ(structure.statements.at(1), "CREATE TABLE IF NOT EXISTS `edge` (`id` int(11) NOT NULL, `u` TEXT, `s` "
                                          "bigint(20), `d` TEXT, `dt` datetime(6), `t` varchar(40), `e` TEXT, `f` "
                                          "double, `b` bit(8), `w` TEXT, PRIMARY KEY (`id`));");
    EXPECT_TRUE(structure.errors.empty());
    auto data = call_as<DataSyncResult>("data_sync", data_sync_args("src", source_db, "synced", "main", "edge", false));
    // The table made by structure_sync is still empty, so each of the three source rows counts as
    // one change.
    EXPECT_EQ(data.applied, 3u);
    EXPECT_TRUE(data.errors.empty());
    EXPECT_EQ(fetch("synced", "SELECT * FROM edge ORDER BY id").rows, EDGE_ROWS);
    // Runs the comparison again without applying. TEXT on the target must count as equal to bigint
    // unsigned or decimal on the source, or the tool would never come to rest.
    structure = call_as<SyncResult>("structure_sync", structure_args("src", source_db, "synced", "main", false));
    EXPECT_EQ(structure.statements, (Strings{"-- schemas are already in sync"}));
}

// Sends the edge table through SQLite and on to a MySQL-protocol server, next to a table whose
// column types follow SQLite's looser rules.
TEST_F(CrossEngineCopy, SqliteIntoMariaDb) {
    ZC_REQUIRE_DB(source_db, open_unicode_mariadb("src"));
    make_mariadb_edge("src", source_db);
    ASSERT_TRUE(open_sqlite("lite"));
    // The report is not looked at, because this step just prepares the source; an edge table that
    // went wrong here would show in the row comparison further down.
    call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "lite", "main", {"edge"}));
    // A table as a SQLite user declares it, whatever its values look like.
    execute("lite", {"CREATE TABLE declared (k INTEGER PRIMARY KEY, amount DECIMAL(12,2), at DATETIME, flag BOOLEAN, "
                     "code CHAR(2), anything)",
                     "INSERT INTO declared VALUES (-9223372036854775808, '12.50', '2024-01-01 10:00:00.123', 1, "
                     "'x ', 'free'), (9223372036854775807, NULL, NULL, NULL, NULL, 42)"});

    ZC_REQUIRE_DB(back_db, open_unicode_mariadb("back", "ZC_ZERADEZA_PORT"));
    // An empty table list stands for all tables of the source, here edge and declared, hence the
    // two results expected.
    auto report = call_as<TransferReport>("transfer_data", transfer_args("lite", "main", "back", back_db, {}));
    ASSERT_EQ(report.tables.size(), 2u);
    for (const auto& table : report.tables)
        EXPECT_FALSE(table.error) << *table.error;
    // There and back again: every value as it was, in SQLite's types.
    const auto back = db::quote_ident(back_db);
    EXPECT_EQ(fetch("back", "SELECT * FROM " + back + ".edge ORDER BY id").rows, EDGE_ROWS);
    EXPECT_EQ(mariadb_columns("back", back_db, "edge"),
              "id:bigint(20):NO u:longtext:YES s:bigint(20):YES d:longtext:YES dt:datetime(6):YES "
              "t:varchar(40):YES e:longtext:YES f:double:YES b:longtext:YES w:longtext:YES");
    // CHAR(2) turns into varchar(2) because a CHAR column loses trailing blanks when read, which
    // would make 'x ' into 'x'. The untyped column becomes longtext, which has room for both
    // 'free' and 42.
    EXPECT_EQ(mariadb_columns("back", back_db, "declared"),
              "k:bigint(20):NO amount:decimal(12,2):YES at:datetime(6):YES flag:tinyint(4):YES code:varchar(2):YES "
              "anything:longtext:YES");
    // SQLite stored the amount as the double 12.5; a CHAR keeps its blank.
    const std::vector<model::Row> declared = {
        {"-9223372036854775808", "12.50", "2024-01-01 10:00:00.123", "1", "x ", "free"},
        {"9223372036854775807", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "42"},
    };
    // The amount reads 12.50 again because decimal(12,2) pads 12.5 to its two places.
    EXPECT_EQ(fetch("back", "SELECT * FROM " + back + ".declared ORDER BY k").rows, declared);
}

// Copies one ClickHouse table into two targets. MariaDB has a close type for each column, while
// SQLite has to keep some of them as text, yet the same rows are expected from both.
TEST_F(CrossEngineCopy, ClickHouseIntoMariaDbAndSqlite) {
    const auto ch_db = open_clickhouse("ch");
    if (ch_db.empty()) GTEST_SKIP() << "ClickHouse missing";
    const auto table = db::quote_ident(ch_db) + ".`edge`";
    // ClickHouse columns refuse NULL unless declared Nullable. id is the sorting key and stays
    // plain, which is why the copy shows it as NOT NULL.
    execute("ch", {"CREATE TABLE " + table +
                       " (id Int32, u Nullable(UInt64), s Nullable(Int64), d Nullable(Decimal(38, 10)), dt "
                       "Nullable(DateTime), t Nullable(String), e Nullable(Enum8('zeta' = 1, 'alpha' = 2, 'it\\'s' = "
                       "3)), f Nullable(Float64)) ENGINE = MergeTree ORDER BY id",
                   "INSERT INTO " + table +
                       " VALUES (1, 18446744073709551615, -9223372036854775808, "
                       "9999999999999999999999999999.9999999999, '2024-02-29 23:59:59', '😀 naïve ✓', 'alpha', 0.1), "
                       "(2, 0, 9223372036854775807, -9999999999999999999999999999.9999999999, '1970-01-02 00:00:00', "
                       "'it''s a \\\\ slash', 'it''s', -1.5), (3, NULL, NULL, 123456789.0123456789, NULL, NULL, NULL, "
                       "NULL)"});
    const auto rows = clickhouse_edge_rows();
    ASSERT_EQ(fetch("ch", "SELECT * FROM " + table + " ORDER BY id").rows, rows);

    ZC_REQUIRE_DB(maria_db, open_unicode_mariadb("maria"));
    auto report = call_as<TransferReport>("transfer_data", transfer_args("ch", ch_db, "maria", maria_db, {"edge"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "edge", .rows = 3, .created = true, .error = {}}));
    EXPECT_EQ(fetch("maria", "SELECT * FROM " + db::quote_ident(maria_db) + ".edge ORDER BY id").rows, rows);
    // UInt64 and the enum keep their real types here, unlike in SQLite. dt is a plain datetime, as
    // the source has no fractional seconds to carry.
    EXPECT_EQ(mariadb_columns("maria", maria_db, "edge"),
              "id:int(11):NO u:bigint(20) unsigned:YES s:bigint(20):YES d:decimal(38,10):YES dt:datetime:YES "
              "t:longtext:YES e:enum('zeta','alpha','it''s'):YES f:double:YES");
    // What transfer created, structure sync finds equal.
    auto structure = call_as<SyncResult>("structure_sync", structure_args("ch", ch_db, "maria", maria_db, false));
    EXPECT_EQ(structure.statements, (Strings{"-- schemas are already in sync"}));

    ASSERT_TRUE(open_sqlite("lite"));
    report = call_as<TransferReport>("transfer_data", transfer_args("ch", ch_db, "lite", "main", {"edge"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "edge", .rows = 3, .created = true, .error = {}}));
    EXPECT_EQ(fetch("lite", "SELECT * FROM edge ORDER BY id").rows, rows);
}

// A ClickHouse target takes no rows from these tools (it has no
// transactions), so a transfer there leaves nothing behind; the tables the
// tools would create there hold the values.
TEST_F(CrossEngineCopy, MariaDbAndSqliteIntoClickHouseTypes) {
    const auto ch_db = open_clickhouse("ch");
    if (ch_db.empty()) GTEST_SKIP() << "ClickHouse missing";
    ZC_REQUIRE_DB(source_db, open_unicode_mariadb("src"));
    const auto s = db::quote_ident(source_db);
    // edge leaves out the BIT columns and the microseconds, so each of its columns has a
    // ClickHouse type and it can fail for want of transactions alone. fine adds the one column
    // that cannot be expressed.
    execute("src", {"CREATE TABLE " + s +
                        ".edge (id INT NOT NULL PRIMARY KEY, u BIGINT UNSIGNED, s BIGINT, d DECIMAL(38,10), "
                        "dt DATETIME, t VARCHAR(40), e ENUM('zeta','alpha','it''s'), f DOUBLE)",
                    "CREATE TABLE " + s + ".fine (at DATETIME(6))"});
    auto report = call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "ch", ch_db, {}));
    ASSERT_EQ(report.tables.size(), 2u);
    // Results come in table order, edge before fine. Both are refused, but for different reasons:
    // for fine the missing type is reported, not the missing transactions.
    EXPECT_EQ(report.tables[0].error, std::string(db::CLICKHOUSE_NO_TRANSACTIONS));
    // Fractional seconds have no type on this server: refused, not created.
    EXPECT_EQ(report.tables[1].error,
              "column `at` of type datetime(6) has no faithful type on ClickHouse: it keeps 6 digits of a second, and "
              "this server has no DateTime64, so nothing of `fine` was written.");
    // Kept as text because it is asked twice: 0 after the first refused transfer, and 1 after the
    // second, when edge has been created by hand.
    const auto tables_left = "SELECT count() FROM system.tables WHERE database = '" + ch_db + "'";
    EXPECT_EQ(scalar("ch", tables_left), "0");

    create_as_copied("src", source_db, "ch", ch_db, "edge");
    EXPECT_EQ(clickhouse_columns("ch", ch_db, "edge"),
              "id:Int32 u:Nullable(UInt64) s:Nullable(Int64) d:Nullable(Decimal(38, 10)) dt:Nullable(DateTime) "
              "t:Nullable(String) e:Nullable(Enum8('zeta' = 1, 'alpha' = 2, 'it\\'s' = 3)) f:Nullable(Float64)");
    // Inserted directly, since no tool writes rows to this target. Reading them back shows that
    // the column types the copies choose can hold the edge values.
    execute("ch", {"INSERT INTO " + db::quote_ident(ch_db) +
                   ".edge VALUES (1, 18446744073709551615, -9223372036854775808, "
                   "9999999999999999999999999999.9999999999, '2024-02-29 23:59:59', '😀 naïve ✓', 'alpha', 0.1), "
                   "(2, 0, 9223372036854775807, -9999999999999999999999999999.9999999999, '1970-01-02 00:00:00', "
                   "'it''s a \\\\ slash', 'it''s', -1.5), (3, NULL, NULL, 123456789.0123456789, NULL, NULL, NULL, "
                   "NULL)"});
    EXPECT_EQ(fetch("ch", "SELECT * FROM " + db::quote_ident(ch_db) + ".edge ORDER BY id").rows,
              clickhouse_edge_rows());

    ASSERT_TRUE(open_sqlite("lite", {},
                            {"CREATE TABLE kept (k INTEGER PRIMARY KEY, amount DECIMAL(12,2), note TEXT, ratio REAL, "
                             "day DATE)"}));
    report = call_as<TransferReport>("transfer_data", transfer_args("lite", "main", "ch", ch_db, {"kept"}));
    EXPECT_EQ(report.tables.at(0).error, std::string(db::CLICKHOUSE_NO_TRANSACTIONS));
    // Still the one table edge: the refused transfer of kept added nothing.
    EXPECT_EQ(scalar("ch", tables_left), "1");
    create_as_copied("lite", "main", "ch", ch_db, "kept");
    // The primary key becomes a plain Int64, while the columns that may be NULL are wrapped in
    // Nullable.
    EXPECT_EQ(clickhouse_columns("ch", ch_db, "kept"), "k:Int64 amount:Nullable(Decimal(12, 2)) note:Nullable(String) "
                                                       "ratio:Nullable(Float64) day:Nullable(Date)");
}

// A table with a type the target cannot hold is refused whole, before
// anything of it is created, and the other tables go on.
TEST_F(CrossEngineCopy, NoFaithfulTypeLeavesNothingBehind) {
    ZC_REQUIRE_DB(source_db, open_unicode_mariadb("src"));
    const auto s = db::quote_ident(source_db);
    execute("src", {"CREATE TABLE " + s + ".places (id INT PRIMARY KEY, shape POINT)",
                    "INSERT INTO " + s + ".places VALUES (1, POINT(1, 2))",
                    "CREATE TABLE " + s + ".plain (id INT PRIMARY KEY)", "INSERT INTO " + s + ".plain VALUES (7)"});
    ASSERT_TRUE(open_sqlite("dst"));
    auto report = call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "dst", "main", {}));
    ASSERT_EQ(report.tables.size(), 2u);
    // Neither created nor filled, although its single row would have been readable; the refusal
    // depends on the column type and not on the data.
    EXPECT_EQ(report.tables[0],
              (TableResult{.table = "places",
                           .rows = 0,
                           .created = false,
                           .error = "`places` has a spatial column (`shape` point), which this copy cannot carry "
                                    "without corrupting it. Transfer the other tables, and move this one with a "
                                    "dump."}));
    EXPECT_EQ(report.tables[1], (TableResult{.table = "plain", .rows = 1, .created = true, .error = {}}));
    // Asks SQLite itself and not the report: a places table left behind would appear in this list
    // beside plain.
    EXPECT_EQ(scalar("dst", "SELECT group_concat(name) FROM sqlite_master WHERE type = 'table'"), "plain");

    // Structure sync says so in the script and, applying, among its errors.
    const auto ch_db = open_clickhouse("ch");
    // Placed after the SQLite checks, so those have already run when there is no ClickHouse
    // server.
    if (ch_db.empty()) GTEST_SKIP() << "ClickHouse missing";
    execute("ch", {"CREATE TABLE " + db::quote_ident(ch_db) +
                   ".states (k UInt8, a AggregateFunction(uniq, UInt64)) ENGINE = MergeTree ORDER BY k"});
    ZC_REQUIRE_DB(target_db, open_mariadb("dst2", "ZC_ZERADEZA_PORT"));
    auto sync = call_as<SyncResult>("structure_sync", structure_args("ch", ch_db, "dst2", target_db, true));
    const std::string refusal =
        "`states` not created — column `a` of type AggregateFunction(uniq, UInt64) has no faithful type on MySQL or "
        "MariaDB: it holds partial aggregation states, which have no text form to carry";
    // The refusal stands in the script as a comment line, so running the script skips it, while
    // the list of errors holds the same text without the leading dashes.
    EXPECT_EQ(sync.statements, (Strings{"-- new table: states", "-- " + refusal}));
    EXPECT_EQ(sync.applied, 0u);
    EXPECT_EQ(sync.errors, Strings{refusal});
    EXPECT_EQ(scalar("dst2", "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = '" + target_db + "'"),
              "0");
}

// Between the two MySQL-protocol servers, both ways, and by data sync:
// every edge value as it was. A BIT value is its number; were it quoted, the
// server would store the bytes of its digits ('5' is 53).
TEST_F(CrossEngineCopy, MariaDbAndZeradEzaKeepEveryEdgeValue) {
    // src and back are opened with the default server and there with the one behind
    // ZC_ZERADEZA_PORT, so the rows cross between the servers once in each direction.
    ZC_REQUIRE_DB(source_db, open_unicode_mariadb("src"));
    make_mariadb_edge("src", source_db);
    ZC_REQUIRE_DB(there_db, open_mariadb("there", "ZC_ZERADEZA_PORT"));
    ZC_REQUIRE_DB(back_db, open_mariadb("back"));
    const auto select = [](const std::string& database) {
        return "SELECT * FROM " + db::quote_ident(database) + ".edge ORDER BY id";
    };
    auto report =
        call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "there", there_db, {"edge"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "edge", .rows = 3, .created = true, .error = {}}));
    EXPECT_EQ(fetch("there", select(there_db)).rows, EDGE_ROWS);
    report = call_as<TransferReport>("transfer_data", transfer_args("there", there_db, "back", back_db, {"edge"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "edge", .rows = 3, .created = true, .error = {}}));
    EXPECT_EQ(fetch("back", select(back_db)).rows, EDGE_ROWS);

    const auto back = db::quote_ident(back_db);
    // Damages the copy in two ways: row 1 keeps its key but differs in both BIT columns, the
    // decimal and the unsigned number, and row 2 is gone. Row 3 stays equal and must not be
    // counted.
    execute("back", {"UPDATE " + back + ".edge SET b = 0, w = 1, d = 0, u = 1 WHERE id = 1",
                     "DELETE FROM " + back + ".edge WHERE id = 2"});
    auto data = call_as<DataSyncResult>("data_sync", data_sync_args("there", there_db, "back", back_db, "edge", false));
    // One update for row 1 and one insert for row 2.
    EXPECT_EQ(data.applied, 2u);
    // front() is evaluated just when the expectation fails, which means the list has an entry to
    // show.
    EXPECT_TRUE(data.errors.empty()) << data.errors.front();
    EXPECT_EQ(fetch("back", select(back_db)).rows, EDGE_ROWS);
}

// Within the MySQL family every type text goes over as the source spells it.
TEST_F(CrossEngineCopy, MariaDbIntoMariaDbKeepsEveryTypeText) {
    ZC_REQUIRE_DB(source_db, open_unicode_mariadb("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", "ZC_ZERADEZA_PORT"));
    // The table stays empty, because this test compares type texts and not values. Lengths,
    // scales, ZEROFILL, enum and set members and NOT NULL are all part of what must match.
    execute("src", {"CREATE TABLE " + db::quote_ident(source_db) +
                    ".every (id BIGINT(20) UNSIGNED NOT NULL PRIMARY KEY, a TINYINT(1), b MEDIUMINT(8) UNSIGNED "
                    "ZEROFILL, c DECIMAL(30,10) NOT NULL, d FLOAT(7,4), e DOUBLE, f BIT(5), g DATE, h DATETIME(3), "
                    "j TIME(2), k YEAR, l CHAR(3), m VARCHAR(300), n TINYTEXT, o LONGTEXT, p ENUM('x','y'), "
                    "q SET('a','b'), r JSON, u UUID, v INET6)"});
    call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "dst", target_db, {"every"}));
    const auto copied = mariadb_columns("dst", target_db, "every");
    // Both sides go through the same query, so the two texts differ only if the catalogues do.
    EXPECT_EQ(copied, mariadb_columns("src", source_db, "every"));
    // Guards the comparison above, which two equally empty answers would also satisfy, by asking
    // for a column that must be there.
    EXPECT_NE(copied.find("id:bigint(20) unsigned:NO"), std::string::npos) << copied;
}

} // namespace
} // namespace zeradeza_client::commands
