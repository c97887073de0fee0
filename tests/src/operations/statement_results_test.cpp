// What a statement returns reaches the user whatever its kind, against the
// three MariaDB servers of the test services (the default one, the ZeradEZA
// port and the one whose sql_mode holds NO_BACKSLASH_ESCAPES) and SQLite:
// the result sets a procedure selects, the rows of a write's RETURNING, the
// count its server reported and never a driver's "no count", and the
// statements the server will not prepare, which go as plain text on the
// same session with the same guards, timeout and cancel.
#include "zc_test/broker_fixture.hpp"
#include "zc_test/co_eventually.hpp"

#include "db/connection/held_connection.hpp"
#include "db/connection/query_registry.hpp"
#include "operations/connection_ops.hpp"
#include "tools/query/execute_script.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sqlite3.h>
#include <unistd.h>

#include <ostream>
#include <tuple>

namespace zeradeza_client::tools::query {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// ResultSet. It makes a failed comparison show the whole result. The elapsed time is left out,
// since the tests do not compare it.
void PrintTo(const ResultSet& result, std::ostream* out) {
    auto cells = [](const model::Row& row) {
        std::vector<std::string> texts;
        // A cell is optional text. A missing one prints as NULL, so in a failure message it looks
        // the same as a cell holding the text "NULL".
        for (const auto& cell : row)
            texts.push_back(cell ? *cell : "NULL");
        return fmt::format("{}", texts);
    };
    // The rows are turned to text first, because a row of optional cells is not printed directly:
    // {1, no value} becomes ["1", "NULL"].
    std::vector<std::string> rows;
    for (const auto& row : result.rows)
        rows.push_back(cells(row));
    *out << fmt::format("{{{} [{}] {} {} rows={} affected={} truncated={}}}", result.statement, result.kind,
                        result.columns, result.column_types, rows,
                        result.rows_affected ? std::to_string(*result.rows_affected) : "none", result.truncated);
}

} // namespace zeradeza_client::tools::query

namespace zeradeza_client::operations {
namespace {

using tools::query::ResultSet;
using Results = std::vector<ResultSet>;
using Rows = std::vector<model::Row>;
using Strings = std::vector<std::string>;

constexpr std::string_view CANCELLED = "QUERY_CANCELLED: the query was cancelled.";
// The "1s" in this text is the statement_timeout_secs = 1 that the timeout test sets. The two have
// to change together.
constexpr std::string_view TIMEOUT_1S = "QUERY_TIMEOUT: stopped after 1s — this connection's statement timeout. "
                                        "Raise or clear it in the connection settings if the query needs longer.";

// A result as the test states it: everything but the time it took.
ResultSet expected(std::string statement, std::string kind, Strings columns, Strings types, Rows rows,
                   std::optional<std::uint64_t> affected, bool truncated = false) {
    // elapsed_ms is not set here and keeps its default. The results compared with this one have
    // been through without_times, which sets theirs to 0.
    ResultSet result;
    result.statement = std::move(statement);
    result.kind = std::move(kind);
    result.columns = std::move(columns);
    result.column_types = std::move(types);
    result.rows = std::move(rows);
    result.rows_affected = affected;
    result.truncated = truncated;
    return result;
}

// A write or procedure call that returned no result set: its count alone.
ResultSet counted(std::string statement, std::uint64_t affected, std::string kind = "write") {
    return expected(std::move(statement), std::move(kind), {}, {}, {}, affected);
}

// Elapsed times differ from run to run, so they are set to 0 before whole results are compared
// with ==.
Results without_times(Results results) {
    for (auto& result : results)
        result.elapsed_ms = 0;
    return results;
}

// One server the suite runs against. The name becomes part of the test name, the connection id and
// the database name, so it has to be unique in SERVERS and made of plain letters and digits.
// port_key is the setting that gives the server's port.
struct Server {
    const char* name;
    const char* port_key;
};

// Without this GoogleTest would print the parameter as raw bytes, which for two pointers tells the
// reader nothing.
void PrintTo(const Server& server, std::ostream* out) {
    *out << server.name;
}

// Gives each instance a readable suffix in place of an index. GoogleTest accepts letters, digits
// and underscores here and refuses duplicates.
std::string server_name(const testing::TestParamInfo<Server>& info) {
    return info.param.name;
}

const Server SERVERS[] = {
    {"Default", "ZC_MARIADB_PORT"},
    {"ZeradEza", "ZC_ZERADEZA_PORT"},
    {"NoBackslashEscapes", "ZC_MARIADB_NO_BACKSLASH_PORT"},
};

// Other worktrees run these tests against the same servers at the same time.
std::string database_name(const Server& server) {
    // The process id separates runs, and the server name separates the instances within one run:
    // process 4242 gets stmt_results_4242_Default. The result is put into SQL without quotes, so
    // it has to stay a plain identifier.
    return fmt::format("stmt_results_{}_{}", ::getpid(), server.name);
}

// Gives each test its own fresh database holding a two-row table t and a set of procedures, and
// drops it afterwards. Tests may therefore change t freely, and can state its full contents at the
// end.
class StatementResults : public db::BrokerTest, public testing::WithParamInterface<Server> {
protected:
    void SetUp() override {
        auto record = mariadb(std::string("stmt-results-") + GetParam().name, GetParam().port_key);
        // Without settings a developer's run skips the tests, while a CI run fails, so that a
        // misconfigured CI cannot pass by testing nothing. Both macros return from SetUp, and
        // GoogleTest then leaves the test body out.
        if (!record) {
            if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
            GTEST_SKIP() << "test service settings missing";
        }
        m_record = *record;
        m_database = database_name(GetParam());
        m_conn = run(zc_test::open_connection(*m_broker, m_record));
        // An empty id is taken to mean that the connection did not open. TearDown uses the same
        // sign.
        ASSERT_FALSE(m_conn.config.id.empty());
        const auto d = m_database;
        // The drop comes first because a run that ended early under the same process id may have
        // left its database behind. The bodies can say plain t, since a MariaDB procedure runs
        // with its own database as the current one. seq_1_to_2500 is a virtual table of the
        // Sequence engine, long enough to pass the row cap. fails_midway and sleeps first return a
        // result set, so that the error or the wait comes in the middle of a reply.
        auto failures = run(zc_test::execute_each(
            m_conn,
            {
                "DROP DATABASE IF EXISTS " + d,
                "CREATE DATABASE " + d + " CHARACTER SET utf8mb4",
                "CREATE TABLE " + d + ".t (id INT PRIMARY KEY, v INT)",
                "INSERT INTO " + d + ".t VALUES (1, 10), (2, 20)",
                "CREATE PROCEDURE " + d + ".no_sets() BEGIN DECLARE x INT; SET x = 1; END",
                "CREATE PROCEDURE " + d + ".one_set() BEGIN SELECT id, v FROM t ORDER BY id; END",
                "CREATE PROCEDURE " + d +
                    ".two_sets() BEGIN SELECT id FROM t ORDER BY id; SELECT SUM(v) AS total FROM t; END",
                "CREATE PROCEDURE " + d +
                    ".only_writes() BEGIN INSERT INTO t VALUES (10, 1), (11, 1), (12, 1); "
                    "DELETE FROM t WHERE id >= 10; END",
                "CREATE PROCEDURE " + d + ".long_then_short() BEGIN SELECT seq FROM seq_1_to_2500; SELECT 7 AS n; END",
                "CREATE PROCEDURE " + d + ".fails_midway() BEGIN SELECT 1 AS first; SELECT * FROM no_such_table; END",
                "CREATE PROCEDURE " + d + ".sleeps() BEGIN SELECT 1 AS first; SELECT SLEEP(600); END",
            }));
        EXPECT_TRUE(failures.empty()) << fmt::format("{}", failures);
    }

    // GoogleTest calls this even when SetUp skipped or failed, so the id is checked before
    // anything is sent.
    void TearDown() override {
        if (!m_conn.config.id.empty()) run(db::Broker::execute(m_conn, "DROP DATABASE IF EXISTS " + m_database));
    }

    // Runs a script on the test's main connection. The default of no running query leaves the
    // script without a handle to cancel it by.
    std::expected<Results, std::string> script(const std::string& sql,
                                               std::shared_ptr<db::RunningQuery> running = nullptr) {
        return script_on(m_conn, sql, std::move(running));
    }

    // Runs the script with the test's database as the current one, so scripts name their tables
    // and procedures unqualified. An error becomes the text a user would read. With the false
    // passed here, a write on a production connection is refused with PRODUCTION_CONFIRM_REQUIRED,
    // which the guard test relies on.
    std::expected<Results, std::string> script_on(db::OpenConn conn, const std::string& sql,
                                                  std::shared_ptr<db::RunningQuery> running = nullptr) {
        auto ran = run(tools::query::execute_script(std::move(conn), sql, m_database, false, std::move(running)));
        if (!ran) return std::unexpected(db::run_error_text(ran.error()));
        return without_times(std::move(*ran));
    }

    // Reads what is really in the table, apart from what a script reported. The name is qualified
    // because no database is passed to this query, and the order is fixed so rows can be compared
    // by position. A failed read is reported and gives no rows.
    Rows table_rows() {
        auto rows = run(db::Broker::query(m_conn, "SELECT id, v FROM " + m_database + ".t ORDER BY id"));
        EXPECT_TRUE(rows) << rows.error();
        return rows ? rows->rows : Rows{};
    }

    // Another connection to the same server under its own id.
    db::OpenConn other_connection(const std::string& suffix, bool read_only, const std::string& name = "") {
        // Works on a copy, so m_record stays as SetUp left it. An empty name keeps the original
        // one.
        auto record = m_record;
        record.id += "-" + suffix;
        record.read_only = read_only;
        if (!name.empty()) record.name = name;
        return run(zc_test::open_connection(*m_broker, record));
    }

    // Kept after SetUp because several tests copy it, change the id and a limit or flag, and open
    // a further connection.
    model::ConnConfig m_record;
    std::string m_database;
    db::OpenConn m_conn;
};

INSTANTIATE_TEST_SUITE_P(Servers, StatementResults, testing::ValuesIn(SERVERS), server_name);

// Four calls give five results, because two_sets gives one for each of its result sets, both
// carrying the same statement text. A call without any result set still gives one entry, which
// holds its count.
TEST_P(StatementResults, ProcedureCallsGiveEachResultSetAndTheCallsCount) {
    auto ran = script("CALL no_sets(); CALL one_set(); CALL two_sets(); CALL only_writes()");
    ASSERT_TRUE(ran) << ran.error();
    const Results want = {
        counted("CALL no_sets()", 0),
        expected("CALL one_set()", "write", {"id", "v"}, {"INT", "INT"}, {{"1", "10"}, {"2", "20"}}, 0),
        expected("CALL two_sets()", "write", {"id"}, {"INT"}, {{"1"}, {"2"}}, 0),
        expected("CALL two_sets()", "write", {"total"}, {"DECIMAL"}, {{"30"}}, 0),
        // The server counts the rows the procedure's statements changed: three
        // inserted, three deleted.
        counted("CALL only_writes()", 6),
    };
    EXPECT_EQ(*ran, want);
    // only_writes removes the rows it inserted, so the table must be as SetUp made it.
    EXPECT_EQ(table_rows(), (Rows{{"1", "10"}, {"2", "20"}}));
}

TEST_P(StatementResults, EachProcedureResultSetIsCappedOnItsOwn) {
    // Prepared, and as plain text, which the server will not prepare: a
    // procedure's rows past the cap are read and dropped, and its next
    // result set follows on the same session.
    for (const auto& [call, kind, affected] : {
             // The two ways differ in what they report: the prepared call is a write with count 0,
             // while EXECUTE IMMEDIATE is of unknown kind and has no count. The rows must be the
             // same for both.
             std::tuple<std::string, std::string, std::optional<std::uint64_t>>{"CALL long_then_short()", "write", 0},
             {"EXECUTE IMMEDIATE 'CALL long_then_short()'", "unknown", std::nullopt},
         }) {
        SCOPED_TRACE(call);
        auto ran = script(call + "; SELECT 'after' AS next");
        ASSERT_TRUE(ran) << ran.error();
        // The three are the capped set, the procedure's second set and the SELECT that follows.
        ASSERT_EQ(ran->size(), 3u);
        const auto& capped = (*ran)[0];
        EXPECT_EQ(capped.columns, Strings{"seq"});
        ASSERT_EQ(capped.rows.size(), tools::query::MAX_ROWS);
        EXPECT_EQ(capped.rows.front(), model::Row{"1"});
        // The sequence starts at 1, so the last row kept has the value of the cap, 2000. The other
        // 500 rows must be taken off the connection, or the next result would not be read
        // correctly.
        EXPECT_EQ(capped.rows.back(), model::Row{"2000"});
        EXPECT_TRUE(capped.truncated);
        EXPECT_EQ(capped.rows_affected, affected);
        EXPECT_EQ((*ran)[1], expected(call, kind, {"n"}, {"INT"}, {{"7"}}, affected));
        EXPECT_EQ((*ran)[2],
                  expected("SELECT 'after' AS next", "read", {"next"}, {"VARCHAR"}, {{"after"}}, std::nullopt));
    }
    // Here the capped set is the last of its statement, so the rows to be dropped stand directly
    // before the next statement's reply.
    auto text = script("EXECUTE IMMEDIATE 'SELECT seq FROM seq_1_to_2500'; SELECT 'after' AS next");
    ASSERT_TRUE(text) << text.error();
    ASSERT_EQ(text->size(), 2u);
    EXPECT_EQ((*text)[0].rows.size(), tools::query::MAX_ROWS);
    EXPECT_TRUE((*text)[0].truncated);
    EXPECT_EQ((*text)[1].rows, Rows{{"after"}});
}

TEST_P(StatementResults, WritesReturningRowsGiveThemWithTheServersCount) {
    // The statements build on each other: rows 3 and 4 are inserted and later deleted, row 2 is
    // replaced by 22, so twice is 44, and row 1 goes from 10 to 11.
    auto ran = script("INSERT INTO t VALUES (3, 30), (4, 40) RETURNING id, v;\n"
                      "REPLACE INTO t VALUES (2, 22) RETURNING id, v * 2 AS twice;\n"
                      "DELETE FROM t WHERE id >= 3 RETURNING id;\n"
                      "DELETE FROM t WHERE id = 99 RETURNING id;\n"
                      "UPDATE t SET v = v + 1 WHERE id = 1");
    ASSERT_TRUE(ran) << ran.error();
    // A reply that is a result set carries no count; a result set without
    // rows shows no columns, as every read does.
    const Results want = {
        expected("INSERT INTO t VALUES (3, 30), (4, 40) RETURNING id, v", "write", {"id", "v"}, {"INT", "INT"},
                 {{"3", "30"}, {"4", "40"}}, 0),
        expected("REPLACE INTO t VALUES (2, 22) RETURNING id, v * 2 AS twice", "write", {"id", "twice"},
                 {"INT", "BIGINT"}, {{"2", "44"}}, 0),
        expected("DELETE FROM t WHERE id >= 3 RETURNING id", "write", {"id"}, {"INT"}, {{"3"}, {"4"}}, 0),
        counted("DELETE FROM t WHERE id = 99 RETURNING id", 0),
        counted("UPDATE t SET v = v + 1 WHERE id = 1", 1),
    };
    EXPECT_EQ(*ran, want);
    // Proves that the writes took effect although those that returned rows report a count of 0.
    EXPECT_EQ(table_rows(), (Rows{{"1", "11"}, {"2", "22"}}));
}

TEST_P(StatementResults, StatementsTheServerWillNotPrepareRunAsText) {
    // A prepared statement's name belongs to the session that made it, so EXECUTE and DEALLOCATE
    // succeed only if the whole script stays on one session.
    auto ran = script("PREPARE s FROM 'SELECT id, v, v / 3 AS third FROM t ORDER BY id';\n"
                      "EXECUTE s;\n"
                      "SELECT id, v, v / 3 AS third FROM t ORDER BY id;\n"
                      "DEALLOCATE PREPARE s;\n"
                      "PREPARE w FROM 'UPDATE t SET v = v + 100 WHERE id = 2';\n"
                      "EXECUTE w;\n"
                      "EXECUTE IMMEDIATE 'SELECT 42 AS answer';\n"
                      "SELECT v FROM t WHERE id = 2");
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_EQ(ran->size(), 8u);
    // MariaDB's division adds four decimals by default, so 10 / 3 reads 3.3333 and 20 / 3 reads
    // 6.6667.
    const Rows table = {{"1", "10", "3.3333"}, {"2", "20", "6.6667"}};
    // PREPARE, EXECUTE and DEALLOCATE are of no kind the guards know: they
    // need the write authorization and carry no count.
    for (std::size_t i : {0u, 3u, 4u, 5u})
        EXPECT_EQ((*ran)[i], expected((*ran)[i].statement, "unknown", {}, {}, {}, std::nullopt));
    // The same SELECT ran once through EXECUTE s and once directly. Comparing the two catches a
    // difference in how text and prepared replies turn into column types and cells.
    EXPECT_EQ((*ran)[1],
              expected("EXECUTE s", "unknown", {"id", "v", "third"}, {"INT", "INT", "DECIMAL"}, table, std::nullopt));
    // The plain-text result reads exactly as the prepared one.
    auto direct = (*ran)[2];
    EXPECT_EQ(direct.kind, "read");
    EXPECT_EQ(direct.columns, (*ran)[1].columns);
    EXPECT_EQ(direct.column_types, (*ran)[1].column_types);
    EXPECT_EQ(direct.rows, (*ran)[1].rows);
    EXPECT_EQ((*ran)[6], expected("EXECUTE IMMEDIATE 'SELECT 42 AS answer'", "unknown", {"answer"}, {"INT"}, {{"42"}},
                                  std::nullopt));
    // 20 + 100: EXECUTE w reported neither rows nor a count, so this read is the proof that its
    // UPDATE ran.
    EXPECT_EQ((*ran)[7].rows, (Rows{{"120"}}));
}

TEST_P(StatementResults, ScriptsTheClientRunsStillRun) {
    // SHOW WARNINGS reports on the statement before it in the same session, so nothing else may
    // run in between. The transaction and the variable @v need that one session as well.
    auto ran = script("INSERT IGNORE INTO t VALUES (1, 99); SHOW WARNINGS;\n"
                      "START TRANSACTION; INSERT INTO t VALUES (5, 50); SELECT COUNT(*) AS n FROM t; ROLLBACK;\n"
                      "SELECT COUNT(*) AS n FROM t;\n"
                      "SELECT v INTO @v FROM t WHERE id = 2; SELECT @v AS v;\n"
                      "VALUES (1, 'a'), (2, 'b')");
    ASSERT_TRUE(ran) << ran.error();
    // Inside the transaction the count is 3, and after ROLLBACK it is 2 again. The ignored
    // duplicate changes no row, hence 0. SELECT ... INTO hands its value to the variable, so it is
    // a read with neither columns nor rows.
    const Results want = {
        counted("INSERT IGNORE INTO t VALUES (1, 99)", 0),
        expected("SHOW WARNINGS", "read", {"Level", "Code", "Message"}, {"VARCHAR", "INT UNSIGNED", "VARCHAR"},
                 {{"Warning", "1062", "Duplicate entry '1' for key 'PRIMARY'"}}, std::nullopt),
        counted("START TRANSACTION", 0, "session"),
        counted("INSERT INTO t VALUES (5, 50)", 1),
        expected("SELECT COUNT(*) AS n FROM t", "read", {"n"}, {"BIGINT"}, {{"3"}}, std::nullopt),
        counted("ROLLBACK", 0, "session"),
        expected("SELECT COUNT(*) AS n FROM t", "read", {"n"}, {"BIGINT"}, {{"2"}}, std::nullopt),
        expected("SELECT v INTO @v FROM t WHERE id = 2", "read", {}, {}, {}, std::nullopt),
        expected("SELECT @v AS v", "read", {"v"}, {"BIGINT"}, {{"20"}}, std::nullopt),
        expected("VALUES (1, 'a'), (2, 'b')", "read", {"1", "a"}, {"INT", "VARCHAR"}, {{"1", "a"}, {"2", "b"}},
                 std::nullopt),
    };
    EXPECT_EQ(*ran, want);

    // The help topics and the timings in the ANALYZE output depend on the server, so the checks
    // cover columns, kind and one known key instead of full results.
    auto help = script("HELP 'contents'; ANALYZE FORMAT=JSON SELECT id FROM t WHERE id = 1");
    ASSERT_TRUE(help) << help.error();
    ASSERT_EQ(help->size(), 2u);
    EXPECT_EQ((*help)[0].columns, (Strings{"source_category_name", "name", "is_it_category"}));
    EXPECT_FALSE((*help)[0].rows.empty());
    EXPECT_EQ((*help)[1].kind, "unknown");
    EXPECT_EQ((*help)[1].columns, Strings{"ANALYZE"});
    ASSERT_EQ((*help)[1].rows.size(), 1u);
    // The cell is optional, and the next check dereferences it.
    ASSERT_TRUE((*help)[1].rows[0][0]);
    EXPECT_NE((*help)[1].rows[0][0]->find("\"query_block\""), std::string::npos) << *(*help)[1].rows[0][0];
}

// Covers an error that arrives after part of a reply has been received and one that arrives at
// once, each followed by a new script on the same connection.
TEST_P(StatementResults, AFailureAfterAProceduresFirstResultSetIsTheScriptsAndTheSessionServesOn) {
    for (const std::string failing : {"CALL fails_midway()", "EXECUTE IMMEDIATE 'SELECT * FROM no_such_table'"}) {
        SCOPED_TRACE(failing);
        auto ran = script("SELECT 1 AS before_it; " + failing + "; SELECT 2");
        // The error replaces the whole result: what SELECT 1 returned before it is not handed
        // back.
        ASSERT_FALSE(ran);
        EXPECT_NE(ran.error().find("no_such_table' doesn't exist"), std::string::npos) << ran.error();
        // Replies left over from the failed call would be taken for answers to these statements.
        // Two sets from the call and one from the SELECT make the three results.
        auto next = script("CALL two_sets(); SELECT 3 AS n");
        ASSERT_TRUE(next) << next.error();
        ASSERT_EQ(next->size(), 3u);
        EXPECT_EQ((*next)[2].rows, Rows{{"3"}});
    }
}

TEST_P(StatementResults, TheDriversNoCountNeverReachesACaller) {
    // Broker::execute is given no database here, so every name is qualified, also within the
    // quoted EXECUTE IMMEDIATE text.
    const auto d = m_database;
    // The order matters, as the entries share one table: row 7 is inserted and then deleted, while
    // 8 and 9 stay for the final check. Unlike a script result, which leaves the count out for
    // EXECUTE IMMEDIATE, this call reports the 2 inserted rows, and 0 for a SELECT.
    for (const auto& [sql, count] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"CALL " + d + ".two_sets()", 0},
             {"CALL " + d + ".only_writes()", 6},
             {"INSERT INTO " + d + ".t VALUES (7, 70) RETURNING id", 0},
             {"DELETE FROM " + d + ".t WHERE id = 7", 1},
             {"EXECUTE IMMEDIATE 'INSERT INTO " + d + ".t VALUES (8, 80), (9, 90)'", 2},
             {"EXECUTE IMMEDIATE 'SELECT 1'", 0},
             {"SELECT 1", 0},
         }) {
        SCOPED_TRACE(sql);
        auto affected = run(db::Broker::execute(m_conn, sql));
        ASSERT_TRUE(affected) << affected.error();
        EXPECT_EQ(*affected, count);
    }
    // A failure after the first result set is the statement's, not dropped
    // with the rest of the reply.
    auto failed = run(db::Broker::execute(m_conn, "CALL " + d + ".fails_midway()"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("no_such_table' doesn't exist"), std::string::npos) << failed.error();
    EXPECT_EQ(table_rows(), (Rows{{"1", "10"}, {"2", "20"}, {"8", "80"}, {"9", "90"}}));
}

TEST_P(StatementResults, ReadOnlyAndProductionConnectionsGuardCallsAndReturningWrites) {
    // No field here says "production": the second record differs from m_record in its id,
    // read_only and name alone.
    auto read_only = other_connection("ro", true, "reports");
    auto production = other_connection("prod", false, "live orders");
    // Each script needs write authorization for a different reason: a procedure call, a write that
    // returns rows, and statements of unknown kind. In the second the write follows a harmless
    // read, and the script as a whole must still be refused.
    for (const std::string sql : {"CALL one_set()", "SELECT 1; DELETE FROM t WHERE id = 1 RETURNING id",
                                  "PREPARE s FROM 'SELECT 1'; EXECUTE s"}) {
        SCOPED_TRACE(sql);
        auto refused = script_on(read_only, sql);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Connection 'reports' is read-only — refusing to write.");
        auto unconfirmed = script_on(production, sql);
        ASSERT_FALSE(unconfirmed);
        EXPECT_EQ(unconfirmed.error(),
                  "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'live orders'.");
    }
    // The refused DELETE of row 1 did not reach the table.
    EXPECT_EQ(table_rows(), (Rows{{"1", "10"}, {"2", "20"}}));
}

// Whether the first cell of `sql` reads `expected`.
asio::awaitable<bool> first_cell_reads(db::OpenConn conn, std::string sql, std::string expected) {
    // The result is an error, no row, or a row, and `co_return` checks them in that order. An
    // error, a missing row, an empty row and a NULL cell all give false, so a poll simply tries
    // again.
    auto reading = db::Broker::query_first_row(std::move(conn), std::move(sql));
    auto row = co_await std::move(reading);
    // `expected` is the parameter here and hides the function of the same name.
    co_return row&&* row && !(*row)->empty() && (**row)[0] == expected;
}

// Waits, bounded, until the sessions sleeping in `database` number `count`.
// The statements that sleep there sleep for ten minutes, past the bound, so
// one that was not stopped is still counted when the wait gives up.
asio::awaitable<bool> until_sleeping(db::OpenConn conn, std::string database, std::string count) {
    // The probe builds a new query for each try, as an awaitable can be awaited only once. 'User
    // sleep' is the state MariaDB shows for a session inside SLEEP(), and the filter on the
    // database keeps out sleepers of other runs. The count is compared as text, so callers pass
    // "0" or "1".
    const auto probe = [conn, database, count] {
        return first_cell_reads(
            conn,
            fmt::format("SELECT COUNT(*) FROM information_schema.processlist WHERE state = 'User sleep' AND db = '{}'",
                        database),
            count);
    };
    auto waiting = zc_test::co_eventually(probe);
    co_return co_await std::move(waiting);
}

TEST_P(StatementResults, TheTimeoutStopsProceduresAndTextStatementsOnTheServer) {
    auto record = m_record;
    record.id += "-timeout";
    // One second is far below the 600 of the sleepers, so a statement that ends soon was stopped
    // by the timeout.
    record.statement_timeout_secs = 1;
    auto bounded = run(zc_test::open_connection(*m_broker, record));
    for (const std::string sleeper : {"CALL sleeps()", "EXECUTE IMMEDIATE 'SELECT SLEEP(600)'"}) {
        SCOPED_TRACE(sleeper);
        auto ran = script_on(bounded, "SELECT 1; " + sleeper);
        ASSERT_FALSE(ran);
        EXPECT_EQ(ran.error(), TIMEOUT_1S);
        // Asked over the main connection: a client that merely stopped waiting would leave the
        // statement asleep on the server, and this would still count it.
        EXPECT_TRUE(run(until_sleeping(m_conn, m_database, "0")));
    }
    // The connection must serve again after its statements were stopped, and again for one that
    // goes as text.
    auto after = script_on(bounded, "EXECUTE IMMEDIATE 'SELECT 5'");
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ((*after)[0].rows, Rows{{"5"}});
}

// Shared between the cancelling coroutine, which writes it, and the test and script runner, which
// read it. It is held by shared_ptr because the coroutine runs detached.
struct Canceller {
    // The statement was seen sleeping before the cancel.
    bool seen = false;
    // Empty until cancel_query has answered. An error from it is stored as false.
    std::optional<bool> answer;
    // Set last, after the final use of the registry, since run_cancelled_script takes it as leave
    // to destroy the registry.
    bool done = false;
};

// Cancels once the script's statement sleeps; when it is never seen to, the
// cancel still goes, so the script ends and the test reports why.
asio::awaitable<void> cancel_once_sleeping(std::shared_ptr<db::Broker> broker, db::QueryRegistry* registry,
                                           db::OpenConn conn, std::string database, std::string token,
                                           std::shared_ptr<Canceller> canceller) {
    // The script's own sleeper is the one statement expected to sleep in this database, so a count
    // of 1 means it has reached the server.
    auto waiting = until_sleeping(conn, database, "1");
    canceller->seen = co_await std::move(waiting);
    // The token finds the running script in the registry. The registry is borrowed by reference
    // and has to outlive this call.
    auto cancelling = cancel_query(std::move(broker), *registry, conn.config.id, std::move(token));
    auto cancelled = co_await std::move(cancelling);
    canceller->answer = cancelled.value_or(false);
    canceller->done = true;
}

asio::awaitable<std::expected<Results, db::RunError>> run_cancelled_script(std::shared_ptr<db::Broker> broker,
                                                                           db::OpenConn conn, std::string script,
                                                                           std::string database,
                                                                           std::shared_ptr<Canceller> canceller) {
    db::QueryRegistry registry;
    // Registered before the canceller starts, so the token is known whenever the cancel arrives.
    // registration.running() then ties that token to the script.
    auto registration = registry.register_token("stmt-results-token");
    auto executor = co_await asio::this_coro::executor;
    // Runs beside the script on the same executor. Being detached, it cannot be awaited, which is
    // why its end is polled through `done`.
    asio::co_spawn(executor, cancel_once_sleeping(broker, &registry, conn, database, "stmt-results-token", canceller),
                   asio::detached);
    auto ran = co_await tools::query::execute_script(conn, std::move(script), database, false, registration.running());
    // The canceller uses the registry: it ends before the registry does.
    for (int i = 0; i < 1000 && !canceller->done; ++i) {
        // At most 1000 pauses of 10 ms, about ten seconds. Waiting on a timer instead of blocking
        // lets the canceller go on when both share a thread.
        asio::steady_timer pause(executor, std::chrono::milliseconds(10));
        co_await pause.async_wait(asio::use_awaitable);
    }
    co_return ran;
}

TEST_P(StatementResults, CancelStopsAStatementThatWentAsText) {
    // A broker of its own, held by shared_ptr because the cancelling coroutine keeps a share of
    // it. The test therefore disconnects its connection itself at the end.
    auto broker = std::make_shared<db::Broker>();
    auto record = m_record;
    record.id += "-cancel";
    auto conn = run(zc_test::open_connection(*broker, record));
    auto canceller = std::make_shared<Canceller>();
    auto ran = run(run_cancelled_script(broker, conn,
                                        "SELECT 1; EXECUTE IMMEDIATE 'SELECT SLEEP(600)'; INSERT INTO t VALUES (9, 9)",
                                        m_database, canceller));
    // If the statement was not seen asleep, the cancel may have come at another moment, and the
    // checks below would say little about stopping a running statement.
    EXPECT_TRUE(canceller->seen) << "the statement was never seen sleeping on the server";
    ASSERT_FALSE(ran);
    EXPECT_EQ(db::run_error_text(ran.error()), CANCELLED);
    EXPECT_EQ(canceller->answer, std::optional<bool>(true));
    EXPECT_TRUE(run(until_sleeping(m_conn, m_database, "0")));
    // The script's INSERT of row 9 comes after the cancelled statement, so its absence shows that
    // the script ended there.
    EXPECT_EQ(table_rows(), (Rows{{"1", "10"}, {"2", "20"}}));
    auto after = script_on(conn, "EXECUTE IMMEDIATE 'SELECT 6'");
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ((*after)[0].rows, Rows{{"6"}});
    run(broker->disconnect(record.id));
}

// SQLite tells from the statement whether it returns rows, and counts only
// the rows a statement itself changed.
class SqliteStatementResults : public db::BrokerTest {};

TEST_F(SqliteStatementResults, ReturningRowsAndCountsOfTheStatementItself) {
    const auto path = zc_test::scratch_dir(fmt::format("stmt-results-lite-{}", ::getpid())) + "/db.sqlite";
    // Removes a file left by an earlier run with the same process id, which would already hold
    // table t. A missing file is no error.
    std::filesystem::remove(path);
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &file), SQLITE_OK);
    sqlite3_exec(file, "CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
    // The table is made through a handle of its own, closed before the broker opens the same file.
    sqlite3_close(file);
    model::ConnConfig record;
    record.id = record.name = "stmt-results-lite";
    record.engine = model::Engine::Sqlite;
    record.path = path;
    auto conn = run(zc_test::open_connection(*m_broker, record));

    // No database is named, as the file itself is the database, and there is no running query to
    // cancel by.
    auto ran = run(tools::query::execute_script(
        conn,
        "INSERT INTO t VALUES (1, 10), (2, 20) RETURNING id, v * 2 AS twice; BEGIN; "
        "UPDATE t SET v = v + 1 RETURNING v; CREATE TABLE u (a); COMMIT; SELECT COUNT(*) AS n FROM t; "
        "WITH RECURSIVE c(x) AS (SELECT 3 UNION ALL SELECT x + 1 FROM c WHERE x < 2600) "
        "INSERT INTO t SELECT x, 0 FROM c RETURNING id",
        std::nullopt, false, nullptr));
    ASSERT_TRUE(ran) << db::run_error_text(ran.error());
    auto results = without_times(std::move(*ran));
    ASSERT_EQ(results.size(), 7u);
    // Unlike MariaDB, SQLite gives both the returned rows and the true count, here 2.
    EXPECT_EQ(results[0], expected("INSERT INTO t VALUES (1, 10), (2, 20) RETURNING id, v * 2 AS twice", "write",
                                   {"id", "twice"}, {"INTEGER", "INTEGER"}, {{"1", "20"}, {"2", "40"}}, 2));
    // BEGIN, CREATE and COMMIT change no row, whatever the statement before.
    EXPECT_EQ(results[1], counted("BEGIN", 0, "session"));
    EXPECT_EQ(results[2],
              expected("UPDATE t SET v = v + 1 RETURNING v", "write", {"v"}, {"INTEGER"}, {{"11"}, {"21"}}, 2));
    // SQLite's own change counter keeps the value of the last write, so reading it blindly would
    // show the UPDATE's 2 here.
    EXPECT_EQ(results[3], counted("CREATE TABLE u (a)", 0, "ddl"));
    EXPECT_EQ(results[4], counted("COMMIT", 0, "session"));
    EXPECT_EQ(results[5].rows, Rows{{"2"}});
    // Cut at the row cap, the insert has still made every row.
    const auto& capped = results[6];
    EXPECT_EQ(capped.rows.size(), tools::query::MAX_ROWS);
    EXPECT_TRUE(capped.truncated);
    // The recursion starts at 3 and its last step turns 2599 into 2600, so it makes 2600 - 3 + 1 =
    // 2598 rows. The count covers them all, although only the capped number is returned. SQLite
    // completes the changes of a RETURNING statement before it hands out the first row.
    EXPECT_EQ(capped.rows_affected, std::optional<std::uint64_t>(2598));
    auto count = run(db::Broker::query_first_row(conn, "SELECT COUNT(*) FROM t"));
    ASSERT_TRUE(count && *count);
    // The 2 rows from the first INSERT plus 2598 from the last.
    EXPECT_EQ(**count, model::Row{"2600"});
}

} // namespace
} // namespace zeradeza_client::operations
