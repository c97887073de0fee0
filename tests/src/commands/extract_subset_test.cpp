// extract_subset against real MariaDB and SQLite databases with parents,
// children, self-references, a cycle and a keyless table: the rows gathered
// and their reasons, the writing order, the script loaded into an empty copy
// of the schema by the real mariadb client with foreign-key checks on, the
// SQLite file read back by the sqlite3 program with its keys, generated
// columns left to the database a script loads into, the refusals, the row
// cap, and a failed file that is removed again.
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "db/connection/held_connection.hpp"
#include "mariadb_client.hpp"
#include "tools/subset/extract_subset.hpp"
#include "zc_test/scoped_env.hpp"
#include "zc_test/shell.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using tools::subset::SubsetReport;
using tools::subset::SubsetTable;
using Strings = std::vector<std::string>;

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shop: customers referring customers, orders of customers, order lines
// (keyed by order and line) pointing at products through a unique sku, a
// keyless audit of orders, two teams that point at each other, and a view.
const Strings SHOP_SCHEMA = {
    "CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, referrer_id INT NULL, "
    "FOREIGN KEY (referrer_id) REFERENCES customers (id))",
    "CREATE TABLE products (id INT PRIMARY KEY, sku VARCHAR(20) NOT NULL UNIQUE, kind ENUM('a','b') NULL, "
    "flags BIT(8) NULL)",
    "CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, note TEXT NULL, price DECIMAL(10,2) NULL, "
    "FOREIGN KEY (customer_id) REFERENCES customers (id))",
    "CREATE TABLE order_items (order_id INT NOT NULL, line INT NOT NULL, product_sku VARCHAR(20) NOT NULL, qty INT, "
    "PRIMARY KEY (order_id, line), FOREIGN KEY (order_id) REFERENCES orders (id), "
    "FOREIGN KEY (product_sku) REFERENCES products (sku))",
    "CREATE TABLE audit (order_id INT NULL, what VARCHAR(20) NULL, FOREIGN KEY (order_id) REFERENCES orders (id))",
    "CREATE TABLE team_a (id INT PRIMARY KEY, b_id INT NULL)",
    "CREATE TABLE team_b (id INT PRIMARY KEY, a_id INT NULL, FOREIGN KEY (a_id) REFERENCES team_a (id))",
    "ALTER TABLE team_a ADD FOREIGN KEY (b_id) REFERENCES team_b (id)",
    "CREATE VIEW big_orders AS SELECT * FROM orders WHERE price > 100",
};

const Strings SHOP_ROWS = {
    "INSERT INTO customers VALUES (1, 'Ann', NULL), (2, 'Bob', 1), (3, 'Cy', 2), (4, 'Dee', NULL)",
    "INSERT INTO products VALUES (1, 'P-1', 'a', 5), (2, 'P-2', NULL, b'11111111'), (3, 'P-3', 'b', NULL)",
    "INSERT INTO orders VALUES (10, 3, 'it''s a \\\\ back\\\\slash', 12.50), (11, 3, NULL, 200.00), "
    "(12, 4, '', 1.00)",
    "INSERT INTO order_items VALUES (10, 1, 'P-1', 2), (10, 2, 'P-2', NULL), (11, 1, 'P-1', 5), (12, 1, 'P-3', 1)",
    "INSERT INTO audit VALUES (10, 'made'), (10, 'made'), (11, 'paid'), (NULL, 'lost')",
    "SET FOREIGN_KEY_CHECKS = 0",
    "INSERT INTO team_a VALUES (1, 1), (2, NULL)",
    "INSERT INTO team_b VALUES (1, 1)",
    "SET FOREIGN_KEY_CHECKS = 1",
};

class ExtractSubset : public DataToolTest {
protected:
    ExtractSubset() {
        fs::create_directories(m_root / "home" / "Downloads");
        fs::create_directories(m_root / "config");
        std::ofstream(m_root / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
        m_env.set("HOME", (m_root / "home").string()).set("XDG_CONFIG_HOME", (m_root / "config").string());
    }

    fs::path downloads() const { return m_root / "home" / "Downloads"; }

    std::size_t files_in_downloads() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator{}));
    }

    // Runs the statements on connection `id` within `database` (one session,
    // so USE holds for the statements after it).
    void build(const std::string& id, const std::string& database, const Strings& statements) {
        const auto failure = run(run_in_database(conn(id), database, statements));
        ASSERT_EQ(failure, "");
    }

    static asio::awaitable<std::string> run_in_database(db::OpenConn conn, std::string database, Strings statements) {
        auto holding = db::Broker::hold(std::move(conn));
        auto held = co_await std::move(holding);
        if (!held) co_return held.error();
        auto using_database = held->use_database(database);
        auto used = co_await std::move(using_database);
        if (!used) co_return used.error();
        for (auto& sql : statements) {
            auto executing = held->execute(sql);
            auto done = co_await std::move(executing);
            if (!done) co_return sql + ": " + done.error();
        }
        co_return std::string();
    }

    // The mariadb client's options for the test server on ZC_MARIADB_PORT.
    static std::string client(const std::string& database) {
        return "mariadb --skip-ssl -h" + zc_test::env("ZC_MARIADB_HOST").value_or("127.0.0.1") + " -P" +
               zc_test::env("ZC_MARIADB_PORT").value_or("3306") + " -u" + zc_test::env("ZC_MARIADB_USER").value_or("") +
               " " + zc_test::shell_quote(database);
    }

    // Loads `script` into `database` with the mariadb client.
    zc_test::ShellRun load(const std::string& database, const std::string& script) {
        zc_test::ScopedEnv password;
        password.set("MYSQL_PWD", zc_test::env("ZC_MARIADB_PASSWORD"));
        const auto path = m_root / ("load-" + std::to_string(++m_loads) + ".sql");
        std::ofstream(path) << script;
        return zc_test::shell(client(database) + " < " + zc_test::shell_quote(path.string()) + " 2>&1");
    }

    static zc_test::ShellRun sqlite3(const fs::path& file, const std::string& sql) {
        return zc_test::shell("sqlite3 -batch " + zc_test::shell_quote(file.string()) + " " +
                              zc_test::shell_quote(sql) + " 2>&1");
    }

    fs::path m_root =
        zc_test::scratch_dir(unique("subset-") + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    zc_test::ScopedEnv m_env;
    int m_loads = 0;
};

std::vector<SubsetTable> tables_of(const SubsetReport& report) {
    return report.tables;
}

} // namespace
} // namespace zeradeza_client::commands

namespace zeradeza_client::tools::subset {
// Readable failures for the report's tables.
void PrintTo(const SubsetTable& table, std::ostream* out) {
    *out << "{" << table.table << ", " << table.rows << ", " << table.reason << "}";
}
} // namespace zeradeza_client::tools::subset

namespace zeradeza_client::commands {
namespace {

TEST_F(ExtractSubset, ParentsOnlyWithoutChildren) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    build("src", source_db, SHOP_SCHEMA);
    build("src", source_db, SHOP_ROWS);

    auto report =
        call_as<SubsetReport>("extract_subset", subset_args("src", source_db, "orders", "id=10", 5, false, "Sql"));
    // Order 10, its customer Cy and the chain of referrers Bob and Ann; no
    // lines, no audit, no products.
    EXPECT_EQ(tables_of(report), (std::vector<SubsetTable>{{"customers", 3, "referenced"}, {"orders", 1, "start"}}));
    EXPECT_EQ(report.total_rows, 4u);
    EXPECT_EQ(report.format, tools::subset::SubsetFormat::Sql);
    const fs::path path = report.path;
    EXPECT_EQ(path.parent_path(), downloads());
    EXPECT_TRUE(path.filename().string().starts_with(source_db + "-orders-slice-")) << path;
    EXPECT_EQ(path.extension(), ".sql");

    const auto script = read_file(path);
    // The header carries the filter as typed; the start query used the
    // printed condition.
    EXPECT_TRUE(script.starts_with("-- A slice of `" + source_db + "`, starting from `orders` WHERE id=10.\n"))
        << script;
    // Referrers before the customers they referred.
    const auto ann = script.find("('1', 'Ann', NULL)");
    const auto bob = script.find("('2', 'Bob', '1')");
    const auto cy = script.find("('3', 'Cy', '2')");
    ASSERT_NE(cy, std::string::npos) << script;
    EXPECT_LT(ann, bob);
    EXPECT_LT(bob, cy);
    EXPECT_NE(script.find("('10', '3', 'it''s a \\\\ back\\\\slash', '12.50')"), std::string::npos) << script;
    EXPECT_TRUE(script.ends_with(";\n\nSET FOREIGN_KEY_CHECKS = 1;\n" +
                                 std::string(db::loading_session_closing(model::Engine::MariaDb))))
        << script;
}

// The filter is the user's SQL, and may take a lock or set a variable on
// the session that runs it; the session goes back reset, so the lock is
// free once the slice is written, and no later tool holds it.
TEST_F(ExtractSubset, WhatTheFilterTakesOnItsSessionIsGivenBack) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    build("src", source_db, SHOP_SCHEMA);
    build("src", source_db, SHOP_ROWS);
    const std::string lock = "zc_slice_filter_" + source_db;
    auto report = call_as<SubsetReport>(
        "extract_subset",
        subset_args("src", source_db, "orders", "id = 10 AND GET_LOCK('" + lock + "', 0) = 1", 5, false, "Sql"));
    EXPECT_EQ(report.total_rows, 4u);
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "SELECT IS_FREE_LOCK('" + lock + "')"), std::vector<std::string>{"1"});
}

TEST_F(ExtractSubset, ScriptWithChildrenLoadsIntoAnEmptyCopyWithChecksOn) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    ZC_REQUIRE_DB(copy_db, open_mariadb("copy"));
    build("src", source_db, SHOP_SCHEMA);
    build("src", source_db, SHOP_ROWS);
    build("copy", copy_db, SHOP_SCHEMA);

    auto report = call_as<SubsetReport>("extract_subset",
                                        subset_args("src", source_db, "orders", "WHERE id = 10;", 100, true, "Sql"));
    EXPECT_EQ(tables_of(report), (std::vector<SubsetTable>{{"customers", 3, "referenced"},
                                                           {"products", 2, "referenced"},
                                                           {"orders", 1, "start"},
                                                           {"audit", 2, "referencing"},
                                                           {"order_items", 2, "referencing"}}));
    EXPECT_EQ(report.total_rows, 10u);

    // Take out the switch that turns the checks off: the rows must still
    // load, tables parents first and customers referrers first.
    auto script = read_file(report.path);
    const std::string off = "SET FOREIGN_KEY_CHECKS = 0;\n";
    ASSERT_NE(script.find(off), std::string::npos);
    script.erase(script.find(off), off.size());
    const auto loaded = load(copy_db, script);
    ASSERT_EQ(loaded.status, 0) << loaded.out;

    const auto c = db::quote_ident(copy_db) + ".";
    const auto s = db::quote_ident(source_db) + ".";
    EXPECT_EQ(fetch("copy", "SELECT * FROM " + c + "orders").rows,
              fetch("src", "SELECT * FROM " + s + "orders WHERE id = 10").rows);
    EXPECT_EQ(fetch("copy", "SELECT * FROM " + c + "customers ORDER BY id").rows,
              fetch("src", "SELECT * FROM " + s + "customers WHERE id IN (1, 2, 3) ORDER BY id").rows);
    EXPECT_EQ(fetch("copy", "SELECT * FROM " + c + "order_items ORDER BY line").rows,
              fetch("src", "SELECT * FROM " + s + "order_items WHERE order_id = 10 ORDER BY line").rows);
    EXPECT_EQ(fetch("copy", "SELECT * FROM " + c + "products ORDER BY id").rows,
              (std::vector<model::Row>{{"1", "P-1", "a", "5"}, {"2", "P-2", std::nullopt, "255"}}));
    EXPECT_EQ(scalar("copy", "SELECT CONCAT(COUNT(*), ':', MIN(what), ':', MAX(what)) FROM " + c + "audit"),
              "2:made:made");
}

TEST_F(ExtractSubset, CycleEndsAndKeepsEachRowOnce) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    build("src", source_db, SHOP_SCHEMA);
    build("src", source_db, SHOP_ROWS);
    auto report = call_as<SubsetReport>("extract_subset", subset_args("src", source_db, "team_a", "", 10, true, "Sql"));
    // Both rows of team_a start; team_b's one row is both parent and child,
    // and entered as a parent. The cycle is placed by name.
    EXPECT_EQ(tables_of(report), (std::vector<SubsetTable>{{"team_a", 2, "start"}, {"team_b", 1, "referenced"}}));
}

TEST_F(ExtractSubset, SqliteFileFromMariaDbOpensWithItsKeys) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    build("src", source_db, SHOP_SCHEMA);
    build("src", source_db, SHOP_ROWS);
    auto report = call_as<SubsetReport>("extract_subset",
                                        subset_args("src", source_db, "customers", "id = 3", 1, true, "Sqlite"));
    // Cy's orders, their lines and audit, the products of the lines, and
    // the customers Cy was referred by; Cy referred nobody.
    EXPECT_EQ(tables_of(report), (std::vector<SubsetTable>{{"customers", 3, "start"},
                                                           {"products", 2, "referenced"},
                                                           {"orders", 2, "referencing"},
                                                           {"audit", 3, "referencing"},
                                                           {"order_items", 3, "referencing"}}));
    const fs::path path = report.path;
    EXPECT_EQ(path.extension(), ".sqlite");

    auto keys = sqlite3(path, "SELECT m.name, f.\"from\", f.\"table\", f.\"to\" FROM sqlite_master m, "
                              "pragma_foreign_key_list(m.name) f ORDER BY 1, 2");
    ASSERT_EQ(keys.status, 0) << keys.out;
    EXPECT_EQ(keys.out, "audit|order_id|orders|id\n"
                        "customers|referrer_id|customers|id\n"
                        "order_items|order_id|orders|id\n"
                        "order_items|product_sku|products|sku\n"
                        "orders|customer_id|customers|id\n");
    auto checked = sqlite3(path, "PRAGMA foreign_key_check");
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "");
    // With enforcement on, the rows can still change: every foreign key's
    // parent column is a key or unique in the file.
    auto changed = sqlite3(path, "PRAGMA foreign_keys = ON; UPDATE order_items SET qty = 9; "
                                 "SELECT count(*) FROM order_items WHERE qty = 9");
    EXPECT_EQ(changed.status, 0) << changed.out;
    EXPECT_EQ(changed.out, "3\n");
    auto types = sqlite3(path, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('products') ORDER BY cid");
    EXPECT_EQ(types.out, "id|int(11)|1|1\nsku|varchar(20)|1|0\nkind|TEXT|0|0\nflags|bit(8)|0|0\n");
    auto rows = sqlite3(path, "SELECT id, quote(note), price FROM orders ORDER BY id");
    EXPECT_EQ(rows.out, "10|'it''s a \\ back\\slash'|12.50\n11|NULL|200.00\n");
    // The file's connection is gone.
    EXPECT_FALSE(run(m_shared_broker->get("__slice__:" + path.string())));
}

// Values at the edge of their types reach the file as written, read back
// by the sqlite3 program; a table of spatial values, which no slice can
// carry, stops it whole in either format.
TEST_F(ExtractSubset, SqliteFileKeepsEdgeValuesAndRefusesWhatItCannotHold) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    build("src", source_db,
          {"ALTER DATABASE CHARACTER SET utf8mb4",
           "CREATE TABLE edge (id INT PRIMARY KEY, u BIGINT UNSIGNED, d DECIMAL(38,10), dt DATETIME(6), t VARCHAR(20), "
           "e ENUM('zeta','alpha'))",
           "INSERT INTO edge VALUES (1, 18446744073709551615, -9999999999999999999999999999.9999999999, "
           "'2024-02-29 23:59:59.999999', '😀 ✓', 'alpha'), (2, NULL, 123456789.0123456789, NULL, NULL, NULL)",
           "CREATE TABLE places (id INT PRIMARY KEY, shape POINT)", "INSERT INTO places VALUES (1, POINT(1, 2))"});
    auto report =
        call_as<SubsetReport>("extract_subset", subset_args("src", source_db, "edge", "", 10, false, "Sqlite"));
    auto rows = sqlite3(report.path, "SELECT id, u, typeof(u), d, typeof(d), dt, t, e FROM edge ORDER BY id");
    EXPECT_EQ(rows.out, "1|18446744073709551615|text|-9999999999999999999999999999.9999999999|text|"
                        "2024-02-29 23:59:59.999999|😀 ✓|alpha\n"
                        "2||null|123456789.0123456789|text|||\n");
    for (const char* format : {"Sqlite", "Sql"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(call_error("extract_subset", subset_args("src", source_db, "places", "", 10, false, format)),
                  "command failed: `places` has a spatial column (`shape` point), which a slice read as text cannot "
                  "carry without corrupting it.");
    }
    EXPECT_EQ(files_in_downloads(), 1u);
}

TEST_F(ExtractSubset, SqliteSourceWithSelfReferenceAndKeylessRows) {
    ASSERT_TRUE(open_sqlite("lite", {},
                            {"CREATE TABLE staff (id INTEGER PRIMARY KEY, boss INTEGER REFERENCES staff (id), "
                             "name TEXT NOT NULL)",
                             "CREATE TABLE notes (staff_id INTEGER REFERENCES staff (id), body TEXT)",
                             "INSERT INTO staff VALUES (1, NULL, 'top'), (2, 1, 'mid'), (3, 2, 'low'), "
                             "(4, 3, 'new')",
                             "INSERT INTO notes VALUES (3, 'x'), (3, 'x'), (3, NULL), (1, 'y')"}));
    auto report =
        call_as<SubsetReport>("extract_subset", subset_args("lite", "", "staff", "name = 'low'", 0, true, "Sqlite"));
    // 'low' starts; its boss chain is referenced and 'new' references it;
    // the notes of 'low' and 'new' come as its children.
    EXPECT_EQ(tables_of(report), (std::vector<SubsetTable>{{"staff", 4, "start"}, {"notes", 3, "referencing"}}));
    EXPECT_TRUE(fs::path(report.path).filename().string().starts_with("-staff-slice-")) << report.path;
    auto rows = sqlite3(report.path, "SELECT group_concat(id) FROM (SELECT id FROM staff ORDER BY rowid)");
    EXPECT_EQ(rows.out, "1,2,3,4\n");
    auto notes = sqlite3(report.path, "SELECT staff_id, quote(body) FROM notes ORDER BY rowid");
    EXPECT_EQ(notes.out, "3|'x'\n3|'x'\n3|NULL\n");
    EXPECT_EQ(sqlite3(report.path, "PRAGMA foreign_key_check").out, "");
}

// Customers with a stored full name, orders with a virtual total and a
// stored label; an untyped column after a generated one keeps its values'
// classes. The script leaves every generated column to the database it
// loads into, which computes the same values.
const Strings SQLITE_GENERATED_SCHEMA = {
    "CREATE TABLE customers (id INTEGER PRIMARY KEY, first TEXT NOT NULL, last TEXT NOT NULL, "
    "full_name TEXT GENERATED ALWAYS AS (first || ' ' || last) STORED, vip)",
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers (id), price, "
    "total AS (price * qty) VIRTUAL, qty INT, label TEXT AS ('#' || id) STORED NOT NULL, note)",
};

const Strings SQLITE_GENERATED_ROWS = {
    "INSERT INTO customers (id, first, last, vip) VALUES (1, 'Ann', 'Lee', 1), (2, 'Bob', 'Ray', '1')",
    "INSERT INTO orders (id, customer_id, price, qty, note) VALUES (10, 1, 2.5, 4, '7'), (11, 2, '3', 2, 7), "
    "(12, 2, NULL, 1, NULL)",
};

TEST_F(ExtractSubset, SqliteScriptLoadsIntoTheSchemaAndTheTargetComputesGeneratedColumns) {
    ASSERT_TRUE(open_sqlite("lite", {}, [] {
        auto setup = SQLITE_GENERATED_SCHEMA;
        setup.insert(setup.end(), SQLITE_GENERATED_ROWS.begin(), SQLITE_GENERATED_ROWS.end());
        return setup;
    }()));
    ASSERT_TRUE(open_sqlite("copy", {}, SQLITE_GENERATED_SCHEMA));
    auto report =
        call_as<SubsetReport>("extract_subset", subset_args("lite", "", "orders", "id IN (10, 11)", 10, false, "Sql"));
    EXPECT_EQ(tables_of(report), (std::vector<SubsetTable>{{"customers", 2, "referenced"}, {"orders", 2, "start"}}));

    const fs::path copy = conn("copy").config.path;
    const auto loaded = zc_test::shell("sqlite3 -batch -bail " + zc_test::shell_quote(copy.string()) + " < " +
                                       zc_test::shell_quote(report.path) + " 2>&1");
    ASSERT_EQ(loaded.status, 0) << loaded.out << read_file(report.path);

    // Every column with its class: the generated ones as the copy computed
    // them, equal to the source's.
    const fs::path source = conn("lite").config.path;
    for (const std::string select :
         {"SELECT quote(id), quote(first), quote(last), quote(full_name), quote(vip) FROM customers ORDER BY id",
          "SELECT quote(id), quote(customer_id), quote(price), quote(total), quote(qty), quote(label), quote(note) "
          "FROM orders WHERE id IN (10, 11) ORDER BY id"}) {
        SCOPED_TRACE(select);
        const auto expected = sqlite3(source, select);
        ASSERT_EQ(expected.status, 0) << expected.out;
        EXPECT_EQ(sqlite3(copy, select).out, expected.out);
    }
    EXPECT_EQ(sqlite3(copy, "SELECT total, typeof(total), label FROM orders ORDER BY id").out,
              "10.0|real|#10\n6|integer|#11\n");
    EXPECT_EQ(sqlite3(copy, "PRAGMA foreign_key_check").out, "");
}

// The SQLite file keeps a generated column as a plain one holding the
// values the source computed.
TEST_F(ExtractSubset, SqliteFileHoldsGeneratedValuesAsRead) {
    ASSERT_TRUE(open_sqlite("lite", {}, [] {
        auto setup = SQLITE_GENERATED_SCHEMA;
        setup.insert(setup.end(), SQLITE_GENERATED_ROWS.begin(), SQLITE_GENERATED_ROWS.end());
        return setup;
    }()));
    auto report =
        call_as<SubsetReport>("extract_subset", subset_args("lite", "", "orders", "id = 11", 1, false, "Sqlite"));
    const std::string select = "SELECT quote(id), quote(price), quote(total), quote(qty), quote(label) FROM orders";
    EXPECT_EQ(sqlite3(report.path, select).out, "11|'3'|6|2|'#11'\n");
    EXPECT_EQ(sqlite3(report.path, "SELECT name, hidden FROM pragma_table_xinfo('orders') WHERE hidden <> 0").out, "");
}

TEST_F(ExtractSubset, MariaDbScriptLoadsIntoTheSchemaAndTheTargetComputesGeneratedColumns) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    ZC_REQUIRE_DB(copy_db, open_mariadb("copy"));
    const Strings schema = {
        "CREATE TABLE customers (id INT PRIMARY KEY, first VARCHAR(20) NOT NULL, last VARCHAR(20) NOT NULL, "
        "full_name VARCHAR(41) AS (CONCAT(first, ' ', last)) PERSISTENT, vip INT NULL)",
        "CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT NOT NULL, price DECIMAL(10,2) NULL, "
        "total DECIMAL(12,2) AS (price * qty) VIRTUAL, qty INT NOT NULL, label VARCHAR(20) AS (CONCAT('#', id)) "
        "STORED, stamped TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
        "FOREIGN KEY (customer_id) REFERENCES customers (id))",
    };
    build("src", source_db, schema);
    build("src", source_db,
          {"INSERT INTO customers (id, first, last, vip) VALUES (1, 'Ann', 'Lee', 1), (2, 'Bob', 'Ray', NULL)",
           "INSERT INTO orders (id, customer_id, price, qty, stamped) VALUES (10, 1, 2.50, 4, '2024-01-02 03:04:05'), "
           "(11, 2, NULL, 2, NULL), (12, 2, 1.00, 1, NULL)"});
    build("copy", copy_db, schema);

    auto report = call_as<SubsetReport>("extract_subset",
                                        subset_args("src", source_db, "orders", "id IN (10, 11)", 10, false, "Sql"));
    EXPECT_EQ(tables_of(report), (std::vector<SubsetTable>{{"customers", 2, "referenced"}, {"orders", 2, "start"}}));
    // A strict session refuses any value for a generated column, whatever
    // the server's own mode.
    const auto loaded = load(copy_db, "SET SESSION sql_mode = 'STRICT_ALL_TABLES';\n" + read_file(report.path));
    ASSERT_EQ(loaded.status, 0) << loaded.out;

    const auto c = db::quote_ident(copy_db) + ".";
    const auto s = db::quote_ident(source_db) + ".";
    EXPECT_EQ(fetch("copy", "SELECT * FROM " + c + "customers ORDER BY id").rows,
              fetch("src", "SELECT * FROM " + s + "customers ORDER BY id").rows);
    EXPECT_EQ(fetch("copy", "SELECT * FROM " + c + "orders ORDER BY id").rows,
              fetch("src", "SELECT * FROM " + s + "orders WHERE id IN (10, 11) ORDER BY id").rows);
    EXPECT_EQ(scalar("copy", "SELECT GROUP_CONCAT(CONCAT_WS('/', total, label) ORDER BY id) FROM " + c + "orders"),
              "10.00/#10,#11");
}

TEST_F(ExtractSubset, BlankDatabaseMeansTheConnectionsOwn) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    build("src", source_db, SHOP_SCHEMA);
    build("src", source_db, SHOP_ROWS);
    auto record = zc_test::mariadb_record("named");
    ASSERT_TRUE(record);
    record->database = source_db;
    ASSERT_TRUE(open(*record));
    auto report = call_as<SubsetReport>("extract_subset", subset_args("named", " \t", "products", "", 0, false, "Sql"));
    EXPECT_EQ(tables_of(report), (std::vector<SubsetTable>{{"products", 1, "start"}}));
    EXPECT_TRUE(fs::path(report.path).filename().string().starts_with(source_db + "-products-slice-"));
}

TEST_F(ExtractSubset, RefusalsWriteNothing) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    build("src", source_db, SHOP_SCHEMA);
    build("src", source_db, SHOP_ROWS);
    build("src", source_db,
          {"CREATE TABLE blobs (id INT PRIMARY KEY, data BLOB)",
           "CREATE TABLE docs (id INT PRIMARY KEY, blob_id INT, FOREIGN KEY (blob_id) REFERENCES blobs (id))",
           "INSERT INTO blobs VALUES (1, 'raw')", "INSERT INTO docs VALUES (1, 1)"});
    const std::string filter_message = "The filter has to be a condition on `orders`, the part that follows WHERE — "
                                       "for example `id = 4711` or `created_at >= '2024-01-01'`.";
    struct Case {
        std::string table;
        std::string filter;
        std::string message;
    };
    const Case cases[] = {
        {"big_orders", "", "`big_orders` is not a table in `" + source_db + "`."},
        {"Orders", "", "`Orders` is not a table in `" + source_db + "`."},
        {"orders", "id = 5 ORDER BY id", filter_message},
        {"orders", "id = 5 LIMIT 3", filter_message},
        {"orders", "1 = 1 UNION SELECT * FROM orders", filter_message},
        {"orders", "id = 99", "No rows in `orders` match that filter, so there is nothing to slice."},
        {"orders", "nosuchcolumn = 1", "Unknown column 'nosuchcolumn' in 'WHERE'"},
        {"docs", "",
         "`blobs` has a binary column (`data` blob), which a slice read as text cannot carry without "
         "corrupting it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table + " / " + c.filter);
        const auto error =
            call_error("extract_subset", subset_args("src", source_db, c.table, c.filter, 10, false, "Sqlite"));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The second statement is a parse failure, reported with the parser's text.
    EXPECT_EQ(call_error("extract_subset",
                         subset_args("src", source_db, "orders", "id = 5; DELETE FROM orders", 10, false, "Sql")),
              "command failed: " + filter_message + " (Expected one statement, found 2.)");
    EXPECT_EQ(call_error("extract_subset", subset_args("gone", source_db, "orders", "", 10, false, "Sql")),
              "command failed: no open connection with id 'gone'");
    EXPECT_EQ(files_in_downloads(), 0u);
    EXPECT_EQ(scalar("src", "SELECT COUNT(*) FROM " + db::quote_ident(source_db) + ".orders"), "3");
}

TEST_F(ExtractSubset, ClickHouseIsRefused) {
    ZC_REQUIRE_RECORD(record, clickhouse("ch"));
    ASSERT_TRUE(open(record));
    EXPECT_EQ(call_error("extract_subset", subset_args("ch", "default", "t", "", 10, false, "Sqlite")),
              "command failed: ClickHouse has no foreign keys, so there is nothing to follow. Export the rows from "
              "the grid instead.");
    EXPECT_EQ(files_in_downloads(), 0u);
}

TEST_F(ExtractSubset, FailedSqliteFileIsRemoved) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    // MariaDB tells table names apart by case, SQLite does not: the second
    // table of the slice cannot be created once the first is filled.
    build("src", source_db,
          {"CREATE TABLE t (id INT PRIMARY KEY)",
           "CREATE TABLE T (id INT PRIMARY KEY, t_id INT, FOREIGN KEY (t_id) REFERENCES t (id))",
           "INSERT INTO t VALUES (1)", "INSERT INTO T VALUES (1, 1)"});
    const auto error = call_error("extract_subset", subset_args("src", source_db, "T", "", 10, false, "Sqlite"));
    EXPECT_NE(error.find("already exists"), std::string::npos) << error;
    EXPECT_EQ(files_in_downloads(), 0u);
}

// Parent p with `children` rows pointing at it, in a SQLite file.
std::vector<std::string> parent_with_children(int children) {
    return {"CREATE TABLE p (id INTEGER PRIMARY KEY)",
            "CREATE TABLE c (id INTEGER PRIMARY KEY, p_id INTEGER "
            "REFERENCES p (id))",
            "INSERT INTO p VALUES (1)",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(children) +
                ") INSERT INTO c SELECT i, 1 FROM n"};
}

TEST_F(ExtractSubset, SliceUnderTheCapIsWritten) {
    ASSERT_TRUE(open_sqlite("lite", {}, parent_with_children(99998)));
    auto report = call_as<SubsetReport>("extract_subset", subset_args("lite", "", "p", "", 1, true, "Sqlite"));
    EXPECT_EQ(report.total_rows, 99999u);
    EXPECT_EQ(sqlite3(report.path, "SELECT count(*) FROM c").out, "99998\n");
}

const std::string CAP_MESSAGE = "command failed: The slice grew past 100000 rows and was stopped. Narrow the filter, "
                                "lower the number of starting rows, or leave out the rows that reference them.";

TEST_F(ExtractSubset, KeyQueryThatReachesItsReadLimitFails) {
    // The children fill the slice to exactly 100000 rows; the parent query
    // of those children then has no room left, and the one row it reads
    // proves there is more than room for, even though that row is the
    // parent already in the slice. Admitting it would make a slice that
    // cannot say whether it is complete.
    ASSERT_TRUE(open_sqlite("lite", {}, parent_with_children(99999)));
    EXPECT_EQ(call_error("extract_subset", subset_args("lite", "", "p", "", 1, true, "Sqlite")), CAP_MESSAGE);
    EXPECT_EQ(files_in_downloads(), 0u);
}

TEST_F(ExtractSubset, SlicePastTheCapFails) {
    ASSERT_TRUE(open_sqlite("lite", {}, parent_with_children(100000)));
    EXPECT_EQ(call_error("extract_subset", subset_args("lite", "", "p", "", 1, true, "Sql")), CAP_MESSAGE);
    EXPECT_EQ(files_in_downloads(), 0u);
}

TEST(StartRowsSql, LimitIsClampedAndTheConditionCarried) {
    using model::Engine;
    EXPECT_EQ(tools::subset::start_rows_sql(Engine::MariaDb, "shop", "orders", std::nullopt, 0),
              "SELECT * FROM `shop`.`orders` LIMIT 1");
    EXPECT_EQ(tools::subset::start_rows_sql(Engine::MariaDb, "shop", "orders", "id = 5", 250000),
              "SELECT * FROM `shop`.`orders` WHERE id = 5 LIMIT 100000");
    EXPECT_EQ(tools::subset::start_rows_sql(Engine::Sqlite, "main", "or`ders", std::nullopt, 7),
              "SELECT * FROM `or``ders` LIMIT 7");
}

} // namespace
} // namespace zeradeza_client::commands
