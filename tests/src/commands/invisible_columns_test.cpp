// MariaDB tables with INVISIBLE columns, which SELECT * leaves out: a
// nullable one, a NOT NULL one with a default, an auto-increment primary key
// that a child table references, and a system-versioned table whose period
// columns are declared. Each goes through a data sync (a row that differs
// only in such a column is found and written, a row the target lacks
// arrives with its value, and a second compare finds nothing) and through a
// slice, as a SQL script the mariadb client loads into a copy of the schema
// with its foreign-key checks on and as a SQLite file the sqlite3 program
// reads, and through a CSV import that names them: every value as the
// mariadb client prints it when the columns are named. On a server that
// reads backslashes in strings and on one that does not.
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"

#include <filesystem>
#include <ostream>
#include <sstream>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using tools::subset::SubsetReport;
using tools::sync::DataSyncResult;
using Strings = std::vector<std::string>;

// One table of a shape: every column by name, and those a script or a sync
// writes into it; its server sets the others itself.
struct Table {
    const char* name;
    const char* every;
    const char* written;
};

// Tables, their rows, the changes that take a synced copy away from them,
// and what the sync then writes.
struct Shape {
    const char* name;
    // CREATE TABLE statements, parents first.
    Strings schema;
    Strings rows;
    // Every table of the shape; the first is synced and a slice starts
    // from it, with the rows that reference it.
    std::vector<Table> tables;
    // Run on the synced copy after it got `rows`.
    Strings drift;
    std::int64_t inserts;
    std::int64_t updates;
    std::int64_t deletes;
};

const Shape SHAPES[] = {
    {"NullableInvisible",
     {"CREATE TABLE inv (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, secret VARCHAR(40) INVISIBLE DEFAULT "
      "'dflt')"},
     {"INSERT INTO inv (id, name, secret) VALUES (1, 'a', 's1'), (2, 'b', NULL), (3, 'c', 'it''s a \\\\ slash')"},
     {{"inv", "id, name, secret", "id, name, secret"}},
     // Row 2 arrives as NULL, not as the column's default.
     {"UPDATE inv SET secret = 'other' WHERE id = 1", "UPDATE inv SET secret = 'dflt' WHERE id = 3",
      "DELETE FROM inv WHERE id = 2"},
     1,
     2,
     0},
    {"NotNullInvisibleWithDefault",
     {"CREATE TABLE coded (id INT PRIMARY KEY, name VARCHAR(40), code VARCHAR(20) NOT NULL INVISIBLE DEFAULT 'x')"},
     {"INSERT INTO coded (id, name, code) VALUES (1, 'a', 'c1'), (2, NULL, 'q''\\\\'), (3, 'c', 'x')"},
     {{"coded", "id, name, code", "id, name, code"}},
     {"UPDATE coded SET code = 'x' WHERE id = 1", "DELETE FROM coded WHERE id = 2"},
     1,
     1,
     0},
    {"InvisibleAutoIncrementKey",
     {"CREATE TABLE parent (id INT INVISIBLE AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40) NOT NULL)",
      "CREATE TABLE child (cid INT PRIMARY KEY, parent_id INT NOT NULL, FOREIGN KEY (parent_id) REFERENCES parent "
      "(id))"},
     {"INSERT INTO parent (id, name) VALUES (5, 'five'), (7, 'seven'), (9, 'nine')",
      "INSERT INTO child VALUES (1, 9), (2, 5), (3, 9)"},
     {{"parent", "id, name", "id, name"}, {"child", "cid, parent_id", "cid, parent_id"}},
     // Rows that differ only in the key are other rows; numbered by
     // AUTO_INCREMENT they would come back as 11 and 12.
     {"DELETE FROM child", "UPDATE parent SET id = 10 WHERE id = 9", "DELETE FROM parent WHERE id = 5"},
     2,
     0,
     1},
    // MariaDB adds the ROW END column to the key of a versioned table; the
    // key that the child's foreign key names is the declared one.
    {"SystemVersioned",
     {"CREATE TABLE sv (id INT PRIMARY KEY, v INT, tag VARCHAR(20) INVISIBLE, rs TIMESTAMP(6) GENERATED ALWAYS AS "
      "ROW START INVISIBLE, re TIMESTAMP(6) GENERATED ALWAYS AS ROW END INVISIBLE, PERIOD FOR SYSTEM_TIME (rs, re)) "
      "WITH SYSTEM VERSIONING",
      "CREATE TABLE sv_child (cid INT PRIMARY KEY, sv_id INT NOT NULL, FOREIGN KEY (sv_id) REFERENCES sv (id))"},
     {"INSERT INTO sv (id, v, tag) VALUES (1, 10, 't1'), (2, 20, NULL), (3, 30, 't3')",
      // An earlier version of row 3, which only its history holds.
      "UPDATE sv SET tag = 't3 now' WHERE id = 3", "INSERT INTO sv_child VALUES (1, 3), (2, 1), (3, 3)"},
     {{"sv", "id, v, tag, rs, re", "id, v, tag"}, {"sv_child", "cid, sv_id", "cid, sv_id"}},
     {"UPDATE sv SET tag = 'other' WHERE id = 1", "DELETE FROM sv WHERE id = 2"},
     1,
     1,
     0},
};

struct Case {
    MariaDbServer server;
    Shape shape;
};

std::vector<Case> every_case() {
    std::vector<Case> cases;
    for (const auto& server : MARIADB_SERVERS)
        for (const auto& shape : SHAPES)
            cases.push_back({server, shape});
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.server.name << ", " << c.shape.name;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.server.name) + "_" + info.param.shape.name;
}

std::string joined(const Strings& statements) {
    std::string text;
    for (const auto& statement : statements)
        text += statement + ";\n";
    return text;
}

class InvisibleColumns : public DataToolTest, public ::testing::WithParamInterface<Case> {
protected:
    const char* port_key() const { return GetParam().server.port_key; }
    const Shape& shape() const { return GetParam().shape; }
    const Table& first() const { return shape().tables.front(); }

    enum class Rows { None, Filled };

    // A new database on the case's server under `id` with the shape's
    // tables, and with its rows when `rows` is Filled; empty when the server
    // is missing.
    std::string database(const std::string& id, Rows rows) {
        auto database = open_mariadb(id, port_key());
        if (database.empty()) return database;
        build(database, shape().schema);
        if (rows == Rows::Filled) build(database, shape().rows);
        return database;
    }

    // Runs `statements` in `database` with the mariadb client.
    void build(const std::string& database, const Strings& statements) const {
        const auto ran = mariadb_client(port_key(), "USE " + db::quote_ident(database) + ";\n" + joined(statements));
        ASSERT_EQ(ran.status, 0) << ran.out;
    }

    // Each line the mariadb client prints of `columns` of `table` in
    // `database`, in the order of the first, values as they are (UTC for
    // times, as the program's sessions read them).
    Strings client_rows(const std::string& database, const std::string& table, const std::string& columns) const {
        return client_select("SELECT " + columns + " FROM " +
                             db::qualified_name(model::Engine::MariaDb, database, table) + " ORDER BY 1");
    }

    // Each foreign-key column of `table` in `database` with the table and
    // column it references, as the mariadb client prints them.
    Strings client_foreign_keys(const std::string& database, const std::string& table) const {
        const auto quoting = db::Quoting::default_mode(model::Engine::MariaDb);
        return client_select("SELECT COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM "
                             "information_schema.KEY_COLUMN_USAGE WHERE REFERENCED_TABLE_NAME IS NOT NULL AND "
                             "TABLE_SCHEMA = " +
                             db::sql_literal(quoting, database) +
                             " AND TABLE_NAME = " + db::sql_literal(quoting, table) + " ORDER BY 1");
    }

    // Each line the mariadb client prints of `select`'s rows.
    Strings client_select(const std::string& select) const {
        zc_test::ScopedEnv password;
        password.set("MYSQL_PWD", zc_test::env("ZC_MARIADB_PASSWORD"));
        const auto sql = "SET time_zone = '+00:00'; " + select;
        const auto ran =
            zc_test::shell("mariadb --skip-ssl --default-character-set=utf8mb4 --batch --raw "
                           "--skip-column-names -h127.0.0.1 -P" +
                           zc_test::env(port_key()).value_or("") + " -u" +
                           zc_test::env("ZC_MARIADB_USER").value_or("") + " -e " + zc_test::shell_quote(sql) + " 2>&1");
        EXPECT_EQ(ran.status, 0) << sql << "\n" << ran.out;
        return output_lines(ran);
    }

    // Each line the sqlite3 program prints of `columns` of `table` in the file.
    static Strings file_rows(const fs::path& file, const std::string& table, const std::string& columns) {
        return sqlite_lines(file.string(), "SELECT " + columns + " FROM " + db::quote_ident(table) + " ORDER BY 1");
    }

    DataSyncResult sync(const std::string& source, const std::string& target, bool apply) {
        auto args = zc_test::msg()
                        .arr(8)
                        .str("src")
                        .str(source)
                        .str("dst")
                        .str(target)
                        .str(first().name)
                        .boolean(true)
                        .boolean(apply)
                        .boolean(false);
        return call_as<DataSyncResult>("data_sync", args);
    }

    // A slice of every row of the first table and of the rows that
    // reference them, as `format`.
    SubsetReport slice(const std::string& source, const std::string& format) {
        return call_as<SubsetReport>("extract_subset", subset_args("src", source, first().name, "", 100, true, format));
    }

    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("invisible-downloads"))};
};

TEST_P(InvisibleColumns, DataSyncComparesAndWritesEveryColumn) {
    ZC_REQUIRE_DB(source, database("src", Rows::Filled));
    ZC_REQUIRE_DB(target, database("dst", Rows::Filled));
    build(target, shape().drift);
    ASSERT_NE(client_rows(target, first().name, first().written), client_rows(source, first().name, first().written));

    const auto applied = sync(source, target, true);
    EXPECT_EQ(applied.errors, Strings{});
    EXPECT_EQ(applied.inserts, shape().inserts);
    EXPECT_EQ(applied.updates, shape().updates);
    EXPECT_EQ(applied.deletes, shape().deletes);
    EXPECT_EQ(client_rows(target, first().name, first().written), client_rows(source, first().name, first().written));
    EXPECT_EQ(sync(source, target, false).statements, Strings{"-- data is already in sync"});
}

TEST_P(InvisibleColumns, SliceScriptLoadsEveryValueWithForeignKeysChecked) {
    ZC_REQUIRE_DB(source, database("src", Rows::Filled));
    ZC_REQUIRE_DB(copy, database("copy", Rows::None));

    const auto report = slice(source, "Sql");
    ASSERT_EQ(report.tables.size(), shape().tables.size());
    // Without the switch that turns the checks off, every child row must
    // find the parent it names.
    auto script = read_file(report.path);
    const std::string off = "SET FOREIGN_KEY_CHECKS = 0;\n";
    ASSERT_NE(script.find(off), std::string::npos);
    script.erase(script.find(off), off.size());
    const auto path = m_downloads.downloads() / "checked.sql";
    std::ofstream(path) << script;
    const auto loaded = mariadb_load(port_key(), copy, path);
    ASSERT_EQ(loaded.status, 0) << loaded.out << "\n" << script;

    for (const auto& table : shape().tables) {
        SCOPED_TRACE(table.name);
        EXPECT_EQ(client_rows(copy, table.name, table.written), client_rows(source, table.name, table.written));
    }
}

TEST_P(InvisibleColumns, SliceFileHoldsEveryValueAsAnOrdinaryColumn) {
    ZC_REQUIRE_DB(source, database("src", Rows::Filled));

    const auto report = slice(source, "Sqlite");
    ASSERT_EQ(report.tables.size(), shape().tables.size());
    for (const auto& table : shape().tables) {
        SCOPED_TRACE(table.name);
        EXPECT_EQ(file_rows(report.path, table.name, table.every), client_rows(source, table.name, table.every));
    }
    const auto checked =
        zc_test::shell("sqlite3 -batch " + zc_test::shell_quote(report.path) + " 'PRAGMA foreign_key_check' 2>&1");
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "");
    // Each foreign key among the tables holds in the file as well.
    for (const auto& table : shape().tables) {
        SCOPED_TRACE(table.name);
        EXPECT_EQ(sqlite_lines(report.path,
                               "SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(" +
                                   db::sql_literal(db::Quoting::default_mode(model::Engine::Sqlite), table.name) +
                                   ") ORDER BY 1"),
                  client_foreign_keys(source, table.name));
    }
}

// A CSV import maps its header to every column of the table, so a CSV of
// the written columns, as the mariadb client prints them, loads them all.
TEST_P(InvisibleColumns, CsvImportWritesTheColumnsItsHeaderNames) {
    ZC_REQUIRE_DB(source, database("src", Rows::Filled));
    ZC_REQUIRE_DB(copy, database("copy", Rows::None));

    std::string csv = first().written;
    for (auto at = csv.find(", "); at != std::string::npos; at = csv.find(", ", at))
        csv.erase(at + 1, 1);
    csv += "\n";
    const auto printed = client_rows(source, first().name, first().written);
    for (const auto& line : printed) {
        std::istringstream cells(line);
        std::string row;
        for (std::string cell; std::getline(cells, cell, '\t');)
            row += (row.empty() ? "" : ",") + (cell == "NULL" ? std::string() : csv_field(cell));
        csv += row + "\n";
    }
    const auto imported = call_as<tools::import::ImportResult>(
        "import_csv",
        zc_test::msg().arr(6).str("copy").str(copy).str(first().name).str(csv).boolean(true).boolean(false));
    EXPECT_EQ(imported.ignored_columns, Strings{});
    EXPECT_EQ(client_rows(copy, first().name, first().written), printed);
}

// Test data names every column the table's server takes a value for, so
// each generated row has a value in each of them.
TEST_P(InvisibleColumns, TestDataFillsEveryWrittenColumn) {
    ZC_REQUIRE_DB(source, database("src", Rows::Filled));
    std::string counts = first().written;
    for (auto at = counts.find(", "); at != std::string::npos; at = counts.find(", ", at + 2))
        counts.replace(at, 2, "), COUNT(");
    counts = "COUNT(" + counts + ")";
    const auto before = client_rows(source, first().name, counts).at(0);
    EXPECT_EQ(call_as<std::uint64_t>(
                  "generate_data",
                  zc_test::msg().arr(5).str("src").str(source).str(first().name).uint(std::uint32_t{3}).boolean(false)),
              3u);
    std::string grown;
    std::istringstream cells(before);
    for (std::string cell; std::getline(cells, cell, '\t');)
        grown += (grown.empty() ? "" : "\t") + std::to_string(std::stoi(cell) + 3);
    EXPECT_EQ(client_rows(source, first().name, counts), Strings{grown});
}

INSTANTIATE_TEST_SUITE_P(Shapes, InvisibleColumns, ::testing::ValuesIn(every_case()), case_name);

} // namespace
} // namespace zeradeza_client::commands
