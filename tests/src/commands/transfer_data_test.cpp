// transfer_data between real servers: MariaDB into a SQLite file with the
// tables created, SQLite into the ZeradEZA server with and without
// clearing, a table that fails while the others go on, a binary column
// refused, and keys read back from the source that must stay data.
#include "data_tool_fixture.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::transfer::TableResult;
using tools::transfer::TransferReport;
using Strings = std::vector<std::string>;

// A recursive count from 1 to n as a row source, which SQLite and MariaDB both read.
std::string numbers(int n) {
    return "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < " + std::to_string(n) + ") ";
}

class Transfer : public DataToolTest {};

TEST_F(Transfer, MariaDbIntoNewSqliteTables) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src", "ZC_MARIADB_PORT"));
    ASSERT_TRUE(open_sqlite("dst"));
    const auto db = db::quote_ident(source_db);
    execute("src", {
                       "CREATE TABLE " + db +
                           ".items (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL, price DECIMAL(10,2), "
                           "note TEXT NULL)",
                       "INSERT INTO " + db +
                           ".items SELECT seq, CONCAT('item ', seq), seq / 4, IF(seq % 7 = 0, NULL, 'plain') FROM " +
                           db + ".seq_1_to_50000",
                       "UPDATE " + db + ".items SET note = 'it''s a \\\\ back\\\\slash' WHERE id = 777",
                       "CREATE TABLE " + db + ".pairs (a INT NOT NULL, b VARCHAR(5) NOT NULL, PRIMARY KEY (a, b))",
                       "INSERT INTO " + db + ".pairs VALUES (2, 'x'), (1, 'y'), (1, 'x')",
                       "CREATE TABLE " + db + ".files (id INT PRIMARY KEY, body BLOB)",
                       "INSERT INTO " + db + ".files VALUES (1, 'abc')",
                       "CREATE VIEW " + db + ".cheap AS SELECT id FROM " + db + ".items WHERE price < 1",
                   });

    auto report =
        call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "dst", "main", {}, true, false));

    // Base tables in the catalogue's order; the view is not copied.
    ASSERT_EQ(report.tables.size(), 3u);
    EXPECT_EQ(report.tables[0].table, "files");
    EXPECT_EQ(report.tables[0].error,
              "`files` has a binary column (`body` blob), which this copy cannot carry without corrupting it. "
              "Transfer the other tables, and move this one with a dump.");
    // Refused before anything of it was created.
    EXPECT_FALSE(report.tables[0].created);
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM sqlite_master WHERE name = 'files'"), "0");
    EXPECT_EQ(report.tables[1], (TableResult{.table = "items", .rows = 50000, .created = true, .error = {}}));
    EXPECT_EQ(report.tables[2], (TableResult{.table = "pairs", .rows = 3, .created = true, .error = {}}));
    EXPECT_EQ(report.total_rows, 50003u);

    // Every seventh note is NULL, but 777 was given a text.
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) || ':' || SUM(id) || ':' || COUNT(note) FROM items"),
              "50000:1250025000:42859");
    EXPECT_EQ(scalar("dst", "SELECT note FROM items WHERE id = 777"), "it's a \\ back\\slash");
    // The decimal arrives with every digit, not through a double.
    EXPECT_EQ(scalar("dst", "SELECT name || '|' || price FROM items WHERE id = 50000"), "item 50000|12500.00");
    EXPECT_EQ(scalar("dst", "SELECT group_concat(a || b, ',') FROM (SELECT * FROM pairs ORDER BY a, b)"), "1x,1y,2x");
    // The created table carries the source's key.
    EXPECT_EQ(scalar("dst", "SELECT group_concat(name) FROM pragma_table_info('pairs') WHERE pk > 0"), "a,b");
}

TEST_F(Transfer, SqliteIntoZeradEzaClearingAndFailingTables) {
    ASSERT_TRUE(open_sqlite("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", "ZC_ZERADEZA_PORT"));
    const auto db = db::quote_ident(target_db);
    execute("src", {
                       "CREATE TABLE events (id INTEGER PRIMARY KEY, label TEXT, at TEXT)",
                       numbers(50000) + "INSERT INTO events SELECT n, 'e' || n, NULL FROM seq",
                       "CREATE TABLE tags (name TEXT PRIMARY KEY)",
                       "INSERT INTO tags VALUES ('a'), ('b')",
                       "CREATE TABLE orphan (x INTEGER)",
                       "INSERT INTO orphan VALUES (1)",
                   });
    execute("dst", {
                       "CREATE TABLE " + db + ".events (id INT PRIMARY KEY, label VARCHAR(20), at VARCHAR(20))",
                       "INSERT INTO " + db + ".events VALUES (-1, 'stale', NULL), (1, 'clash', NULL)",
                       "CREATE TABLE " + db + ".tags (name VARCHAR(10) PRIMARY KEY)",
                   });

    // Without clearing, the clash on key 1 fails events whole; tags and the
    // table the target lacks are reported on their own.
    auto report = call_as<TransferReport>(
        "transfer_data", transfer_args("src", "main", "dst", target_db, {"events", "orphan", "tags"}, false, false));
    ASSERT_EQ(report.tables.size(), 3u);
    ASSERT_TRUE(report.tables[0].error);
    EXPECT_NE(report.tables[0].error->find("Duplicate entry '1'"), std::string::npos) << *report.tables[0].error;
    EXPECT_EQ(report.tables[0].rows, 0u);
    ASSERT_TRUE(report.tables[1].error);
    EXPECT_NE(report.tables[1].error->find("doesn't exist"), std::string::npos) << *report.tables[1].error;
    EXPECT_EQ(report.tables[2], (TableResult{.table = "tags", .rows = 2, .created = false, .error = {}}));
    EXPECT_EQ(report.total_rows, 2u);
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM " + db + ".events"), "2");

    // Clearing first replaces what the target held, in the same transaction.
    report = call_as<TransferReport>("transfer_data",
                                     transfer_args("src", "main", "dst", target_db, {"events"}, false, true));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "events", .rows = 50000, .created = false, .error = {}}));
    EXPECT_EQ(scalar("dst", "SELECT CONCAT(COUNT(*), ':', SUM(id), ':', COUNT(at)) FROM " + db + ".events"),
              "50000:1250025000:0");
    EXPECT_EQ(scalar("dst", "SELECT label FROM " + db + ".events WHERE id = 50000"), "e50000");
}

TEST_F(Transfer, ClearsAnEmptySourceTableAndCopiesExactPages) {
    ASSERT_TRUE(open_sqlite("src"));
    ASSERT_TRUE(open_sqlite("dst"));
    execute("src", {"CREATE TABLE empty (id INTEGER PRIMARY KEY)", "CREATE TABLE five (id INTEGER PRIMARY KEY)",
                    numbers(500) + "INSERT INTO five SELECT n FROM seq"});
    execute("dst", {"CREATE TABLE empty (id INTEGER PRIMARY KEY)", "INSERT INTO empty VALUES (1), (2)",
                    "CREATE TABLE five (id INTEGER PRIMARY KEY)"});
    auto report = call_as<TransferReport>("transfer_data",
                                          transfer_args("src", "main", "dst", "main", {"empty", "five"}, false, true));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "empty", .rows = 0, .created = false, .error = {}}));
    EXPECT_EQ(report.tables.at(1), (TableResult{.table = "five", .rows = 500, .created = false, .error = {}}));
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM empty"), "0");
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM five"), "500");
}

// A numeric key whose stored value is not a number (SQLite keeps text in
// an INT column) is quoted when it is carried into the next page's
// condition; written bare it would turn into "k > 1 OR 1=1" and read the
// table again.
TEST_F(Transfer, LastKeyFromTheSourceStaysData) {
    ASSERT_TRUE(open_sqlite("src"));
    ASSERT_TRUE(open_sqlite("dst"));
    execute("src", {"CREATE TABLE t (k INT PRIMARY KEY, v TEXT)", numbers(499) + "INSERT INTO t SELECT n, 'v' FROM seq",
                    // Text sorts after every number: the last row of page one.
                    "INSERT INTO t VALUES ('1 OR 1=1', 'injected'), ('zz', 'after')"});
    auto report =
        call_as<TransferReport>("transfer_data", transfer_args("src", "main", "dst", "main", {"t"}, true, false));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "t", .rows = 501, .created = true, .error = {}}));
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM t WHERE v = 'after'"), "1");
}

TEST_F(Transfer, ClickHouseTargetFailsEveryTableAtItsTransaction) {
    ASSERT_TRUE(open_sqlite("src"));
    ZC_REQUIRE_RECORD(clickhouse_record, clickhouse("ch"));
    ASSERT_TRUE(open(clickhouse_record));
    execute("src", {"CREATE TABLE a (id INTEGER PRIMARY KEY)", "CREATE TABLE b (id INTEGER PRIMARY KEY)"});
    auto report = call_as<TransferReport>("transfer_data",
                                          transfer_args("src", "main", "ch", "default", {"a", "b"}, false, false));
    ASSERT_EQ(report.tables.size(), 2u);
    for (const auto& table : report.tables)
        EXPECT_EQ(table.error, std::string(db::CLICKHOUSE_NO_TRANSACTIONS));
    EXPECT_EQ(report.total_rows, 0u);
}

TEST_F(Transfer, ClosedSourceIsReportedBeforeTheTargetGuard) {
    model::ConnConfig read_only;
    read_only.read_only = true;
    read_only.name = "locked";
    ASSERT_TRUE(open_sqlite("dst", read_only));
    EXPECT_EQ(call_error("transfer_data", transfer_args("gone", "main", "dst", "main", {}, false, false)),
              "command failed: no open connection with id 'gone'");
    ASSERT_TRUE(open_sqlite("src"));
    EXPECT_EQ(call_error("transfer_data", transfer_args("src", "main", "dst", "main", {}, false, false, true)),
              "command failed: Connection 'locked' is read-only — refusing to write.");
}

} // namespace
} // namespace zeradeza_client::commands
