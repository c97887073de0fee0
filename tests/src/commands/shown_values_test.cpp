// Values as the grid shows them, written through every path that writes
// values (grid edits, filters, generated rows, CSV import, exported files,
// copies) and read back exactly on the real servers: each case is one
// column, the text its cell shows, and a probe that reads what the server
// stores for it (HEX and member numbers on MariaDB, typeof and quote on
// SQLite).
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"

#include <fmt/format.h>

#include <filesystem>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using tools::browse::BrowsePage;
using tools::browse::Filter;
using tools::browse::Sort;

// One column of the shared MariaDB table.
struct Shown {
    std::string column;
    std::string type;
    // The value as the grid shows it, and as a user types it back.
    std::string shown;
    // The client's literal that stores the value, for seeding.
    std::string seed;
    // A read of the column ({}) that tells the stored value exactly, and
    // what it reads for the value.
    std::string probe;
    std::string stored;
    // What the grid shows for it, when that is not the value (a binary
    // value shows its size).
    std::optional<std::string> cell = std::nullopt;
};

const std::vector<Shown> SHOWN = {
    {"b", "BIT(8)", "5", "5", "HEX({})", "5"},
    {"b_max", "BIT(8)", "255", "255", "HEX({})", "FF"},
    {"b64", "BIT(64)", "18446744073709551615", "18446744073709551615", "HEX({})", "FFFFFFFFFFFFFFFF"},
    {"y", "YEAR", "0000", "0", "{} + 0", "0"},
    // A member named like a number is read as that member, not as a place.
    {"e", "ENUM('a','b','10')", "10", "'10'", "CONCAT(HEX({}), ' #', {} + 0)", "3130 #3"},
    {"s", "SET('x','y','1')", "x,1", "'x,1'", "CONCAT(HEX({}), ' #', {} + 0)", "782C31 #5"},
    {"j", "JSON", R"({"a": [1, 2.50]})", R"('{"a": [1, 2.50]}')", "HEX({})", hex(R"({"a": [1, 2.50]})")},
    {"d", "DECIMAL(40,20)", "12345678901234567890.12345678901234567890", "12345678901234567890.12345678901234567890",
     "CAST({} AS CHAR)", "12345678901234567890.12345678901234567890"},
    {"u", "BIGINT UNSIGNED", "18446744073709551615", "18446744073709551615", "CAST({} AS CHAR)",
     "18446744073709551615"},
    {"neg", "INT", "-5", "-5", "CAST({} AS CHAR)", "-5"},
    {"f", "FLOAT", "0.1", "0.1", "CAST({} AS DOUBLE)", "0.10000000149011612"},
    {"tm", "TIME(6)", "-838:59:58.999999", "'-838:59:58.999999'", "CAST({} AS CHAR)", "-838:59:58.999999"},
    {"txt", "VARCHAR(40)", "O'Hara\\x", "UNHEX('" + hex("O'Hara\\x") + "')", "HEX({})", hex("O'Hara\\x")},
    {"vb", "VARBINARY(8)", "ab", "0x6162", "HEX({})", "6162", "[2 bytes]"},
};

// The cases whose grid cell is their value (a binary one shows its size),
// which exported files and copies carry.
std::vector<Shown> shown_as_values() {
    std::vector<Shown> cases;
    for (const auto& c : SHOWN)
        if (!c.cell) cases.push_back(c);
    return cases;
}

std::string probe_of(const Shown& c) {
    return fmt::format(fmt::runtime(c.probe), c.column, c.column);
}

class ShownValues : public DataToolTest {
protected:
    static std::string definition(const std::vector<Shown>& cases) {
        std::string columns = "id INT PRIMARY KEY";
        for (const auto& c : cases)
            columns += ", " + c.column + " " + c.type;
        return "(" + columns + ") DEFAULT CHARSET=utf8mb4";
    }

    // `table` with one column per case on connection `id`'s database.
    void create(const std::string& id, const std::string& table, const std::vector<Shown>& cases = SHOWN) {
        execute(id, {"CREATE TABLE " + db::quote_ident(m_databases.at(id)) + "." + table + " " + definition(cases)});
    }

    // Row `row` of `table` holding every case's value, written by the client.
    void seed(const std::string& id, const std::string& table, int row, const std::vector<Shown>& cases = SHOWN) {
        std::string values = std::to_string(row);
        for (const auto& c : cases)
            values += ", " + c.seed;
        execute(id, {"INSERT INTO " + db::quote_ident(m_databases.at(id)) + "." + table + " VALUES (" + values + ")"});
    }

    // Every case's probe of row `row`, checked against what it stores.
    void expect_stored(const std::string& id, const std::string& table, int row,
                       const std::vector<Shown>& cases = SHOWN) {
        const auto from =
            " FROM " + db::quote_ident(m_databases.at(id)) + "." + table + " WHERE id = " + std::to_string(row);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.column);
            EXPECT_EQ(scalar(id, "SELECT " + probe_of(c) + from), c.stored);
        }
    }

    BrowsePage browse(const std::string& id, const std::string& database, const std::string& table,
                      std::vector<Filter> filters = {}) {
        return call_as<BrowsePage>("browse_table", command_args(id, database, table, std::optional<std::string>(),
                                                                std::uint32_t{1000}, filters, std::vector<Sort>{}));
    }

    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("shown-values"))};
};

// The seeded row itself: the probes read it as the cases say, and the grid
// shows each value as the case shows it.
TEST_F(ShownValues, TheGridShowsEachValueAsItsCaseDoes) {
    ZC_REQUIRE_DB(database, open_unicode_mariadb("m"));
    create("m", "v");
    seed("m", "v", 1);
    expect_stored("m", "v", 1);
    const auto page = browse("m", database, "v");
    ASSERT_EQ(page.rows.size(), 1u);
    for (std::size_t i = 0; i < SHOWN.size(); ++i) {
        SCOPED_TRACE(SHOWN[i].column);
        EXPECT_EQ(page.rows[0].at(i + 1), SHOWN[i].cell.value_or(SHOWN[i].shown));
    }
}

// A new row and an edited one, each value typed as the grid shows it; the
// preview is the statement sent.
TEST_F(ShownValues, ChangeSetsStoreTheValuesShown) {
    ZC_REQUIRE_DB(database, open_unicode_mariadb("m"));
    create("m", "v");
    tools::edit::ChangeSet changes{
        .database = database, .table = "v", .pk_column = "id", .updates = {}, .inserts = {}, .deletes = {}};
    tools::edit::RowInsert typed{{{"id", "1"}}};
    tools::edit::RowInsert empty{{{"id", "2"}}};
    tools::edit::RowUpdate edit{.pk = "2", .set = {}};
    for (const auto& c : SHOWN) {
        typed.values[c.column] = c.shown;
        edit.set[c.column] = c.shown;
    }
    changes.inserts = {typed, empty};
    const auto preview = call_as<Strings>("preview_changes", command_args(std::string("m"), changes));
    ASSERT_EQ(preview.size(), 2u);
    // Columns in byte order: b, b64, b_max, d, e, …
    EXPECT_NE(preview[0].find("VALUES (5, 18446744073709551615, 255, '12345678901234567890.12345678901234567890', "
                              "'10', "),
              std::string::npos)
        << preview[0];
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(std::string("m"), changes, false)), 2u);
    changes.inserts.clear();
    changes.updates = {edit};
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(std::string("m"), changes, false)), 1u);
    expect_stored("m", "v", 1);
    expect_stored("m", "v", 2);

    // A value the column would take as something else is refused, naming
    // the column and the value, and nothing is written.
    changes.updates = {{.pk = "1", .set = {{"txt", "changed"}, {"e", "2"}}}};
    EXPECT_EQ(call_error("apply_changes", command_args(std::string("m"), changes, false)),
              "command failed: `e` (enum('a','b','10')) takes one of its members, and '2' is none of them.");
    changes.updates = {{.pk = "1", .set = {{"b", "256"}}}};
    EXPECT_EQ(call_error("preview_changes", command_args(std::string("m"), changes)),
              "command failed: `b` (bit(8)) holds numbers up to 255, and '256' is more than that.");
    expect_stored("m", "v", 1);
}

// A row is named by the key the page gave it, compared in the key's own
// type, whatever text its cell shows.
TEST_F(ShownValues, EditsFindTheirRowByAKeyOfEachType) {
    ZC_REQUIRE_DB(database, open_unicode_mariadb("m"));
    const auto d = db::quote_ident(database);
    for (const auto& c : SHOWN) {
        if (c.type == "JSON" || c.type.starts_with("SET") || c.type.starts_with("VARBINARY")) continue;
        SCOPED_TRACE(c.column);
        const std::string table = "k_" + c.column;
        execute("m", {"CREATE TABLE " + d + "." + table + " (k " + c.type + " PRIMARY KEY, v INT)",
                      "INSERT INTO " + d + "." + table + " VALUES (" + c.seed + ", 0)"});
        const auto page = browse("m", database, table);
        ASSERT_EQ(page.row_keys.size(), 1u);
        ASSERT_TRUE(page.row_keys[0]);
        tools::edit::ChangeSet changes{.database = database,
                                       .table = table,
                                       .pk_column = "k",
                                       .updates = {{*page.row_keys[0], {{"v", "1"}}}},
                                       .inserts = {},
                                       .deletes = {}};
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(std::string("m"), changes, false)), 1u);
        EXPECT_EQ(scalar("m", "SELECT v FROM " + d + "." + table), "1");
        changes.updates.clear();
        changes.deletes = {*page.row_keys[0]};
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(std::string("m"), changes, false)), 1u);
        EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + d + "." + table), "0");
    }
}

// Every comparison finds the row by the value its cell shows, and no other;
// a page that finds nothing still has the table's columns.
TEST_F(ShownValues, FiltersFindTheRowShownWithEveryOperator) {
    ZC_REQUIRE_DB(database, open_unicode_mariadb("m"));
    create("m", "v");
    seed("m", "v", 1);
    execute("m", {"INSERT INTO " + db::quote_ident(database) + ".v (id) VALUES (2)"});
    const std::vector<std::pair<std::string, std::size_t>> operators = {{"eq", 1}, {"ne", 0}, {"lt", 0},
                                                                        {"le", 1}, {"gt", 0}, {"ge", 1}};
    for (const auto& c : SHOWN) {
        for (const auto& [op, found] : operators) {
            SCOPED_TRACE(c.column + " " + op);
            const auto page = browse("m", database, "v", {{c.column, op, c.shown}});
            ASSERT_EQ(page.rows.size(), found);
            if (found == 1) {
                EXPECT_EQ(page.rows[0].at(0), "1");
            }
            EXPECT_EQ(page.columns.size(), SHOWN.size() + 1);
        }
    }
    EXPECT_EQ(call_error("browse_table", command_args(std::string("m"), database, std::string("v"),
                                                      std::optional<std::string>(), std::uint32_t{1000},
                                                      std::vector<Filter>{{"b", "eq", "seven"}}, std::vector<Sort>{})),
              "command failed: `b` (bit(8)) takes a number, and 'seven' is not one.");
}

// Generated rows take values the columns hold: numbers within a BIT's
// width, members of an ENUM or SET.
TEST_F(ShownValues, GeneratedRowsFitTheirColumns) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto table = db::quote_ident(database) + ".g";
    execute(
        "m",
        {"CREATE TABLE " + table +
         " (id INT PRIMARY KEY, b BIT(8), flag BIT(1), e ENUM('a','b','10'), s SET('x','y','1'), note VARCHAR(20))"});
    EXPECT_EQ(call_as<std::uint64_t>("generate_data",
                                     zc_test::msg().arr(5).str("m").str(database).str("g").uint(60).boolean(false)),
              60u);
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + table +
                              " WHERE b + 0 BETWEEN 0 AND 255 AND flag + 0 IN (0, 1) AND e IN ('a', 'b', '10') AND "
                              "s IN ('x', 'y', '1') AND note <> ''"),
              "60");
    // Over 60 rows each member turns up.
    EXPECT_EQ(scalar("m", "SELECT COUNT(DISTINCT e) FROM " + table), "3");
}

TEST_F(ShownValues, ImportedCsvStoresTheValuesShown) {
    ZC_REQUIRE_DB(database, open_unicode_mariadb("m"));
    create("m", "v");
    std::string csv = "id";
    std::string row = "1";
    for (const auto& c : SHOWN) {
        csv += "," + c.column;
        row += "," + csv_field(c.shown);
    }
    csv += "\r\n" + row + "\r\n";
    auto result = call_as<tools::import::ImportResult>(
        "import_csv", zc_test::msg().arr(6).str("m").str(database).str("v").str(csv).boolean(true).boolean(false));
    EXPECT_EQ(result.inserted, 1u);
    expect_stored("m", "v", 1);
    // A row the columns cannot take is refused with its place in the file.
    csv = "id,e\r\n2,a\r\n3,2\r\n";
    EXPECT_EQ(call_error("import_csv",
                         zc_test::msg().arr(6).str("m").str(database).str("v").str(csv).boolean(true).boolean(false)),
              "command failed: Data row 2 of the CSV: `e` (enum('a','b','10')) takes one of its members, and '2' "
              "is none of them.");
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + db::quote_ident(database) + ".v"), "1");
}

// What the grid holds exported as SQL and loaded by the mariadb client, or
// as CSV and imported again, is the table it came from, cell by cell. A
// binary value the grid holds only as its size cannot be exported as SQL.
TEST_F(ShownValues, ExportedRowsLoadBackAsTheyWere) {
    ZC_REQUIRE_DB(database, open_unicode_mariadb("m"));
    const auto shown_as_value = shown_as_values();
    create("m", "v", shown_as_value);
    seed("m", "v", 1, shown_as_value);
    const auto page = browse("m", database, "v");
    ASSERT_EQ(page.rows.size(), 1u);

    auto sql = call_as<std::string>(
        "export_data", command_args(std::string("sql"), std::string("v"), page.columns, page.rows, page.column_types));
    auto csv = call_as<std::string>("export_data",
                                    command_args(std::string("csv"), std::string("v"), page.columns, page.rows));
    ZC_REQUIRE_DB(copy, open_unicode_mariadb("copy"));
    create("copy", "v", shown_as_value);
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "USE " + db::quote_ident(copy) + "; SOURCE " + sql + "; SELECT 1"),
              Strings{"1"});
    expect_stored("copy", "v", 1, shown_as_value);
    EXPECT_EQ(browse("copy", copy, "v").rows, page.rows);

    execute("copy", {"DELETE FROM " + db::quote_ident(copy) + ".v"});
    auto imported = call_as<tools::import::ImportResult>(
        "import_csv",
        zc_test::msg().arr(6).str("copy").str(copy).str("v").str(read_file(csv)).boolean(true).boolean(false));
    EXPECT_EQ(imported.inserted, 1u);
    expect_stored("copy", "v", 1, shown_as_value);
    EXPECT_EQ(browse("copy", copy, "v").rows, page.rows);

    create("m", "w");
    seed("m", "w", 1);
    const auto with_bytes = browse("m", database, "w");
    EXPECT_EQ(call_error("export_data", command_args(std::string("sql"), std::string("w"), with_bytes.columns,
                                                     with_bytes.rows, with_bytes.column_types)),
              "command failed: In row 1: `vb` (VARBINARY) holds bytes, and '[2 bytes]' is only the size the grid "
              "shows for "
              "them, not a value.");
}

// Copies between servers, and a slice loaded by the mariadb client, hold
// every value as the source does (they refuse a binary column).
TEST_F(ShownValues, CopiesStoreTheValuesAsTheSourceHoldsThem) {
    ZC_REQUIRE_DB(source_db, open_unicode_mariadb("m"));
    ZC_REQUIRE_DB(target_db, open_unicode_mariadb("z", "ZC_ZERADEZA_PORT"));
    const auto cases = shown_as_values();
    create("m", "v", cases);
    seed("m", "v", 1, cases);
    auto report =
        call_as<tools::transfer::TransferReport>("transfer_data", transfer_args("m", source_db, "z", target_db, {"v"}));
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0].error, std::nullopt);
    expect_stored("z", "v", 1, cases);

    // Data sync brings back changed values, and a row the target lacks.
    seed("m", "v", 2, cases);
    execute("z", {"UPDATE " + db::quote_ident(target_db) + ".v SET b = 0, e = 'a', s = '', f = 0, d = 0, u = 0"});
    auto sync = call_as<tools::sync::DataSyncResult>("data_sync", data_sync_args("m", source_db, "z", target_db, "v"));
    EXPECT_EQ(sync.errors, Strings{});
    EXPECT_EQ(sync.updates, 1);
    EXPECT_EQ(sync.inserts, 1);
    expect_stored("z", "v", 1, cases);
    expect_stored("z", "v", 2, cases);

    auto slice = call_as<tools::subset::SubsetReport>("extract_subset",
                                                      subset_args("m", source_db, "v", "id = 1", 10, false, "Sql"));
    execute("z", {"DELETE FROM " + db::quote_ident(target_db) + ".v"});
    EXPECT_EQ(mariadb_lines("ZC_ZERADEZA_PORT", "USE " + db::quote_ident(target_db) + "; SOURCE " + slice.path +
                                                    "; SELECT COUNT(*) FROM v"),
              Strings{"1"});
    expect_stored("z", "v", 1, cases);
}

// A copy into a column that would take a value as something else (a text
// that names no member, read as a member's place) is refused, naming the
// column, the value and its row; nothing of the table is written.
TEST_F(ShownValues, CopiesRefuseAValueTheTargetColumnWouldChange) {
    ASSERT_TRUE(open_sqlite(
        "lite", {}, {"CREATE TABLE t (id INTEGER PRIMARY KEY, e TEXT)", "INSERT INTO t VALUES (1, 'a'), (2, '2')"}));
    ZC_REQUIRE_DB(target_db, open_mariadb("m"));
    const auto t = db::quote_ident(target_db) + ".t";
    execute("m", {"CREATE TABLE " + t + " (id INT PRIMARY KEY, e ENUM('a','b'))"});
    const std::string refusal = "`e` (enum('a','b')) takes one of its members, and '2' is none of them.";
    auto report = call_as<tools::transfer::TransferReport>("transfer_data",
                                                           transfer_args("lite", "main", "m", target_db, {"t"}, false));
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0].error, "In the row whose `id` is '2': " + refusal);
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + t), "0");
    auto sync = call_error("data_sync", data_sync_args("lite", "main", "m", target_db, "t"));
    EXPECT_EQ(sync, "command failed: In the row whose `id` is '2': " + refusal);
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + t), "0");
}

// SQLite keeps a typed column's value by its affinity, as it always did; a
// BLOB column's size, shown in place of its bytes, is never written back.
TEST_F(ShownValues, SqliteTypedColumnsStoreByTheirAffinity) {
    ASSERT_TRUE(open_sqlite("lite", {},
                            {"CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, r REAL, n NUMERIC, x TEXT, b BLOB)",
                             "INSERT INTO t VALUES (1, 1, 1, 1, 'x', X'0102')"}));
    const auto page = browse("lite", "main", "t");
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].at(5), "[2 bytes]");
    tools::edit::ChangeSet changes{.database = "main",
                                   .table = "t",
                                   .pk_column = "id",
                                   .updates = {{"1", {{"i", "5"}, {"r", "0.1"}, {"n", "12.50"}, {"x", "5"}}}},
                                   .inserts = {},
                                   .deletes = {}};
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(std::string("lite"), changes, false)), 1u);
    EXPECT_EQ(fetch("lite", "SELECT typeof(i), quote(i), typeof(r), quote(r), typeof(n), quote(n), typeof(x), "
                            "quote(x), quote(b) FROM t")
                  .rows,
              (std::vector<model::Row>{{"integer", "5", "real", "0.1", "real", "12.5", "text", "'5'", "X'0102'"}}));
    changes.updates = {{"1", {{"b", "[2 bytes]"}}}};
    EXPECT_EQ(call_error("apply_changes", command_args(std::string("lite"), changes, false)),
              "command failed: `b` (BLOB) holds bytes, and '[2 bytes]' is only the size the grid shows for them, "
              "not a value.");
    EXPECT_EQ(scalar("lite", "SELECT quote(b) FROM t"), "X'0102'");
}

// ClickHouse compares a value as its cell shows it: UUIDs, the widest
// integers, decimals and single floats among them.
TEST_F(ShownValues, ClickHouseFiltersFindTheRowShown) {
    const auto ch_db = open_clickhouse("ch");
    if (ch_db.empty()) GTEST_SKIP() << "ClickHouse missing";
    const auto table = db::quote_ident(ch_db) + ".`v`";
    execute("ch", {"CREATE TABLE " + table +
                       " (id UInt32, u UUID, n Nullable(UUID), big UInt64, i Int64, d Decimal(20, 4), f Float32, "
                       "e Enum8('a' = 1, 'b' = 2)) ENGINE = MergeTree ORDER BY id",
                   "INSERT INTO " + table +
                       " VALUES (1, '61f0c404-5cb3-11e7-907b-a6006ad3dba0', '00000000-0000-0000-0000-000000000002', "
                       "18446744073709551615, -9223372036854775808, 1234567890123456.1234, 0.1, 'b'), (2, "
                       "'00000000-0000-0000-0000-000000000001', NULL, 0, 0, 0, 0, 'a')"});
    const auto page = browse("ch", ch_db, "v");
    ASSERT_EQ(page.rows.size(), 2u);
    const auto& shown = page.rows[0].at(0) == "1" ? page.rows[0] : page.rows[1];
    for (std::size_t i = 1; i < shown.size(); ++i) {
        SCOPED_TRACE(page.columns[i]);
        const auto found = browse("ch", ch_db, "v", {{page.columns[i], "eq", *shown[i]}});
        ASSERT_EQ(found.rows.size(), 1u);
        EXPECT_EQ(found.rows[0].at(0), "1");
        // The other row differs in every column, but where it holds NULL.
        const auto others = browse("ch", ch_db, "v", {{page.columns[i], "ne", *shown[i]}});
        EXPECT_EQ(others.rows.size(), page.columns[i] == "n" ? 0u : 1u);
    }
}

// A table without rows, and a filter that finds none, still answer the
// table's columns and types, so the grid has a header to type a first row
// under; the row typed there lands.
TEST_F(ShownValues, AnEmptyPageKeepsTheTablesColumns) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    execute("m", {"CREATE TABLE " + db::quote_ident(database) + ".t (id INT PRIMARY KEY, b BIT(8), note TEXT)"});
    ASSERT_TRUE(open_sqlite("lite", {}, {"CREATE TABLE t (id INTEGER PRIMARY KEY, b, note TEXT)"}));
    for (const auto& [id, db_name, types] :
         {std::tuple{std::string("m"), database, Strings{"int(11)", "bit(8)", "text"}},
          std::tuple{std::string("lite"), std::string("main"), Strings{"INTEGER", "", "TEXT"}}}) {
        SCOPED_TRACE(id);
        auto page = browse(id, db_name, "t");
        EXPECT_EQ(page.columns, (Strings{"id", "b", "note"}));
        EXPECT_EQ(page.column_types, types);
        EXPECT_EQ(page.keyset_column, "id");
        tools::edit::ChangeSet first{.database = db_name,
                                     .table = "t",
                                     .pk_column = "id",
                                     .updates = {},
                                     .inserts = {{{{"id", "1"}, {"b", "5"}, {"note", "first"}}}},
                                     .deletes = {}};
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(id, first, false)), 1u);
        page = browse(id, db_name, "t", {{"note", "eq", "none"}});
        EXPECT_TRUE(page.rows.empty());
        EXPECT_EQ(page.columns, (Strings{"id", "b", "note"}));
        EXPECT_EQ(browse(id, db_name, "t").rows, (std::vector<model::Row>{{"1", "5", "first"}}));
    }
}

// A copy whose table it created could not be filled removes that table
// again; when the removal fails too, the table's result says the table is
// still there and why.
TEST_F(ShownValues, AFailedCleanUpIsReported) {
    ASSERT_TRUE(open_sqlite(
        "lite", {},
        {"CREATE TABLE counts (id INTEGER PRIMARY KEY, n INTEGER)", "INSERT INTO counts VALUES (1, 5), (2, 'many')"}));
    ZC_REQUIRE_DB(target_db, open_mariadb("m"));
    // An account that may create and fill tables there, but not drop them.
    const auto user = unique("zc_nodrop");
    const std::string password = "no-drop-1";
    execute("m", {"DROP USER IF EXISTS '" + user + "'@'%'",
                  "CREATE USER '" + user + "'@'%' IDENTIFIED BY '" + password + "'",
                  "GRANT SELECT, INSERT, CREATE ON " + db::quote_ident(target_db) + ".* TO '" + user + "'@'%'"});
    auto record = zc_test::mariadb_record("limited");
    ASSERT_TRUE(record);
    record->username = user;
    record->password = password;
    const auto opened = open(*record);
    if (opened) {
        auto report = call_as<tools::transfer::TransferReport>(
            "transfer_data", transfer_args("lite", "main", "limited", target_db, {"counts"}));
        ASSERT_EQ(report.tables.size(), 1u);
        ASSERT_TRUE(report.tables[0].error);
        const auto& error = *report.tables[0].error;
        EXPECT_NE(error.find("'many'"), std::string::npos) << error;
        EXPECT_NE(error.find("— and the table " + db::quote_ident(target_db) +
                             ".`counts` this copy created is still on the target, because removing it failed: "),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find("DROP command denied"), std::string::npos) << error;
        EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + db::quote_ident(target_db) + ".counts"), "0");
        run(m_shared_broker->disconnect("limited"));
    }
    execute("m", {"DROP USER '" + user + "'@'%'"});
}

} // namespace
} // namespace zeradeza_client::commands
