// Held sessions and cancellation for real: long statements on MariaDB,
// ZeradEZA Server, SQLite and ClickHouse stopped by cancel_query or the
// deadline, round after round, with the server's own list of running
// statements as the judge; the registry's bookkeeping; and late cancels that
// must not kill another command's statement.
#include "zc_test/async_run.hpp"
#include "zc_test/broker_fixture.hpp"
#include "zc_test/broker_setup.hpp"
#include "zc_test/co_eventually.hpp"
#include "zc_test/eventually.hpp"
#include "zc_test/held_proxy.hpp"
#include "zc_test/sqlite_lock_holder.hpp"

#include <asio/steady_timer.hpp>

#include "db/connection/held_connection.hpp"
#include "db/connection/query_registry.hpp"
#include "operations/connection_ops.hpp"
#include "tools/query/execute_script.hpp"

#include <tirlo/runtime/runtime.hpp>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <barrier>
#include <thread>

namespace zeradeza_client::operations {

using db::BrokerTest;

namespace {

using Clock = std::chrono::steady_clock;
using RowsOutcome = std::expected<model::QueryRows, db::RunError>;

// Exactly what the interface reads for a cancelled statement.
void expect_cancelled(const RowsOutcome& outcome) {
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, db::RunErrorKind::Cancelled);
    EXPECT_EQ(db::run_error_text(outcome.error()), "QUERY_CANCELLED: the query was cancelled.");
}

// Whether a counting probe should find its statement on the server or not.
enum class Seen { Present, Gone };

// Whether the count `sql` answers is above 0 (`Present`) or is 0 (`Gone`).
asio::awaitable<bool> count_is_seen(db::OpenConn conn, std::string sql, Seen seen) {
    auto reading = db::Broker::query_first_row(std::move(conn), std::move(sql));
    auto row = co_await std::move(reading);
    if (!row || !*row || (*row)->empty() || !(**row)[0]) co_return false;
    co_return (*(**row)[0] != "0") == (seen == Seen::Present);
}

// Waits, bounded, until the count `sql` answers is above 0 (the long
// statement has reached the server) or is 0 (it has left it).
asio::awaitable<bool> until_count(db::OpenConn conn, std::string sql, Seen seen) {
    const auto probe = [conn, sql, seen] { return count_is_seen(conn, sql, seen); };
    auto waiting = zc_test::co_eventually(probe);
    co_return co_await std::move(waiting);
}

// How long a statement that holds until it is stopped sleeps on the server:
// far past every bound a test waits, so it ends only by a kill, and a kill
// that never came shows as a statement still there.
constexpr int HOLD_SECONDS = 600;

std::string sqlite_file(const std::string& name) {
    auto path = zc_test::scratch_dir(name) + "/db.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_close(db);
    return path;
}

constexpr const char* ENDLESS_CTE = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                    "SELECT count(*) FROM c";

asio::awaitable<void> cancel_after(std::shared_ptr<db::RunningQuery> running, Clock::duration delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
    running->cancel();
}

struct SqliteRun {
    RowsOutcome outcome;
    Clock::duration elapsed{};
    bool pool_healthy = false;
};

// The endless statement on a held SQLite session, stopped by a cancel after
// `cancel_delay` or by the deadline alone.
asio::awaitable<SqliteRun> run_endless_sqlite(db::OpenConn conn, std::optional<Clock::duration> cancel_delay,
                                              std::optional<Clock::duration> deadline) {
    SqliteRun result;
    auto running = std::make_shared<db::RunningQuery>();
    auto held = co_await db::Broker::hold(conn);
    if (!held) {
        result.outcome = std::unexpected(db::run_failed(held.error()));
        co_return result;
    }
    std::optional<Clock::time_point> until;
    if (deadline) until = Clock::now() + *deadline;
    // A named signal rather than a conditional temporary inside the co_await
    // below (GCC 12 destroys such temporaries twice).
    std::shared_ptr<db::RunningQuery> signal = cancel_delay ? running : nullptr;
    held->set_interrupt(signal, until);
    // The executor is fetched in a statement of its own: GCC 12 destroys the
    // temporaries of a full expression that holds a co_await twice.
    auto executor = co_await asio::this_coro::executor;
    if (cancel_delay) asio::co_spawn(executor, cancel_after(running, *cancel_delay), asio::detached);
    auto start = Clock::now();
    result.outcome = co_await held->query_cancellable(ENDLESS_CTE, 2000, signal);
    result.elapsed = Clock::now() - start;
    co_await db::HeldConnection::discard(std::move(*held));
    auto after = co_await db::Broker::query(conn, "SELECT 1");
    result.pool_healthy = after.has_value();
    co_return result;
}

TEST_F(BrokerTest, SqliteEndlessCteStopsOnCancelAndOnDeadline) {
    model::ConnConfig record;
    record.id = "broker-cancel-sqlite";
    record.engine = model::Engine::Sqlite;
    record.path = sqlite_file("broker-cancel-sqlite");
    auto conn = run(zc_test::open_connection(*m_broker, record));

    auto cancelled = run(run_endless_sqlite(conn, std::chrono::milliseconds(200), std::nullopt));
    expect_cancelled(cancelled.outcome);
    EXPECT_LT(cancelled.elapsed, zc_test::STATE_BOUND);
    EXPECT_TRUE(cancelled.pool_healthy);

    auto timed_out = run(run_endless_sqlite(conn, std::nullopt, std::chrono::milliseconds(200)));
    ASSERT_FALSE(timed_out.outcome);
    EXPECT_EQ(timed_out.outcome.error().kind, db::RunErrorKind::Failed);
    EXPECT_NE(timed_out.outcome.error().detail.find("interrupt"), std::string::npos)
        << timed_out.outcome.error().detail;
    EXPECT_LT(timed_out.elapsed, zc_test::STATE_BOUND);
    EXPECT_TRUE(timed_out.pool_healthy);
}

TEST_F(BrokerTest, CancelBeforeTheFirstWaitSendsNothing) {
    model::ConnConfig record;
    record.id = "broker-cancel-early";
    record.engine = model::Engine::Sqlite;
    record.path = sqlite_file("broker-cancel-early");
    auto conn = run(zc_test::open_connection(*m_broker, record));
    auto outcome = run([](db::OpenConn conn) -> asio::awaitable<RowsOutcome> {
        auto running = std::make_shared<db::RunningQuery>();
        running->cancelled = true;
        auto held = co_await db::Broker::hold(conn);
        // A statement that would fail if it ran.
        auto rows = co_await held->query_cancellable("SELECT * FROM no_such_table", 10, running);
        co_await db::HeldConnection::discard(std::move(*held));
        co_return rows;
    }(conn));
    expect_cancelled(outcome);
}

// A cancel and the run's giving up of its session meet in one order: either
// the cancel learns the session and the run then discards it, or the run
// gives it up first and the cancel finds nothing to stop. Never a session
// both given back and killed, nor one kept but not killed.
TEST(RunningQueryTest, CancelAndTheRunsEndMeetInOneOrder) {
    db::RunningQuery cancelled_first;
    cancelled_first.set_session("c", 7);
    const auto session = cancelled_first.cancel();
    EXPECT_EQ(session.connection_id, "c");
    EXPECT_EQ(session.session_id, 7u);
    EXPECT_TRUE(cancelled_first.forget_session());

    db::RunningQuery ended_first;
    ended_first.set_session("c", 7);
    EXPECT_FALSE(ended_first.forget_session());
    EXPECT_EQ(ended_first.cancel().session_id, 0u);
    EXPECT_TRUE(ended_first.cancelled.load());

    constexpr int PAIRS = 20000;
    std::vector<std::unique_ptr<db::RunningQuery>> entries;
    for (int i = 0; i < PAIRS; ++i) {
        entries.push_back(std::make_unique<db::RunningQuery>());
        entries.back()->set_session("c", static_cast<std::uint64_t>(i) + 1);
    }
    std::vector<std::uint64_t> killed(PAIRS);
    std::vector<char> discarded(PAIRS);
    std::barrier both(2);
    std::thread canceller([&] {
        for (int i = 0; i < PAIRS; ++i) {
            both.arrive_and_wait();
            killed[i] = entries[i]->cancel().session_id;
        }
    });
    for (int i = 0; i < PAIRS; ++i) {
        both.arrive_and_wait();
        discarded[i] = entries[i]->forget_session() ? 1 : 0;
    }
    canceller.join();
    int mismatches = 0;
    for (int i = 0; i < PAIRS; ++i)
        if ((killed[i] != 0) != (discarded[i] != 0)) ++mismatches;
    EXPECT_EQ(mismatches, 0);
}

TEST(QueryRegistryTest, RemoveLeavesANewerRegistrationOfTheSameToken) {
    db::QueryRegistry registry;
    auto first = registry.register_token("t");
    auto second = registry.register_token("t");
    EXPECT_EQ(registry.get("t"), second.running());
    registry.remove(first);
    EXPECT_EQ(registry.get("t"), second.running());
    registry.remove(second);
    EXPECT_EQ(registry.get("t"), nullptr);
    {
        auto dropped = registry.register_token("u");
        EXPECT_NE(registry.get("u"), nullptr);
    }
    // Dropping a registration removes it, as when a command's task ends early.
    EXPECT_EQ(registry.get("u"), nullptr);
}

TEST_F(BrokerTest, CancelAnswers) {
    auto broker = std::make_shared<db::Broker>();
    db::QueryRegistry registry;
    EXPECT_EQ(run(cancel_query(broker, registry, "any", "unknown")), false);
    auto registration = registry.register_token("known");
    // No held session yet: flag and signal only.
    EXPECT_EQ(run(cancel_query(broker, registry, "any", "known")), true);
    EXPECT_TRUE(registration.running()->cancelled.load());
    // A session on a connection that is closed now: the flag is set and the
    // answer is the look-up's text.
    registration.running()->set_session("gone", 42);
    auto failed = run(cancel_query(broker, registry, "gone", "known"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no open connection with id 'gone'");
}

TEST_F(BrokerTest, HoldAndUseDatabase) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-use"));
    auto conn = run(zc_test::open_connection(*m_broker, record));
    auto outcome = run([](db::OpenConn conn) -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> seen;
        auto held = co_await db::Broker::hold(conn);
        if (!held) co_return std::vector<std::string>{held.error()};
        auto blank = co_await held->use_database("   ");
        seen.push_back(blank ? "ok" : blank.error());
        auto used = co_await held->use_database(" mysql ");
        seen.push_back(used ? "ok" : used.error());
        auto db = co_await held->query_cancellable("SELECT DATABASE()", 10, nullptr);
        seen.push_back(db ? db->rows.at(0).at(0).value_or("NULL") : db.error().detail);
        auto unknown = co_await held->use_database("broker_no_such_db");
        seen.push_back(unknown ? "ok" : unknown.error().substr(0, 16));
        co_await db::HeldConnection::discard(std::move(*held));
        co_return seen;
    }(conn));
    EXPECT_EQ(outcome, (std::vector<std::string>{"ok", "ok", "mysql", "Unknown database"}));
}

TEST(SessionIdTest, ParsesOnlyPlainDecimal) {
    struct Case {
        model::Cell cell;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"42", 42},
        {"+7", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell.value_or("NULL"));
        EXPECT_EQ(db::parse_session_id(c.cell), c.value);
    }
}

} // namespace
} // namespace zeradeza_client::operations

namespace zeradeza_client::operations {
namespace {

// What the next user of the pool sees after a script left a transaction,
// a session variable or an open transaction behind and its held session
// was released.
asio::awaitable<std::vector<std::string>> after_release(db::OpenConn conn, std::vector<std::string> script,
                                                        std::string probe) {
    std::vector<std::string> seen;
    {
        auto held = co_await db::Broker::hold(conn);
        if (!held) co_return std::vector<std::string>{held.error()};
        for (auto& statement : script) {
            auto done = co_await held->execute(std::move(statement));
            if (!done) seen.push_back(done.error());
        }
        co_await db::HeldConnection::release(std::move(*held));
    }
    auto row = co_await db::Broker::query_first_row(conn, std::move(probe));
    seen.push_back(row ? (*row ? (**row)[0].value_or("NULL") : "none") : row.error());
    co_return seen;
}

TEST_F(BrokerTest, ReleasedMySqlSessionCarriesNothingOver) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-release"));
    auto conn = run(zc_test::open_connection(*m_broker, record));
    // The pool hands out the session given back last, so the probe runs on
    // the released one.
    auto variable = run(after_release(conn, {"SET @broker_mark = 'left'"}, "SELECT @broker_mark"));
    EXPECT_EQ(variable, (std::vector<std::string>{"NULL"}));
    auto transaction = run(after_release(conn, {"START TRANSACTION"}, "SELECT @@in_transaction"));
    EXPECT_EQ(transaction, (std::vector<std::string>{"0"}));
    // The session set-up holds again after the reset.
    auto mode =
        run(after_release(conn, {"SET SESSION sql_mode = ''"}, "SELECT @@SESSION.sql_mode LIKE '%PIPES_AS_CONCAT%'"));
    EXPECT_EQ(mode, (std::vector<std::string>{"1"}));
}

// The first row's first cell of `again` as a second job reads it after its
// own `before`, on the session a first job gave back after running `script`
// and then `again`.
asio::awaitable<std::string> second_job_reads(db::OpenConn conn, std::vector<std::string> script,
                                              std::vector<std::string> before, std::string again) {
    {
        auto held = co_await db::Broker::hold(conn);
        if (!held) co_return held.error();
        for (auto& statement : script) {
            auto done = co_await held->execute(std::move(statement));
            if (!done) co_return done.error();
        }
        auto ran = co_await held->query_cancellable(again, 10, nullptr);
        if (!ran) co_return db::run_error_text(ran.error());
        co_await db::HeldConnection::release(std::move(*held));
    }
    auto held = co_await db::Broker::hold(conn);
    if (!held) co_return held.error();
    for (auto& statement : before) {
        auto done = co_await held->execute(std::move(statement));
        if (!done) co_return done.error();
    }
    auto ran = co_await held->query_cancellable(std::move(again), 10, nullptr);
    co_await db::HeldConnection::release(std::move(*held));
    if (!ran) co_return db::run_error_text(ran.error());
    co_return ran->rows.at(0).at(0).value_or("NULL");
}

// A prepared statement keeps the database and the SQL mode it was prepared
// under, so a text the previous job ran must not come to the next job
// prepared: there it reads as the next job's session reads it.
TEST_F(BrokerTest, ReleasedMySqlSessionsStatementsAreNotCarriedToTheNextJob) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-release-statements"));
    auto conn = run(zc_test::open_connection(*m_broker, record));
    const std::string first = fmt::format("zc_release_a_{}", ::getpid());
    const std::string second = fmt::format("zc_release_b_{}", ::getpid());
    for (const auto& [db, mark] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
        for (std::string sql :
             {"CREATE DATABASE IF NOT EXISTS " + db, "CREATE OR REPLACE TABLE " + db + ".t (v VARCHAR(8))",
              "INSERT INTO " + db + ".t VALUES ('" + mark + "')"})
            ASSERT_TRUE(run(db::Broker::execute(conn, std::move(sql))));
    }
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::vector<std::string> before;
        std::string again;
        const char* reads;
    };
    const Case cases[] = {
        {"the next job's database", {"USE " + first}, {"USE " + second}, "SELECT v FROM t", "second"},
        {"the next job's SQL mode",
         {"SET SESSION sql_mode = 'ANSI_QUOTES'"},
         {"SET SESSION sql_mode = 'ANSI_QUOTES'"},
         "SELECT \"v\" FROM " + first + ".t",
         "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(second_job_reads(conn, c.script, c.before, c.again)), c.reads);
    }
    for (const auto& db : {first, second})
        run(db::Broker::execute(conn, "DROP DATABASE IF EXISTS " + db));
}

TEST_F(BrokerTest, ReleasedSqliteSessionHasNoOpenTransaction) {
    model::ConnConfig record;
    record.id = "broker-release-sqlite";
    record.engine = model::Engine::Sqlite;
    record.path = sqlite_file("broker-release-sqlite");
    auto conn = run(zc_test::open_connection(*m_broker, record));
    auto seen = run(after_release(conn, {"CREATE TABLE t (x INTEGER)", "BEGIN", "INSERT INTO t VALUES (1)"},
                                  "SELECT count(*) FROM t"));
    EXPECT_EQ(seen, (std::vector<std::string>{"0"}));
}

} // namespace
} // namespace zeradeza_client::operations

// Cancels as the window sends them: the script runs as one task of a runtime
// with several workers and cancel_query as another, so the script may wake
// and end on one thread while the cancel still runs on another. Every race
// here is repeated for many rounds; one pass proves nothing.
namespace zeradeza_client::operations {
namespace {

using ScriptOutcome = std::expected<std::vector<tools::query::ResultSet>, db::RunError>;

constexpr int ROUNDS = 25;

void expect_script_cancelled(const ScriptOutcome& outcome) {
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, db::RunErrorKind::Cancelled) << outcome.error().detail;
    EXPECT_EQ(db::run_error_text(outcome.error()), "QUERY_CANCELLED: the query was cancelled.");
}

std::string processlist_count(const std::string& statement) {
    return fmt::format("SELECT count(*) FROM information_schema.processlist WHERE info = '{}'", statement);
}

// The first cell of the first row of `sql`, or the failure's text.
asio::awaitable<std::string> first_cell(db::OpenConn conn, std::string sql) {
    auto row = co_await db::Broker::query_first_row(std::move(conn), std::move(sql));
    if (!row) co_return row.error();
    if (!*row || (*row)->empty() || !(**row)[0]) co_return "none";
    co_return *(**row)[0];
}

asio::awaitable<void> pass_time(Clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<std::expected<bool, std::string>> cancel_query_after(std::shared_ptr<db::Broker> broker,
                                                                     db::QueryRegistry* registry, std::string id,
                                                                     std::string token, Clock::duration delay) {
    co_await pass_time(delay);
    co_return co_await cancel_query(std::move(broker), *registry, std::move(id), std::move(token));
}

class CancelRounds : public BrokerTest {
protected:
    ~CancelRounds() override {
        for (const auto& id : m_opened)
            on_runtime(m_shared->disconnect(id));
    }

    template <class T> T on_runtime(asio::awaitable<T> task) {
        auto started = zc_test::start(m_runtime.context(), std::move(task));
        return finish(started);
    }

    template <class T> static T finish(zc_test::Started<T>& started) { return started.get(std::chrono::seconds(60)); }

    db::OpenConn open(model::ConnConfig record) {
        m_opened.push_back(record.id);
        return on_runtime(zc_test::open_connection(*m_shared, std::move(record)));
    }

    // The script as a task of its own, cancellable through `running`.
    zc_test::Started<ScriptOutcome> start(db::OpenConn conn, std::string script,
                                          std::shared_ptr<db::RunningQuery> running) {
        return zc_test::start(
            m_runtime.context(),
            tools::query::execute_script(std::move(conn), std::move(script), std::nullopt, true, std::move(running)));
    }

    zc_test::Started<std::expected<bool, std::string>> cancel_later(const std::string& id, const std::string& token,
                                                                    Clock::duration delay) {
        return zc_test::start(m_runtime.context(), cancel_query_after(m_shared, &m_registry, id, token, delay));
    }

    bool cancel(const std::string& id, const std::string& token) {
        auto answer = on_runtime(cancel_query(m_shared, m_registry, id, token));
        EXPECT_TRUE(answer) << answer.error();
        return answer.value_or(false);
    }

    // One round: `statement`, which holds until it is stopped, runs under
    // `token` until `probe` counts it on the server, is cancelled, and must
    // leave the server (stopped there, not only abandoned here) and end as
    // cancelled.
    void cancel_once_running(const db::OpenConn& conn, const std::string& id, const std::string& statement,
                             const std::string& probe, const std::string& token) {
        auto registration = m_registry.register_token(token);
        auto task = start(conn, statement, registration.running());
        // A statement never seen is cancelled all the same, so the round ends.
        EXPECT_TRUE(on_runtime(until_count(conn, probe, Seen::Present))) << "the statement never reached the server";
        EXPECT_TRUE(cancel(id, token));
        EXPECT_TRUE(on_runtime(until_count(conn, probe, Seen::Gone))) << "the statement was not stopped on the server";
        expect_script_cancelled(finish(task));
        m_registry.remove(registration);
    }

    // A cancelled run on ClickHouse ends only once its request has, so its
    // end says the statement was stopped; one that went on anyway is stopped
    // through `killer` by its `tag`, so the test can end.
    void expect_cancelled_on_clickhouse(zc_test::Started<ScriptOutcome>& task, const db::OpenConn& killer,
                                        const std::string& tag) {
        if (!task.ended(zc_test::STATE_BOUND)) {
            ADD_FAILURE() << "the statement went on after the cancel";
            on_runtime(db::Broker::execute(
                killer,
                fmt::format("KILL QUERY WHERE query LIKE '%{} FROM system.numbers%' AND query NOT LIKE 'KILL%'", tag)));
        }
        expect_script_cancelled(finish(task));
    }

    tirlo::runtime::Runtime m_runtime{4};
    std::shared_ptr<db::Broker> m_shared = std::make_shared<db::Broker>();
    db::QueryRegistry m_registry;
    std::vector<std::string> m_opened;
};

struct MySqlServer {
    const char* name;
    const char* port_key;
};

class CancelRoundsMySql : public CancelRounds, public testing::WithParamInterface<MySqlServer> {
protected:
    std::optional<model::ConnConfig> record() {
        return mariadb(fmt::format("cancel-rounds-{}", GetParam().name), GetParam().port_key);
    }
    // A database of this process's own: the servers are shared with other
    // suites and runs.
    std::string database() const { return fmt::format("zc_cancel_rounds_{}_{}", ::getpid(), GetParam().name); }

    // `name` (id INT PRIMARY KEY, v INT NOT NULL) in this test's database,
    // holding the rows `fill` inserts; its qualified name.
    std::string create_table(const db::OpenConn& conn, const std::string& name, const std::string& fill) {
        const auto table = database() + "." + name;
        EXPECT_EQ(on_runtime(zc_test::execute_each(
                      conn, {"CREATE DATABASE IF NOT EXISTS " + database(),
                             "CREATE OR REPLACE TABLE " + table + " (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB",
                             "INSERT INTO " + table + " " + fill})),
                  std::vector<std::string>{});
        return table;
    }
};

TEST_P(CancelRoundsMySql, SleepLeavesTheServerAfterEveryCancel) {
    ZC_REQUIRE_RECORD(record, record());
    auto conn = open(record);
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        const auto sleeper = fmt::format("SELECT SLEEP({}) AS cancel_round_{}_{}", HOLD_SECONDS, ::getpid(), round);
        ASSERT_NO_FATAL_FAILURE(
            cancel_once_running(conn, record.id, sleeper, processlist_count(sleeper), fmt::format("sleep-{}", round)));
    }
}

TEST_P(CancelRoundsMySql, CancelledLongUpdateLeavesEveryRowAsItWas) {
    ZC_REQUIRE_RECORD(record, record());
    auto conn = open(record);
    const auto table = create_table(conn, "wide", "SELECT seq, 0 FROM mysql.seq_1_to_300");
    // Every row but the last is changed at once; at the last the statement
    // sleeps until it is stopped, so the cancel always finds 299 rows
    // changed and not yet committed.
    const auto update =
        fmt::format("UPDATE {} SET v = v + 1 WHERE id < 300 OR SLEEP({}) = 0 ORDER BY id", table, HOLD_SECONDS);
    const auto sleeping = processlist_count(update) + " AND state = 'User sleep'";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(
            cancel_once_running(conn, record.id, update, sleeping, fmt::format("update-{}", round)));
        EXPECT_EQ(on_runtime(first_cell(conn, "SELECT count(*) FROM " + table + " WHERE v <> 0")), "0");
    }
    on_runtime(db::Broker::execute(conn, "DROP DATABASE IF EXISTS " + database()));
}

// A cancel ends a read on the program's side at once, without the
// server-side kill that cancel_query sends after it: the run is cancelled
// here alone, while its statement sleeps on the server, and must end as
// cancelled all the same. The statement the cut session left on the server
// is then killed by the test.
TEST_P(CancelRoundsMySql, CancelWithoutTheKillEndsARead) {
    ZC_REQUIRE_RECORD(record, record());
    auto conn = open(record);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const auto sleeper = fmt::format("SELECT SLEEP({}) AS cancel_alone_{}_{}", HOLD_SECONDS, ::getpid(), round);
        const auto probe = processlist_count(sleeper);
        auto running = std::make_shared<db::RunningQuery>();
        auto task = start(conn, sleeper, running);
        EXPECT_TRUE(on_runtime(until_count(conn, probe, Seen::Present))) << "the statement never reached the server";
        running->cancel();
        expect_script_cancelled(finish(task));
        const auto id = on_runtime(
            first_cell(conn, fmt::format("SELECT id FROM information_schema.processlist WHERE info = '{}'", sleeper)));
        if (id != "none") on_runtime(db::Broker::execute(conn, "KILL QUERY " + id));
        EXPECT_TRUE(on_runtime(until_count(conn, probe, Seen::Gone)));
    }
}

// A cancel may land between the script's check before a statement and the
// statement's start on the server. Once cancel_query has answered, no
// statement of the script may still change anything. The script ends with a
// statement that holds until it is stopped, so every cancel finds it running.
TEST_P(CancelRoundsMySql, NoStatementOfACancelledScriptWritesAfterTheCancelAnswered) {
    ZC_REQUIRE_RECORD(record, record());
    auto conn = open(record);
    const auto table = create_table(conn, "steps", "VALUES (1, 0)");
    std::string script;
    for (int i = 0; i < 400; ++i)
        script += "UPDATE " + table + " SET v = v + 1 WHERE id = 1 AND SLEEP(0.002) = 0;\n";
    script += fmt::format("SELECT SLEEP({})", HOLD_SECONDS);
    const auto read_v = "SELECT v FROM " + table;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        const auto token = fmt::format("steps-{}", round);
        auto registration = m_registry.register_token(token);
        auto task = start(conn, script, registration.running());
        // Cancels spread over the script's first half second.
        on_runtime(pass_time(std::chrono::milliseconds(20 + (round * 37) % 480)));
        EXPECT_TRUE(cancel(record.id, token));
        const auto at_answer = on_runtime(first_cell(conn, read_v));
        expect_script_cancelled(finish(task));
        m_registry.remove(registration);
        EXPECT_EQ(on_runtime(first_cell(conn, read_v)), at_answer);
    }
    on_runtime(db::Broker::execute(conn, "DROP DATABASE IF EXISTS " + database()));
}

// A cancel that lands while or after the script gives its session up must
// never stop the statement of the command that takes the session next.
TEST_P(CancelRoundsMySql, LateCancelNeverStopsTheNextCommandsStatement) {
    ZC_REQUIRE_RECORD(record, record());
    auto conn = open(record);
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        const auto token = fmt::format("late-{}", round);
        auto registration = m_registry.register_token(token);
        auto task = start(conn, "SELECT 1", registration.running());
        auto cancelling = cancel_later(record.id, token, std::chrono::microseconds(200 * round));
        const auto outcome = finish(task);
        // The next command, on the session the pool gives back first.
        const auto next = on_runtime(first_cell(conn, "SELECT SLEEP(0.3)"));
        auto answer = finish(cancelling);
        EXPECT_TRUE(answer && *answer);
        m_registry.remove(registration);
        if (!outcome) expect_script_cancelled(outcome);
        // SLEEP answers 0 when it ran to its end, 1 when it was killed.
        EXPECT_EQ(next, "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, CancelRoundsMySql,
                         testing::Values(MySqlServer{"mariadb", "ZC_MARIADB_PORT"},
                                         MySqlServer{"zeradeza", "ZC_ZERADEZA_PORT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Kills the held session's statement before sending it; true when the
// statement still succeeded.
asio::awaitable<bool> kill_then_update(db::OpenConn conn, std::string update) {
    auto holding = db::Broker::hold(conn);
    auto held = co_await std::move(holding);
    if (!held) co_return true;
    auto killing = db::Broker::kill_running(conn, held->server_session_id());
    const bool killed = co_await std::move(killing);
    EXPECT_TRUE(killed);
    auto executing = held->execute(std::move(update));
    auto done = co_await std::move(executing);
    co_await db::HeldConnection::discard(std::move(*held));
    co_return done.has_value();
}

// A kill that reaches the server before the statement it is meant for
// still stops that statement.
TEST_F(BrokerTest, KillBeforeTheStatementArrivesStillStopsIt) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-kill-first"));
    auto conn = run(zc_test::open_connection(*m_broker, record));
    const auto table = fmt::format("zc_kill_first_{}.t", ::getpid());
    EXPECT_EQ(
        run(zc_test::execute_each(conn, {fmt::format("CREATE DATABASE IF NOT EXISTS zc_kill_first_{}", ::getpid()),
                                         "CREATE OR REPLACE TABLE " + table + " (v INT NOT NULL)",
                                         "INSERT INTO " + table + " VALUES (0)"})),
        std::vector<std::string>{});
    auto written = run(kill_then_update(conn, "UPDATE " + table + " SET v = 1"));
    EXPECT_FALSE(written);
    EXPECT_EQ(run(first_cell(conn, "SELECT v FROM " + table)), "0");
    run(db::Broker::execute(conn, fmt::format("DROP DATABASE IF EXISTS zc_kill_first_{}", ::getpid())));
}

// A ClickHouse statement that never ends on its own, tagged with `tag`,
// and the count of it that system.processes holds.
struct Endless {
    std::string statement;
    std::string probe;
};

Endless endless_clickhouse(const std::string& tag) {
    return {.statement = fmt::format("SELECT count() AS {} FROM system.numbers", tag),
            .probe = fmt::format("SELECT count() FROM system.processes WHERE query LIKE '%{} FROM system.numbers%' "
                                 "AND query NOT LIKE '%system.processes%'",
                                 tag)};
}

TEST_F(CancelRounds, ClickHouseStatementLeavesSystemProcessesAfterEveryCancel) {
    ZC_REQUIRE_RECORD(record, clickhouse("cancel-rounds-ch"));
    auto conn = open(record);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const auto endless = endless_clickhouse(fmt::format("cancel_round_{}_{}", ::getpid(), round));
        ASSERT_NO_FATAL_FAILURE(
            cancel_once_running(conn, record.id, endless.statement, endless.probe, fmt::format("ch-{}", round)));
    }
}

// ClickHouse knows a query id only while its query runs, so a kill sent
// while the statement is still on its way finds nothing; the statement must
// still be stopped. The run waits for its request, so it ends only once the
// statement has (or was never sent); a statement that the cancel missed runs
// on until the server's own limit, far past the test's wait.
TEST_F(CancelRounds, ClickHouseCancelAsTheStatementStartsStopsIt) {
    ZC_REQUIRE_RECORD(record, clickhouse("cancel-start-ch"));
    record.statement_timeout_secs = HOLD_SECONDS;
    auto conn = open(record);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const auto tag = fmt::format("cancel_start_{}_{}", ::getpid(), round);
        const auto endless = endless_clickhouse(tag);
        const auto token = fmt::format("start-{}", round);
        auto registration = m_registry.register_token(token);
        auto task = start(conn, endless.statement, registration.running());
        // Cancels spread over the request's way to the server.
        auto cancelling = cancel_later(record.id, token, std::chrono::microseconds(100 * round));
        auto answer = finish(cancelling);
        EXPECT_TRUE(answer && *answer);
        expect_cancelled_on_clickhouse(task, conn, tag);
        EXPECT_TRUE(on_runtime(until_count(conn, endless.probe, Seen::Gone)));
        m_registry.remove(registration);
    }
}

// A request that takes its time on the way to ClickHouse (a busy machine, a
// slow network) arrives after the cancel has answered; the kills that went
// before it found nothing to stop, and the statement must be stopped all the
// same once it is there. The relay holds the request until the cancel has
// answered, however long that takes.
TEST_F(CancelRounds, ClickHouseStatementThatArrivesAfterTheCancelAnsweredIsStopped) {
    ZC_REQUIRE_RECORD(direct_record, clickhouse("cancel-late-ch-direct"));
    const auto tag = fmt::format("cancel_late_{}", ::getpid());
    const auto endless = endless_clickhouse(tag);
    zc_test::HeldProxy relay(direct_record.host, direct_record.port, tag + " FROM system.numbers");
    auto record = direct_record;
    record.id = "cancel-late-ch";
    record.port = relay.port();
    record.statement_timeout_secs = HOLD_SECONDS;
    auto conn = open(record);
    // What the server runs is read past the relay, which would hold the probe.
    auto direct = open(direct_record);

    auto registration = m_registry.register_token("late");
    auto task = start(conn, endless.statement, registration.running());
    ASSERT_TRUE(zc_test::eventually([&] { return relay.holding(); })) << "the statement never left the client";
    EXPECT_TRUE(cancel(record.id, "late"));
    relay.release();
    expect_cancelled_on_clickhouse(task, direct, tag);
    EXPECT_TRUE(on_runtime(until_count(direct, endless.probe, Seen::Gone)));
    m_registry.remove(registration);
}

TEST_F(CancelRounds, SqliteEndlessStatementStopsAtEveryCancel) {
    model::ConnConfig record;
    record.id = "cancel-rounds-sqlite";
    record.engine = model::Engine::Sqlite;
    record.path = sqlite_file(fmt::format("cancel-rounds-sqlite-{}", ::getpid()));
    auto conn = open(record);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const auto token = fmt::format("lite-{}", round);
        auto registration = m_registry.register_token(token);
        auto task = start(conn, ENDLESS_CTE, registration.running());
        auto cancelling = cancel_later(record.id, token, std::chrono::milliseconds(10 * round));
        auto answer = finish(cancelling);
        EXPECT_TRUE(answer && *answer);
        expect_script_cancelled(finish(task));
        m_registry.remove(registration);
    }
}

// A SQLite statement that waits for the lock another program holds on the
// file ends at a cancel, wherever in its wait the cancel comes, and at its
// statement timeout, a read as well as a write; nothing of them is written.
TEST_F(CancelRounds, SqliteStatementWaitingForALockEndsAtACancelAndAtItsTimeout) {
    model::ConnConfig record;
    record.id = "cancel-rounds-sqlite-locked";
    record.engine = model::Engine::Sqlite;
    record.path = sqlite_file(fmt::format("cancel-rounds-sqlite-locked-{}", ::getpid()));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(record.path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db, "CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1), (2)", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    auto conn = open(record);
    model::ConnConfig limited = record;
    limited.id = "cancel-rounds-sqlite-locked-timeout";
    limited.statement_timeout_secs = 1;
    auto limited_conn = open(limited);

    zc_test::LockHolder holder(record.path);
    ASSERT_EQ(holder.report(), "holding the lock");
    for (const std::string statement : {"SELECT count(*) FROM t", "INSERT INTO t VALUES (4)"}) {
        SCOPED_TRACE(statement);
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            const auto token = fmt::format("lite-locked-{}", round);
            auto registration = m_registry.register_token(token);
            auto task = start(conn, statement, registration.running());
            auto cancelling = cancel_later(record.id, token, std::chrono::milliseconds(10 * round));
            auto answer = finish(cancelling);
            EXPECT_TRUE(answer && *answer);
            expect_script_cancelled(finish(task));
            m_registry.remove(registration);
        }
        auto task = start(limited_conn, statement, nullptr);
        auto outcome = finish(task);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind, db::RunErrorKind::Timeout) << outcome.error().detail;
        EXPECT_EQ(db::run_error_text(outcome.error()), db::run_error_text(db::run_timed_out(1)));
    }
    EXPECT_EQ(holder.release(), 0);
    EXPECT_EQ(on_runtime(first_cell(conn, "SELECT group_concat(id) FROM t")), "1,2");
}

} // namespace
} // namespace zeradeza_client::operations
