// The tools over shared MariaDB and ClickHouse connections: the catalogue
// tools, the read-only transaction around an agent's statement, the row cap
// and the stop of a statement that outruns its time on the server.
#include "db/connection/held_connection.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "mcp/agent_sql_gate.hpp"
#include "mcp_tools_fixture.hpp"
#include "zc_test/broker_setup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace zeradeza_client::mcp {
namespace {

using model::ConnConfig;

// Slow enough on either engine to outrun a one-second limit by far.
constexpr const char* MARIADB_SLOW_SQL =
    "SELECT /* agent-slow-marker */ COUNT(*) FROM information_schema.COLUMNS a, information_schema.COLUMNS b, "
    "information_schema.COLUMNS c";
// The numbers() table function is on the gate's allowed list, so this text gets past the gate and
// really runs: it is the server that has to be stopped, not a refusal that ends the call.
constexpr const char* CLICKHOUSE_SLOW_SQL = "SELECT sum(cityHash64(number)) FROM numbers(1000000000000)";

// Gives each test a database of its own with two tables, `parent` (three rows) and `child` (a
// foreign key to it). The fixture writes through m_setup, a connection opened outside the tools,
// because the tools under test only run reads. Tests adjust m_record first and then save and share
// it, since the tools work from the saved record.
class MariaDbTools : public McpToolsTest {
protected:
    // The server and a text the database name ends with.
    explicit MariaDbTools(std::string port_key = "ZC_MARIADB_PORT", std::string name_suffix = "")
        : m_port_key(std::move(port_key)), m_name_suffix(std::move(name_suffix)) {}

    void SetUp() override {
        McpToolsTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here or the set-up would go on.
        if (HasFatalFailure() || IsSkipped()) return;
        auto record = mariadb(unique_id("maria"), m_port_key);
        if (!record) {
            // FAIL returns from SetUp, so the skip below is reached only outside CI: a missing
            // server is tolerated on a developer's machine but not in CI.
            if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
            GTEST_SKIP() << "test service settings missing";
        }
        m_record = *record;
        // The process id and up to six last digits of the clock keep parallel and repeated runs
        // apart. With pid 4242 and a count ending in 5012345 the name is zc_mcp_4242_12345,
        // followed by the suffix.
        m_database = "zc_mcp_" + std::to_string(::getpid()) + "_" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000) +
                     m_name_suffix;
        // Only the SQL built here uses the quoted form; m_database stays raw, because the tests
        // pass it to the tools and compare it with what they return.
        const auto database = db::quote_ident(m_database);
        // Set up with a broker of the test's own, writable.
        auto setup = run(zc_test::open_connection(*m_broker, m_record));
        // `parent` comes before `child`, whose foreign key needs it to exist. Tests rely on its
        // three rows: a cap of 2 must truncate them, and a count must still give 3 after refused
        // deletes.
        auto errors = run(zc_test::execute_each(
            setup, {"CREATE DATABASE " + database,
                    "CREATE TABLE " + database + ".parent (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL DEFAULT 'x')",
                    "CREATE TABLE " + database +
                        ".child (id INT PRIMARY KEY, parent_id INT, "
                        "FOREIGN KEY (parent_id) REFERENCES " +
                        database + ".parent (id))",
                    "INSERT INTO " + database + ".parent VALUES (1, 'one'), (2, 'two'), (3, 'three')"}));
        // This check does not end SetUp, so m_setup is still stored when a statement failed and
        // TearDown can drop whatever was created.
        EXPECT_EQ(errors, std::vector<std::string>{});
        m_setup = setup;
    }

    // Runs after a skipped or failed SetUp too, when m_setup may be empty. IF EXISTS covers a
    // database that was never created.
    void TearDown() override {
        if (m_setup) run(zc_test::execute_each(*m_setup, {"DROP DATABASE IF EXISTS " + db::quote_ident(m_database)}));
        McpToolsTest::TearDown();
    }

    std::string m_port_key;
    std::string m_name_suffix;
    ConnConfig m_record;
    std::string m_database;
    std::optional<db::OpenConn> m_setup;
};

// A server whose sql_mode reads a backslash in a literal as itself, and a
// database whose name holds one: the catalogue tools' statements name it as
// that server reads it.
class NoBackslashEscapesTools : public MariaDbTools {
protected:
    // The C++ literal stands for the four characters _a\b, with a single backslash.
    NoBackslashEscapesTools() : MariaDbTools("ZC_MARIADB_NO_BACKSLASH_PORT", "_a\\b") {}
};

TEST_F(NoBackslashEscapesTools, CatalogueToolsReadADatabaseNamedWithABackslash) {
    save(m_record);
    share({m_record.id});
    const auto databases = result("list_databases", {{"connection", m_record.name}});
    EXPECT_NE(std::find(databases.begin(), databases.end(), m_database), databases.end()) << databases.dump();
    // The name must reach the server with exactly one backslash. Doubled, as a server with escapes
    // needs it, it would be read here as two backslashes and match no database.
    const auto tables = result("list_tables", {{"connection", m_record.id}, {"database", m_database}});
    ASSERT_EQ(tables.at("tables").size(), 2u) << tables.dump();
    // `child` sorts before `parent`, so `parent` is at index 1.
    EXPECT_EQ(tables.at("tables").at(1).at("name"), "parent");
    const auto parent =
        result("describe_table", {{"connection", m_record.id}, {"database", m_database}, {"table", "parent"}});
    EXPECT_EQ(parent.at("columns").at(1).at("default"), "'x'");
    const auto child =
        result("describe_table", {{"connection", m_record.id}, {"database", m_database}, {"table", "child"}});
    EXPECT_EQ(child.at("foreign_keys"), Json::parse(R"([{"column":"parent_id","references":"parent.id"}])"));
}

TEST_F(MariaDbTools, CatalogueToolsReadTheSharedServer) {
    save(m_record);
    share({m_record.id});

    // The connection is given by its name here and by its id in the calls below; the tools take
    // either.
    const auto databases = result("list_databases", {{"connection", m_record.name}});
    EXPECT_NE(std::find(databases.begin(), databases.end(), m_database), databases.end()) << databases.dump();
    EXPECT_EQ(std::find(databases.begin(), databases.end(), "mysql"), databases.end());

    const auto tables = result("list_tables", {{"connection", m_record.id}, {"database", m_database}});
    EXPECT_EQ(tables.at("database"), m_database);
    ASSERT_EQ(tables.at("tables").size(), 2u);
    EXPECT_EQ(tables.at("tables").at(1).at("name"), "parent");
    EXPECT_EQ(tables.at("tables").at(1).at("kind"), "table");
    // The row count is an estimate, so only its type is checked.
    EXPECT_TRUE(tables.at("tables").at(1).at("row_estimate").is_number_integer());

    const auto child =
        result("describe_table", {{"connection", m_record.id}, {"database", m_database}, {"table", "child"}});
    EXPECT_EQ(child.at("foreign_keys"), Json::parse(R"([{"column":"parent_id","references":"parent.id"}])"));
    // The table declares `id` without NOT NULL; being the primary key makes it non-nullable.
    // Comparing JSON objects does not depend on the order of their keys.
    EXPECT_EQ(child.at("columns").at(0),
              (Json{{"default", nullptr}, {"key", "PRI"}, {"name", "id"}, {"nullable", false}, {"type", "int(11)"}}));
    const auto parent =
        result("describe_table", {{"connection", m_record.id}, {"database", m_database}, {"table", "parent"}});
    // The default keeps its SQL quotes, which tell the string 'x' from an expression.
    EXPECT_EQ(parent.at("columns").at(1).at("default"), "'x'");
    EXPECT_EQ(failure("describe_table", {{"connection", m_record.id}, {"database", m_database}, {"table", "nope"}}),
              "No table `nope` in `" + m_database + "`.");
}

TEST_F(MariaDbTools, StatementRunsInAReadOnlyTransactionOnTheChosenDatabase) {
    m_record.database = m_database;
    save(m_record);
    share({m_record.id}, 2);

    // The saved database applies when the agent names none.
    const auto inside = result(
        "run_query", {{"connection", m_record.id}, {"sql", "SELECT @@in_transaction, DATABASE(), @@tx_read_only"}});
    // The session reports on itself: a transaction is open, it is read-only, and the saved
    // database is selected. Numbers arrive as JSON strings, hence "1" and not 1.
    EXPECT_EQ(inside.at("rows"), (Json::array({Json::array({"1", m_database, "1"})})));
    EXPECT_EQ(inside.at("columns").size(), 3u);

    const auto capped =
        result("run_query", {{"connection", m_record.id}, {"sql", "SELECT id, name FROM parent ORDER BY id"}});
    EXPECT_EQ(capped.at("rows"), Json::parse(R"([["1","one"],["2","two"]])"));
    EXPECT_EQ(capped.at("truncated"), true);
    EXPECT_EQ(capped.at("columns"), Json::parse(R"(["id","name"])"));
    EXPECT_EQ(capped.at("column_types").size(), 2u);

    const auto empty =
        result("run_query", {{"connection", m_record.id}, {"sql", "SELECT id FROM parent WHERE id > 10"}});
    EXPECT_EQ(empty.at("rows"), Json::array());

    // A database the agent names overrides the saved one.
    const auto other = result(
        "run_query", {{"connection", m_record.id}, {"database", "information_schema"}, {"sql", "SELECT DATABASE()"}});
    EXPECT_EQ(other.at("rows"), Json::parse(R"([["information_schema"]])"));
    // The server words this error, so the test only asks for some text.
    EXPECT_FALSE(failure("run_query", {{"connection", m_record.id}, {"database", "zc_no_such_db"}, {"sql", "SELECT 1"}})
                     .empty());

    // Each call's transaction was rolled back: the next call starts its own,
    // and the history has one row per call with the database used.
    const auto entries = history();
    // Five run_query calls were made, and the newest comes first: entry 0 is the failed call on
    // zc_no_such_db, entry 4 the first call, which returned one row. A failed call is recorded
    // with its database too.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].database, "zc_no_such_db");
    EXPECT_EQ(entries[0].status, "error");
    EXPECT_EQ(entries[1].database, "information_schema");
    EXPECT_EQ(entries[4].database, m_database);
    EXPECT_EQ(entries[4].row_count, 1);
}

TEST_F(MariaDbTools, StatementOutrunningItsTimeIsStoppedOnTheServer) {
    m_record.statement_timeout_secs = 1;
    save(m_record);
    share({m_record.id});
    EXPECT_EQ(failure("run_query", {{"connection", m_record.id}, {"sql", MARIADB_SLOW_SQL}}),
              "Stopped after 1s. Narrow the query, or ask for less.");
    // The kill reaches the server: the statement leaves the process list.
    const std::string still_running = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                                      "'%agent-slow-%' AND ID <> CONNECTION_ID()";
    // The statement may stay in the process list for a moment after the tool has answered, so the
    // list is polled for up to 20 seconds. The polling text itself contains the marker pattern,
    // which is why it leaves out its own connection.
    Json left;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        left = result("run_query", {{"connection", m_record.id}, {"sql", still_running}}).at("rows");
    } while (left != Json::parse(R"([["0"]])") && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(left, Json::parse(R"([["0"]])"));
    // Each poll added a history row ahead of the slow call's, so that one is looked for at the
    // back.
    EXPECT_EQ(history().back().error, "Stopped after 1s. Narrow the query, or ask for less.");
}

TEST_F(MariaDbTools, RefusedStatementsNeverReachTheServer) {
    // Without a database `parent` would not resolve, and the statements would fail for that reason
    // even if the gate let them through.
    m_record.database = m_database;
    save(m_record);
    share({m_record.id});
    for (const char* sql : {"DELETE FROM parent", "SELECT * FROM parent FOR UPDATE", "SELECT 1; DELETE FROM parent",
                            "WITH x AS (SELECT 1) DELETE FROM parent", "SELECT id INTO @v FROM parent LIMIT 1"}) {
        SCOPED_TRACE(sql);
        EXPECT_TRUE(call("run_query", {{"connection", m_record.id}, {"sql", sql}}).is_error);
    }
    const auto count = result("run_query", {{"connection", m_record.id}, {"sql", "SELECT COUNT(*) FROM parent"}});
    EXPECT_EQ(count.at("rows"), Json::parse(R"([["3"]])"));
}

// The columns a session of `conn` gives for `sql` once ANSI_QUOTES is in its
// sql_mode, or the failure's text.
asio::awaitable<std::expected<std::vector<std::string>, std::string>> columns_with_ansi_quotes(db::OpenConn conn,
                                                                                               std::string sql) {
    // SET SESSION holds for one session only, so the mode change and the query must share a held
    // connection. The parameters are taken by value because the coroutine may outlive its caller's
    // arguments.
    auto held = co_await db::Broker::hold(std::move(conn));
    if (!held) co_return std::unexpected(held.error());
    std::expected<std::vector<std::string>, std::string> columns;
    // CONCAT adds to the modes already set instead of replacing them.
    auto mode = co_await held->execute("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',ANSI_QUOTES')");
    if (!mode) {
        columns = std::unexpected(mode.error());
    } else if (auto rows = co_await held->query_cancellable(std::move(sql), 1, nullptr); !rows) {
        columns = std::unexpected(db::run_error_text(rows.error()));
    } else {
        columns = std::move(rows->columns);
    }
    // The branches above store their outcome instead of returning, so the connection is released
    // after a failure as well.
    co_await db::HeldConnection::release(std::move(*held));
    co_return columns;
}

// A server whose sql_mode holds ANSI_QUOTES reads text in double quotes as a
// name, in which a backslash escapes nothing, and no reply says whether it
// does: what follows such a name is code there, and a string's content on a
// server in its default mode. The gate lets the agent's text through only
// when it is one read both ways.
TEST_F(MariaDbTools, GateReadsDoubleQuotesAsAServerWithAnsiQuotesMay) {
    save(m_record);
    share({m_record.id});
    ASSERT_TRUE(m_setup);
    const std::string twin = R"(SELECT 1 AS "x\", 2 AS f -- ")";
    auto names = run(columns_with_ansi_quotes(*m_setup, twin));
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, (std::vector<std::string>{"x\\", "f"}));
    const auto strings = result("run_query", {{"connection", m_record.id}, {"sql", twin}});
    EXPECT_EQ(strings.at("columns"), Json::array({"x\", 2 AS f -- "}));

    // The same shape with a denied function where the 2 stood. In this server's own mode the call
    // is just string content; the names reading alone finds it, so the refusal ends with
    // READ_AS_NAMES.
    EXPECT_EQ(failure("run_query", {{"connection", m_record.id},
                                    {"sql", R"(SELECT 1 AS "x\", load_file('/etc/hostname') AS f -- ")"}}),
              "load_file() is not available to agents: it reaches outside the database or takes locks. " +
                  std::string(READ_AS_NAMES));
}

// Needs no tables of its own: the queries read generated numbers and constants, so there is
// nothing to create or drop.
class ClickHouseTools : public McpToolsTest {};

TEST_F(ClickHouseTools, QueriesAreCappedGatedAndStoppedAtTheirTime) {
    ZC_REQUIRE_RECORD(record, clickhouse(unique_id("ch")));
    record.statement_timeout_secs = 1;
    save(record);
    share({record.id}, 100);

    const auto engines = result("list_connections", Json::object());
    EXPECT_EQ(engines.at(0).at("engine"), "ClickHouse");
    const auto databases = result("list_databases", {{"connection", record.id}});
    EXPECT_EQ(std::find(databases.begin(), databases.end(), "system"), databases.end());

    // numbers(150) yields 0 to 149. The cap of 100 keeps 0 to 99, so index 99 holds "99", and
    // row_count tells the rows returned, not the rows available.
    const auto capped = result("run_query", {{"connection", record.id}, {"sql", "SELECT number FROM numbers(150)"}});
    EXPECT_EQ(capped.at("row_count"), 100);
    EXPECT_EQ(capped.at("truncated"), true);
    EXPECT_EQ(capped.at("rows").at(99), Json::parse(R"(["99"])"));

    EXPECT_TRUE(
        failure("run_query", {{"connection", record.id}, {"sql", "SELECT * FROM url('http://127.0.0.1:1/x', CSV)"}})
            .starts_with("url() is not available to agents"));
    EXPECT_EQ(failure("run_query", {{"connection", record.id}, {"sql", CLICKHOUSE_SLOW_SQL}}),
              "Stopped after 1s. Narrow the query, or ask for less.");
    // A stopped statement must leave the shared connection usable for the next call.
    EXPECT_EQ(result("run_query", {{"connection", record.id}, {"sql", "SELECT 1 AS one"}}).at("rows"),
              Json::parse(R"([["1"]])"));
}

} // namespace
} // namespace zeradeza_client::mcp
