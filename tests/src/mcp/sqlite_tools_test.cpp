// The tools over shared SQLite connections: which connections are shared and
// how an argument picks one, when a connection is opened again, the
// catalogue tools, and the agent query's row cap, cell cutting, history rows,
// time limit and the session it gives up.
#include "mcp/agent_query.hpp"
#include "mcp/agent_sql_gate.hpp"
#include "mcp/shared_connections.hpp"
#include "mcp_tools_fixture.hpp"
#include "sql/parser.hpp"
#include "zc_test/long_sql.hpp"
#include "zc_test/session_leftover.hpp"
#include "zc_test/shell.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::mcp {
namespace {

using model::ConnConfig;

// Fixture for tests that reach SQLite files through the tools. A record has to be both saved and
// shared before a tool finds it: a saved one that is not shared is refused in the same words as an
// unknown one.
class SqliteTools : public McpToolsTest {
protected:
    // One file per letter, each holding a table of that name, so the table
    // list tells which connection a call reached.
    ConnConfig record_with_table(const std::string& id, const std::string& name, const std::string& table) {
        // The table name also names the file and goes into the SQL unquoted, so it has to be a
        // plain identifier.
        return sqlite_record(id, name, sqlite_file(table, {"CREATE TABLE " + table + " (id INTEGER)"}));
    }

    // Names the first table the connection lists. An empty list or an answer that is no object
    // gives "(none)", so a call that reached the wrong file fails the comparison instead of
    // throwing here.
    std::string table_of(const std::string& connection) {
        const auto tables = result("list_tables", {{"connection", connection}});
        if (!tables.is_object() || tables.at("tables").empty()) return "(none)";
        return tables.at("tables").at(0).at("name");
    }

    // A connection on a file with 150 numbered rows in `numbers`.
    ConnConfig numbers_connection() {
        // The recursion starts at 1 and adds a row while x is below 150. The row made from 149 is
        // the last, so n runs from 1 to 150, 50 more than the 100 rows a query shows.
        auto record = sqlite_record(
            unique_id("numbers"), "numbers",
            sqlite_file("numbers", {"CREATE TABLE numbers (n INTEGER PRIMARY KEY, label TEXT)",
                                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 150) "
                                    "INSERT INTO numbers SELECT x, 'row ' || x FROM c"}));
        save(record);
        share({record.id});
        return record;
    }

    // Runs `run_query` on the record. Optional arguments such as `max_rows` come in `extra`; a
    // `connection` or `sql` in it would be overwritten.
    Json query(const ConnConfig& record, const std::string& sql, Json extra = Json::object()) {
        extra["connection"] = record.id;
        extra["sql"] = sql;
        return result("run_query", extra);
    }
};

TEST_F(SqliteTools, AnArgumentPicksAnIdFirstThenTheOnlyMatchingName) {
    auto first = record_with_table(unique_id("abc"), "First", "alpha");
    // The id has to be final before the next record is made, as that one takes it for its name.
    // The prefix also fixes where that name sorts: after the capitals of "Prod" and before "prod".
    first.id = "abc-" + first.id;
    auto named_abc = record_with_table(unique_id("c2"), first.id, "beta");
    auto prod_upper = record_with_table(unique_id("c3"), "Prod", "gamma");
    prod_upper.environment = model::Environment::Prod;
    prod_upper.database = "ignored on SQLite";
    auto prod_lower = record_with_table(unique_id("c4"), "prod", "delta");
    // Saved but left out of the shared list below, so even its exact id must be refused.
    auto hidden = record_with_table(unique_id("c5"), "hidden", "epsilon");
    for (const auto& record : {first, named_abc, prod_upper, prod_lower, hidden})
        save(record);
    // Six ids in an order unlike the saved one, with one unknown and one given twice, which leaves
    // four connections.
    share({prod_lower.id, first.id, "no-such-id", named_abc.id, prod_upper.id, first.id});

    // Saved order (by name), each shared connection once, unknown ids ignored.
    const auto listed = result("list_connections", Json::object());
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], (Json{{"default_database", ""},
                               {"engine", "SQLite"},
                               {"environment", "Dev"},
                               {"id", first.id},
                               {"name", "First"}}));
    // The record's own `database` text is reported as it was saved, even for SQLite, where it does
    // not change which tables a call sees: the lookup of this id below still finds gamma.
    EXPECT_EQ(listed[1], (Json{{"default_database", "ignored on SQLite"},
                               {"engine", "SQLite"},
                               {"environment", "Prod"},
                               {"id", prod_upper.id},
                               {"name", "Prod"}}));
    // Names sort with case counted, so capitals come first: First, Prod, abc-…, prod.
    EXPECT_EQ(listed[2].at("id"), named_abc.id);
    EXPECT_EQ(listed[3].at("id"), prod_lower.id);

    EXPECT_EQ(table_of(first.id), "alpha");
    // The id wins over a name that is the same text.
    EXPECT_EQ(table_of(named_abc.name), "alpha");
    EXPECT_EQ(table_of(named_abc.id), "beta");
    // Names are matched without the blanks around them and without regard to case. This is
    // accepted because only one shared name fits.
    EXPECT_EQ(table_of("  fIRST \t"), "alpha");
    EXPECT_EQ(table_of(prod_upper.id), "gamma");
    EXPECT_EQ(table_of(prod_lower.id), "delta");

    const std::string shared = "Shared: First, Prod, " + named_abc.name + ", prod. (Call list_connections for ids.)";
    // Without regard to case this fits both "Prod" and "prod". Neither is picked, and the answer
    // is the one an unknown name gets, so an agent can't land on the production connection by
    // chance.
    EXPECT_EQ(failure("list_tables", {{"connection", "PROD"}}), "No shared connection called `PROD`. " + shared);
    EXPECT_EQ(failure("list_tables", {{"connection", hidden.id}}),
              "No shared connection called `" + hidden.id + "`. " + shared);
    // A connection that is not text counts as an empty one, and so do arguments that are not an
    // object, as in the next check. Both end in the ordinary refusal rather than a type error.
    EXPECT_EQ(failure("list_tables", {{"connection", 5}}), "No shared connection called ``. " + shared);
    EXPECT_EQ(failure("list_databases", Json::array()), "No shared connection called ``. " + shared);
}

TEST_F(SqliteTools, OnlyUnknownIdsSharedMeansNothingIsShared) {
    share({"no-such-id"});
    const auto listed = call("list_connections", Json::object());
    EXPECT_FALSE(listed.is_error);
    // For `list_connections` this text is a normal answer; the tools that need a connection return
    // the same text as a failure.
    EXPECT_EQ(listed.text, NOTHING_SHARED);
    for (const char* tool : {"list_databases", "list_tables", "describe_table", "run_query"}) {
        SCOPED_TRACE(tool);
        // One set of arguments carries what each of the four tools asks for, so the lack of a
        // shared connection is the only thing left to refuse.
        EXPECT_EQ(failure(tool, {{"connection", "x"}, {"table", "t"}, {"sql", "SELECT 1"}}), NOTHING_SHARED);
    }
    // Nothing got far enough to be recorded.
    EXPECT_TRUE(history().empty());
}

TEST(AgentConnectionConfig, IsReadOnlyWithAStatementLimitOfOneToThirtySeconds) {
    // Pairs of the saved limit and the one the agent gets. Zero does not mean unlimited here but
    // becomes 30, values from 1 to 30 stay as they are, and larger ones, up to the largest 32-bit
    // value, come down to 30.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {0, 30}, {1, 1}, {10, 10}, {29, 29}, {30, 30}, {31, 30}, {120, 30}, {4294967295u, 30}};
    for (const auto& [saved, agent] : cases) {
        SCOPED_TRACE(saved);
        ConnConfig record;
        record.statement_timeout_secs = saved;
        const auto opened = agent_connection_config(record);
        EXPECT_TRUE(opened.read_only);
        EXPECT_EQ(opened.statement_timeout_secs, agent);
    }
}

TEST_F(SqliteTools, ConnectionIsOpenedOnceAndAgainAfterTheUserEditsIt) {
    auto record = record_with_table(unique_id("edit"), "edited", "before");
    save(record);
    share({record.id});
    // Opens the connection the way a tool call does and returns its pool, so that two calls can be
    // compared by pointer. A failed open is reported and gives null.
    auto pool_of = [this](const std::string& id) {
        auto open = run(mcp_open_shared_connection(*m_context, id));
        EXPECT_TRUE(open) << (open ? "" : open.error());
        return open ? std::get<std::shared_ptr<db::sqlite::SqlitePool>>(open->engine) : nullptr;
    };
    // Holding this pointer keeps the first pool alive to the end of the test. Without it a new
    // pool could be given the same address, and the inequality check further down could fail by
    // accident.
    const auto first = pool_of(record.id);
    EXPECT_EQ(pool_of(record.id), first);
    // The broker keeps the agent's connection under the record's own id, with the agent's settings
    // in place of the saved ones. The 30 seconds are what a saved limit of 0, or of 30 and more,
    // turns into.
    const auto opened = run(m_context->broker().get(record.id));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->config.read_only);
    EXPECT_EQ(opened->config.statement_timeout_secs, 30u);

    // Only the path changes. The id stays, so the connection is still shared without another call
    // to `share`, and the next open has to notice that the saved record differs from the one it
    // opened with.
    record.path = sqlite_file("after", {"CREATE TABLE after (id INTEGER)"});
    save(record);
    EXPECT_NE(pool_of(record.id), first);
    EXPECT_EQ(table_of(record.id), "after");
}

TEST_F(SqliteTools, CatalogueToolsDescribeTheMainDatabase) {
    auto record = sqlite_record(
        unique_id("shop"), "shop",
        sqlite_file("shop", {"CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT 'anon')",
                             "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES "
                             "customers(id), total REAL)",
                             "CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 100"}));
    save(record);
    share({record.id});

    EXPECT_EQ(result("list_databases", {{"connection", record.id}}), Json::parse(R"(["main"])"));
    // Views and tables come in one list sorted by name, so the view is first. SQLite tables carry
    // no row estimate, which shows as null rather than 0.
    const auto expected_tables = Json::parse(R"({"database":"main","tables":[
        {"kind":"view","name":"big_orders","row_estimate":null},
        {"kind":"table","name":"customers","row_estimate":null},
        {"kind":"table","name":"orders","row_estimate":null}]})");
    EXPECT_EQ(result("list_tables", {{"connection", record.id}}), expected_tables);
    // A database name of blanks only counts as not given and falls back to main.
    EXPECT_EQ(result("list_tables", {{"connection", record.id}, {"database", " \t "}}), expected_tables);

    const auto described = call("describe_table", {{"connection", record.id}, {"table", " orders "}});
    ASSERT_FALSE(described.is_error) << described.text;
    // Compared as text, not as parsed JSON, so key order and indentation are checked too. The id
    // column is nullable because SQLite sets no NOT NULL flag on a primary key declared without
    // one. The blanks around the table name are gone in the answer.
    EXPECT_EQ(described.text, R"({
  "columns": [
    {
      "default": null,
      "key": "PRI",
      "name": "id",
      "nullable": true,
      "type": "INTEGER"
    },
    {
      "default": null,
      "key": "",
      "name": "customer_id",
      "nullable": true,
      "type": "INTEGER"
    },
    {
      "default": null,
      "key": "",
      "name": "total",
      "nullable": true,
      "type": "REAL"
    }
  ],
  "database": "main",
  "foreign_keys": [
    {
      "column": "customer_id",
      "references": "customers.id"
    }
  ],
  "table": "orders"
})");
    // A default is given as the SQL text of the declaration, so 'anon' keeps its quotes. A table
    // without foreign keys has an empty list, not a missing key.
    const auto customers = result("describe_table", {{"connection", record.id}, {"table", "customers"}});
    EXPECT_EQ(customers.at("columns").at(1),
              (Json{{"default", "'anon'"}, {"key", ""}, {"name", "name"}, {"nullable", false}, {"type", "TEXT"}}));
    EXPECT_EQ(customers.at("foreign_keys"), Json::array());

    EXPECT_EQ(failure("describe_table", {{"connection", record.id}, {"table", ""}}), "`table` is required.");
    EXPECT_EQ(failure("describe_table", {{"connection", record.id}}), "`table` is required.");
    EXPECT_EQ(failure("describe_table", {{"connection", record.id}, {"table", "nope"}}), "No table `nope` in `main`.");
    // The connection is resolved before the table is looked at.
    EXPECT_TRUE(failure("describe_table", {{"connection", "nope"}}).starts_with("No shared connection called `nope`."));
}

TEST_F(SqliteTools, RowsAreCappedByTheSettingsOrTheAgentsSmallerCap) {
    const auto record = numbers_connection();
    const auto capped = query(record, "SELECT n FROM numbers ORDER BY n");
    EXPECT_EQ(capped.at("row_count"), 100);
    EXPECT_EQ(capped.at("rows").size(), 100u);
    // Cells come as text, so the integer 100 is the string "100".
    EXPECT_EQ(capped.at("rows").at(99), Json::parse(R"(["100"])"));
    EXPECT_EQ(capped.at("truncated"), true);
    EXPECT_EQ(capped.at("note"), "Only the first 100 rows are shown. Add a LIMIT or a WHERE, or aggregate.");

    // Exactly as many rows as the cap allows is not a cut: `truncated` depends on whether there is
    // a row 101, not on the cap being reached.
    const auto exact = query(record, "SELECT n FROM numbers WHERE n <= 100");
    EXPECT_EQ(exact.at("row_count"), 100);
    EXPECT_EQ(exact.at("truncated"), false);
    EXPECT_FALSE(exact.contains("note"));

    const auto empty = query(record, "SELECT n, label FROM numbers WHERE n > 1000");
    EXPECT_EQ(empty.at("rows"), Json::array());
    EXPECT_EQ(empty.at("row_count"), 0);
    EXPECT_EQ(empty.at("truncated"), false);
    EXPECT_FALSE(empty.contains("note"));
    EXPECT_FALSE(empty.contains("cells_cut"));
    EXPECT_TRUE(empty.at("elapsed_ms").is_number_unsigned());

    // An integer beyond 64 bits, or one too small for a double, reaches the tool as a double, as 1e300 does.
    const std::vector<std::pair<Json, int>> asked = {{5, 5},
                                                     {500, 100},
                                                     {0, 1},
                                                     {-3, 100},
                                                     {-1, 100},
                                                     {2.5, 100},
                                                     {1e300, 100},
                                                     {Json::parse("123456789012345678901234567890"), 100},
                                                     {Json::parse("1e-400"), 100},
                                                     {"7", 100},
                                                     {nullptr, 100},
                                                     {4294967297ull, 1},
                                                     {18446744073709551615ull, 100}};
    // The table has 150 rows, so 100 means the settings' cap applied. Zero is raised to 1, while
    // negative numbers, fractions, doubles, text and null are passed over as if not given.
    // 4294967297 is 2^32 + 1 and gives 1, the value of its low 32 bits; the low 32 bits of
    // 18446744073709551615 are 4294967295, which the cap brings to 100.
    for (const auto& [max_rows, rows] : asked) {
        SCOPED_TRACE(max_rows.dump());
        const auto answer = query(record, "SELECT n FROM numbers", {{"max_rows", max_rows}});
        EXPECT_EQ(answer.at("row_count"), rows);
    }
}

// An agent's long statements are answered and the server goes on: 200,000
// additions pass the gate and reach SQLite, whose own bound on expression
// depth refuses them; a list ten times as long as tools generate is
// refused by the gate's parse; the next query answers as before.
TEST_F(SqliteTools, LongStatementsAreAnsweredAndTheServerGoesOn) {
    const auto record = numbers_connection();
    // Each addition takes the sum so far as its left side, so the tree gets one level deeper with
    // every term and goes far past SQLite's 1000.
    const auto additions =
        call("run_query", {{"connection", record.id}, {"sql", "SELECT " + zc_test::repeated(200'000, "1", " + ")}});
    EXPECT_TRUE(additions.is_error);
    EXPECT_NE(additions.text.find("Expression tree is too large (maximum depth 1000)"), std::string::npos)
        << additions.text;

    // A list in IN is flat, so here it is the number of nodes that is too large and not the depth.
    const std::string list = "SELECT n FROM numbers WHERE n IN (" + zc_test::repeated(1'000'000, "3", ", ") + ")";
    EXPECT_EQ(failure("run_query", {{"connection", record.id}, {"sql", list}}),
              fmt::format("{} The statement could not be parsed: sql parser error: syntax tree too large (maximum {} "
                          "nodes)",
                          ONLY_READS, sql::MAX_NODES));

    // The count runs on the same connection as the two refused statements, so all 150 rows show
    // that it still works.
    const auto after = query(record, "SELECT COUNT(*) FROM numbers");
    EXPECT_EQ(after.at("rows"), Json::parse(R"([["150"]])"));
}

TEST_F(SqliteTools, LongCellsAreCutAtFiveHundredCharacters) {
    const auto record = numbers_connection();
    // In SQLite's printf a precision on %c repeats the character, so this makes 501 and 500
    // characters. The third column turns each x into é, two bytes in UTF-8: 501 characters but
    // 1002 bytes. A cut that counted bytes would keep only 250 of them.
    const auto answer = query(record, "SELECT printf('%.501c', 'x') AS long_ascii, printf('%.500c', 'y') AS fits, "
                                      "replace(printf('%.501c', 'x'), 'x', 'é') AS long_accented, NULL AS missing");
    const auto& row = answer.at("rows").at(0);
    EXPECT_EQ(row.at(0), std::string(500, 'x') + "…");
    EXPECT_EQ(row.at(1), std::string(500, 'y'));
    std::string accented;
    for (int i = 0; i < 500; ++i)
        accented += "é";
    EXPECT_EQ(row.at(2), accented + "…");
    // NULL stays a JSON null, so an agent can tell it from text.
    EXPECT_TRUE(row.at(3).is_null());
    EXPECT_EQ(answer.at("cells_cut"), "Some values were longer than 500 characters and end in …");

    const auto short_cells = query(record, "SELECT printf('%.500c', 'y')");
    EXPECT_FALSE(short_cells.contains("cells_cut"));
}

TEST_F(SqliteTools, EveryAttemptPastTheLookupIsInTheHistory) {
    const auto record = numbers_connection();
    // Not recorded: no SQL, or no connection to run it on.
    EXPECT_EQ(failure("run_query", {{"connection", record.id}}), "`sql` is required.");
    EXPECT_EQ(failure("run_query", {{"connection", record.id}, {"sql", " \n "}}), "`sql` is required.");
    // The outcome is left unchecked, as only the empty history below matters. That check has to
    // come before the first query that finds its connection, or it would see that query's row.
    failure("run_query", {{"connection", "nope"}, {"sql", "SELECT 1"}});
    EXPECT_TRUE(history().empty());

    const auto ok = query(record, "  SELECT n FROM numbers WHERE n <= 3  ");
    EXPECT_EQ(ok.at("row_count"), 3);
    // Refused by the gate, so it never reaches SQLite. The next statement passes the gate and
    // fails in SQLite; both leave a row with the error the agent was given.
    const auto refused = failure("run_query", {{"connection", record.id}, {"sql", "DELETE FROM numbers"}});
    EXPECT_EQ(refused, ONLY_READS);
    const auto broken = failure("run_query", {{"connection", record.id}, {"sql", "SELECT nope FROM numbers"}});
    // The statement sent is the agent's own; the history keeps it masked.
    const auto secret = query(record, "SELECT 1 AS password, 'hunter2' AS hint");
    EXPECT_EQ(secret.at("rows").at(0).at(1), "hunter2");

    const auto entries = history();
    // The query that succeeded, the refused DELETE, the one with the unknown column and the one
    // with the secret.
    ASSERT_EQ(entries.size(), 4u);
    // Newest first.
    EXPECT_EQ(entries[0].sql, "SELECT 1 AS password, '<redacted>' AS hint");
    EXPECT_EQ(entries[0].status, "ok");
    EXPECT_EQ(entries[1].sql, "SELECT nope FROM numbers");
    EXPECT_EQ(entries[1].status, "error");
    EXPECT_EQ(entries[1].error, broken);
    EXPECT_EQ(entries[2].sql, "DELETE FROM numbers");
    EXPECT_EQ(entries[2].status, "error");
    EXPECT_EQ(entries[2].error, std::string(ONLY_READS));
    // A refused statement never ran, so it has no rows and no time.
    EXPECT_EQ(entries[2].row_count, 0);
    EXPECT_EQ(entries[2].elapsed_ms, 0);
    // The agent's SQL is kept without the blanks around it.
    EXPECT_EQ(entries[3].sql, "SELECT n FROM numbers WHERE n <= 3");
    EXPECT_EQ(entries[3].status, "ok");
    EXPECT_EQ(entries[3].row_count, 3);
    EXPECT_EQ(entries[3].error, std::nullopt);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.source, "agent");
        EXPECT_EQ(entry.connection_id, record.id);
        EXPECT_EQ(entry.database, "main");
    }
}

TEST_F(SqliteTools, HistoryErrorsLoseTheSecretsTheStatementHad) {
    // A server's error quotes the statement, inside quotes of its own.
    const std::string sql = "SELECT 1 FROM t WHERE password = 'hunter2'";
    // Writes the row directly and runs no statement, so the error text can be chosen freely.
    run(record_agent_history(*m_store, "c", "db", sql,
                             sql::SessionReading::known(sql::Quoting::default_mode(model::Engine::Sqlite)),
                             std::unexpected(std::string("syntax error near 'password = 'hunter2''"))));
    const auto entries = history();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sql, "SELECT 1 FROM t WHERE password = '<redacted>'");
    ASSERT_TRUE(entries[0].error);
    // Read by itself, the error pairs its quotes as 'password = ' followed by a bare hunter2, so
    // masking that went by the error's own quotes would miss the secret. Only its absence is
    // checked, not the wording that remains.
    EXPECT_EQ(entries[0].error->find("hunter2"), std::string::npos) << *entries[0].error;
    EXPECT_EQ(entries[0].source, "agent");
}

TEST_F(SqliteTools, QueryIsStoppedAtTheConnectionsTimeLimit) {
    auto record = sqlite_record(unique_id("slow"), "slow", sqlite_file("slow", {"CREATE TABLE t (a INTEGER)"}));
    // Within 1 to 30, so the agent's connection keeps this limit as it is.
    record.statement_timeout_secs = 1;
    save(record);
    share({record.id});
    // The recursion has no end and count(*) gives no row before its input ends, so the row cap
    // can't stop this query and only the time limit can.
    const auto stopped =
        failure("run_query", {{"connection", record.id},
                              {"sql", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                      "SELECT count(*) FROM c"}});
    EXPECT_EQ(stopped, "Stopped after 1s. Narrow the query, or ask for less.");
    const auto entries = history();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].status, "error");
    EXPECT_EQ(entries[0].error, stopped);
    EXPECT_EQ(entries[0].row_count, 0);
    // The history has 0 here although the query ran for about a second: a failed query is recorded
    // without its time.
    EXPECT_EQ(entries[0].elapsed_ms, 0);
    // The next call runs on a fresh session.
    EXPECT_EQ(query(record, "SELECT count(*) FROM t").at("rows"), Json::parse(R"([["0"]])"));
}

// The agent's connections with pools of one session, so each query takes
// the session the query before gave back, or the one opened in its place.
class SqliteToolsOneSession : public SqliteTools {
protected:
    // Replaces the context the base fixture made with one over the same store, so records saved
    // and shared through the fixture are still found. It has to happen before a call opens a
    // connection, since the pool size comes from the context.
    SqliteToolsOneSession() {
        db::PoolSettings one;
        one.max_sessions = 1;
        m_context = std::make_shared<McpContext>(m_store, one);
    }
};

TEST_F(SqliteToolsOneSession, AQueryGivesItsSessionUpSoTheNextRunsOnAFreshOne) {
    const auto path =
        sqlite_file("seven", {"CREATE TABLE t (a INTEGER)", "INSERT INTO t VALUES (1), (2), (3), (4), (5), (6), (7)"});
    auto record = sqlite_record(unique_id("seven"), "seven", path);
    save(record);
    share({record.id});
    const std::string count = "SELECT count(*) FROM t";
    // Opens the pool and shows the file's own count of 7, so that the 2 below can only come from
    // the TEMP table.
    EXPECT_EQ(query(record, count).at("rows"), Json::parse(R"([["7"]])"));

    // The same broker entry the tools use, so what is left on its only session is what the next
    // query meets.
    auto conn = run(m_context->broker().get(record.id));
    ASSERT_TRUE(conn) << conn.error();
    // The read-only connection allows this because a TEMP table lives in the session's own temp
    // database and not in the file. SQLite looks there first for a name without a schema, so t
    // then means the table with two rows.
    ASSERT_EQ(
        run(zc_test::leave_on_session(*conn, {"CREATE TEMP TABLE t (a INTEGER)", "INSERT INTO t VALUES (1), (2)"})),
        "");
    // The query takes the session left so, whose TEMP table hides t.
    EXPECT_EQ(query(record, count).at("rows"), Json::parse(R"([["2"]])"));
    // And gives it up: the next one reads t as sqlite3 does.
    const auto fresh =
        zc_test::shell("sqlite3 -batch " + zc_test::shell_quote(path) + " " + zc_test::shell_quote(count));
    ASSERT_EQ(fresh.status, 0) << fresh.out;
    // The sqlite3 program prints "7" and a line break. The text before the break is compared as a
    // string, as cells are text.
    EXPECT_EQ(query(record, count).at("rows"), Json::array({Json::array({fresh.out.substr(0, fresh.out.find('\n'))})}));
}

} // namespace
} // namespace zeradeza_client::mcp
