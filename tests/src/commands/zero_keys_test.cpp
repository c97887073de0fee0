// A MariaDB row whose AUTO_INCREMENT key holds 0 keeps that key through
// every tool that writes rows, where a session without NO_AUTO_VALUE_ON_ZERO
// in its sql_mode gives it the column's next number and the rows that
// reference it lose it: transfer into a table it creates (an INVISIBLE key
// keeps its AUTO_INCREMENT there) and into one that exists, data sync, the
// slice's SQL script loaded by the mariadb client, and CSV import; test data
// counts its keys on through 0. The pooled session a tool wrote through goes
// back with the sql_mode it had, and the script gives the loading session its
// own back. On a server that reads backslashes in strings and on one whose
// sql_mode holds NO_BACKSLASH_ESCAPES; into SQLite, which keeps 0 in an
// INTEGER PRIMARY KEY, too.
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace zeradeza_client::commands {
namespace {

using model::Engine;
using tools::subset::SubsetReport;
using tools::sync::DataSyncResult;
using tools::transfer::TableResult;
using tools::transfer::TransferReport;
using Strings = std::vector<std::string>;

// The parent's key, as SELECT * shows it or not.
struct ZeroKeyShape {
    const char* name;
    const char* parent;
    // Whether a copy of the table that a transfer creates numbers its key:
    // it keeps AUTO_INCREMENT only on an INVISIBLE key, which an INSERT that
    // leaves it out must fill.
    bool created_numbered;
};

const ZeroKeyShape ZERO_KEY_SHAPES[] = {
    {"VisibleKey", "CREATE TABLE parent (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) NOT NULL)", false},
    {"InvisibleKey", "CREATE TABLE parent (id INT INVISIBLE AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) NOT NULL)",
     true},
};

constexpr const char* ZERO_KEY_CHILD = "CREATE TABLE child (id INT PRIMARY KEY, parent_id INT NOT NULL, FOREIGN KEY "
                                       "(parent_id) REFERENCES parent (id))";

// The rows, as only a session that keeps 0 as a key writes them.
const Strings ZERO_KEY_ROWS = {
    "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')",
    "INSERT INTO parent (id, name) VALUES (0, 'zero'), (1, 'one'), (5, 'five')",
    "INSERT INTO child (id, parent_id) VALUES (1, 0), (2, 5), (3, 0)",
};

// The tables by the columns that are compared, parents first.
struct ZeroKeyTable {
    const char* name;
    const char* columns;
};

const ZeroKeyTable ZERO_KEY_TABLES[] = {{"parent", "id, name"}, {"child", "id, parent_id"}};

enum class ZeroKeyWriter : std::uint8_t { TransferCreating, TransferIntoExisting, DataSync, SliceScript, CsvImport };

struct ZeroKeyCase {
    MariaDbServer server;
    ZeroKeyShape shape;
    ZeroKeyWriter writer;
    const char* writer_name;
};

std::vector<ZeroKeyCase> zero_key_cases() {
    const std::pair<ZeroKeyWriter, const char*> writers[] = {
        {ZeroKeyWriter::TransferCreating, "TransferCreating"},
        {ZeroKeyWriter::TransferIntoExisting, "TransferIntoExisting"},
        {ZeroKeyWriter::DataSync, "DataSync"},
        {ZeroKeyWriter::SliceScript, "SliceScript"},
        {ZeroKeyWriter::CsvImport, "CsvImport"},
    };
    std::vector<ZeroKeyCase> cases;
    for (const auto& server : MARIADB_SERVERS)
        for (const auto& shape : ZERO_KEY_SHAPES)
            for (const auto& [writer, name] : writers)
                cases.push_back({server, shape, writer, name});
    return cases;
}

void PrintTo(const ZeroKeyCase& c, std::ostream* out) {
    *out << c.server.name << ", " << c.shape.name << ", " << c.writer_name;
}

class ZeroKeyTest : public DataToolTest {
protected:
    // The pooled session that serves connection `id` next, by its id, and
    // its sql_mode.
    model::Row pooled_mode(const std::string& id) {
        auto rows = fetch(id, "SELECT CONNECTION_ID(), @@SESSION.sql_mode").rows;
        return rows.empty() ? model::Row{} : rows.front();
    }
};

class ZeroKeys : public ZeroKeyTest, public ::testing::WithParamInterface<ZeroKeyCase> {
protected:
    const char* port_key() const { return GetParam().server.port_key; }

    // A new database under `id` on the case's server with the two tables,
    // holding their rows when `filled`; empty when the server is missing.
    std::string database(const std::string& id, bool filled) {
        auto database = open_mariadb(id, port_key());
        if (database.empty()) return database;
        Strings statements = {"USE " + db::quote_ident(database), GetParam().shape.parent, ZERO_KEY_CHILD};
        if (filled) statements.insert(statements.end(), ZERO_KEY_ROWS.begin(), ZERO_KEY_ROWS.end());
        run_client(statements);
        return database;
    }

    void run_client(const Strings& statements) const {
        std::string script;
        for (const auto& statement : statements)
            script += statement + ";\n";
        const auto ran = mariadb_client(port_key(), script);
        ASSERT_EQ(ran.status, 0) << ran.out;
    }

    // What the mariadb client prints of `columns` of `table`, by key.
    Strings client_rows(const std::string& database, const ZeroKeyTable& table) const {
        return mariadb_lines(port_key(), std::string("SELECT ") + table.columns + " FROM " +
                                             db::qualified_name(Engine::MariaDb, database, table.name) +
                                             " ORDER BY id");
    }

    // Each child with the name of the parent it references.
    Strings children(const std::string& database) const {
        return mariadb_lines(port_key(), "SELECT c.id, p.name FROM " +
                                             db::qualified_name(Engine::MariaDb, database, "child") + " c JOIN " +
                                             db::qualified_name(Engine::MariaDb, database, "parent") +
                                             " p ON p.id = c.parent_id ORDER BY c.id");
    }

    // Writes the source's rows into the target, whose connection is "dst",
    // as the case's writer does.
    void write(const std::string& source, const std::string& target) {
        switch (GetParam().writer) {
        case ZeroKeyWriter::TransferCreating:
        case ZeroKeyWriter::TransferIntoExisting: {
            const bool create = GetParam().writer == ZeroKeyWriter::TransferCreating;
            auto report =
                call_as<TransferReport>("transfer_data", transfer_args("src", source, "dst", target, {}, create));
            // In the order copied, which only the target's foreign keys decide.
            std::sort(report.tables.begin(), report.tables.end(),
                      [](const TableResult& a, const TableResult& b) { return a.table < b.table; });
            EXPECT_EQ(report.tables, (std::vector<TableResult>{
                                         {.table = "child", .rows = 3, .created = create, .error = {}},
                                         {.table = "parent", .rows = 3, .created = create, .error = {}},
                                     }));
            return;
        }
        case ZeroKeyWriter::DataSync:
            for (const auto& table : ZERO_KEY_TABLES) {
                SCOPED_TRACE(table.name);
                const auto synced =
                    call_as<DataSyncResult>("data_sync", data_sync_args("src", source, "dst", target, table.name));
                EXPECT_EQ(synced.errors, Strings{});
                EXPECT_EQ(synced.inserts, 3);
            }
            return;
        case ZeroKeyWriter::SliceScript: {
            const auto report =
                call_as<SubsetReport>("extract_subset", subset_args("src", source, "parent", "", 100, true, "Sql"));
            // The loading session's mode once the script has run.
            const auto path = m_downloads.downloads() / "then-mode.sql";
            std::ofstream(path) << read_file(report.path) << "SELECT @@SESSION.sql_mode AS mode_after;\n";
            const auto loaded = mariadb_load(port_key(), target, path);
            ASSERT_EQ(loaded.status, 0) << loaded.out;
            EXPECT_EQ(output_lines(loaded),
                      (Strings{"mode_after", mariadb_lines(port_key(), "SELECT @@SESSION.sql_mode").at(0)}));
            return;
        }
        case ZeroKeyWriter::CsvImport:
            for (const auto& table : ZERO_KEY_TABLES) {
                SCOPED_TRACE(table.name);
                // Two columns, whose values hold no comma: "a, b" heads
                // the CSV as "a,b", and each row's tab becomes a comma.
                std::string csv = table.columns;
                csv.erase(csv.find(' '), 1);
                csv += "\n";
                for (auto line : client_rows(source, table))
                    csv += line.replace(line.find('\t'), 1, ",") + "\n";
                const auto imported = call_as<tools::import::ImportResult>(
                    "import_csv",
                    zc_test::msg().arr(6).str("dst").str(target).str(table.name).str(csv).boolean(true).boolean(false));
                EXPECT_EQ(imported.inserted, 3u);
            }
            return;
        }
    }

    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("zero-keys-downloads"))};
};

std::string zero_key_case_name(const ::testing::TestParamInfo<ZeroKeyCase>& info) {
    return std::string(info.param.server.name) + "_" + info.param.shape.name + "_" + info.param.writer_name;
}

TEST_P(ZeroKeys, TheRowKeepsItsKeyAndItsChildren) {
    ZC_REQUIRE_DB(source, database("src", true));
    ZC_REQUIRE_DB(target, GetParam().writer == ZeroKeyWriter::TransferCreating ? open_mariadb("dst", port_key())
                                                                               : database("dst", false));
    // The one session of the target's pool, which every write of the tool
    // goes through, and the mode it has before.
    ASSERT_EQ(pool_counts(conn("dst")), PoolCounts(1, 1));
    const auto before = pooled_mode("dst");
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[1].value_or("").find("NO_AUTO_VALUE_ON_ZERO"), std::string::npos);

    write(source, target);

    for (const auto& table : ZERO_KEY_TABLES) {
        SCOPED_TRACE(table.name);
        EXPECT_EQ(client_rows(target, table), client_rows(source, table));
    }
    EXPECT_EQ(children(target), (Strings{"1\tzero", "2\tfive", "3\tzero"}));
    // A row written later without a key still takes the next number.
    if (GetParam().writer != ZeroKeyWriter::TransferCreating || GetParam().shape.created_numbered) {
        const auto parent = db::qualified_name(Engine::MariaDb, target, "parent");
        run_client({"INSERT INTO " + parent + " (name) VALUES ('next')"});
        EXPECT_EQ(mariadb_lines(port_key(), "SELECT id FROM " + parent + " WHERE name = 'next'"), Strings{"6"});
    }
    // The session went back to its pool as it was.
    EXPECT_EQ(pool_counts(conn("dst")), PoolCounts(1, 1));
    EXPECT_EQ(pooled_mode("dst"), before);
}

INSTANTIATE_TEST_SUITE_P(Writers, ZeroKeys, ::testing::ValuesIn(zero_key_cases()), zero_key_case_name);

// Test data numbers its rows on from the largest key: from a key below 0,
// through 0 itself.
class ZeroKeysTestData : public ZeroKeyTest, public ::testing::WithParamInterface<MariaDbServer> {};

TEST_P(ZeroKeysTestData, GeneratedKeysCountOnThroughZero) {
    ZC_REQUIRE_DB(database, open_mariadb("gen", GetParam().port_key));
    const auto table = db::qualified_name(Engine::MariaDb, database, "counted");
    execute("gen", {"CREATE TABLE " + table + " (id INT AUTO_INCREMENT PRIMARY KEY, label VARCHAR(20))",
                    "INSERT INTO " + table + " VALUES (-2, 'first')"});
    ASSERT_EQ(pool_counts(conn("gen")), PoolCounts(1, 1));
    const auto before = pooled_mode("gen");

    EXPECT_EQ(call_as<std::uint64_t>(
                  "generate_data",
                  zc_test::msg().arr(5).str("gen").str(database).str("counted").uint(std::uint32_t{3}).boolean(false)),
              3u);
    EXPECT_EQ(mariadb_lines(GetParam().port_key, "SELECT id FROM " + table + " ORDER BY id"),
              (Strings{"-2", "-1", "0", "1"}));
    EXPECT_EQ(pool_counts(conn("gen")), PoolCounts(1, 1));
    EXPECT_EQ(pooled_mode("gen"), before);
}

INSTANTIATE_TEST_SUITE_P(Servers, ZeroKeysTestData, ::testing::ValuesIn(MARIADB_SERVERS),
                         [](const auto& info) { return std::string(info.param.name); });

// SQLite takes 0 as a key like any other value: a transfer into a table it
// creates, and into one whose key is an INTEGER PRIMARY KEY, keeps it.
class ZeroKeysIntoSqlite : public ZeroKeyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ZeroKeysIntoSqlite, TransferKeepsTheKey) {
    const bool create = GetParam();
    ZC_REQUIRE_DB(source, open_mariadb("src"));
    std::string script =
        "USE " + db::quote_ident(source) + ";\n" + ZERO_KEY_SHAPES[0].parent + ";\n" + ZERO_KEY_CHILD + ";\n";
    for (const auto& statement : ZERO_KEY_ROWS)
        script += statement + ";\n";
    const auto built = mariadb_client("ZC_MARIADB_PORT", script);
    ASSERT_EQ(built.status, 0) << built.out;
    const Strings existing = {"CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT NOT NULL)",
                              "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL REFERENCES "
                              "parent (id))"};
    ASSERT_TRUE(open_sqlite("dst", {}, create ? Strings{} : existing));

    const auto report =
        call_as<TransferReport>("transfer_data", transfer_args("src", source, "dst", "main", {}, create));
    EXPECT_EQ(report.total_rows, 6u);
    for (const auto& table : ZERO_KEY_TABLES) {
        SCOPED_TRACE(table.name);
        const auto select = std::string("SELECT ") + table.columns + " FROM ";
        EXPECT_EQ(sqlite_lines(conn("dst").config.path, select + table.name + " ORDER BY id"),
                  mariadb_lines("ZC_MARIADB_PORT",
                                select + db::qualified_name(Engine::MariaDb, source, table.name) + " ORDER BY id"));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ZeroKeysIntoSqlite, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Created" : "Existing"); });

} // namespace
} // namespace zeradeza_client::commands
