// Held sessions and cancellation for real: long statements on MariaDB,
// SQLite and ClickHouse stopped by cancel_query or the deadline, the
// registry's bookkeeping, and a late cancel that must not kill another
// command's statement.
#include "zc_test/broker_fixture.hpp"
#include "zc_test/broker_setup.hpp"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>

#include "db/connection/held_connection.hpp"
#include "db/connection/query_registry.hpp"
#include "operations/connection_ops.hpp"

#include <tirlo/runtime/race.hpp>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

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

// Waits, bounded, until `sql` answers a first cell other than "0": the
// long statement has reached the server.
asio::awaitable<bool> until_visible(db::OpenConn conn, std::string sql) {
    auto executor = co_await asio::this_coro::executor;
    for (int i = 0; i < 500; ++i) {
        auto row = co_await db::Broker::query_first_row(conn, sql);
        if (row && *row && !(*row)->empty() && (**row)[0] && *(**row)[0] != "0") co_return true;
        asio::steady_timer pause(executor, std::chrono::milliseconds(20));
        co_await pause.async_wait(asio::use_awaitable);
    }
    co_return false;
}

struct CancelRun {
    RowsOutcome outcome;
    bool cancel_answer = false;
    Clock::duration elapsed{};
    bool pool_healthy = false;
};

// What a canceller running beside a statement reports back. The statement's
// coroutine waits for `finished` before it releases the session or returns,
// so the cancel's kill has reached the server and nothing the canceller
// touches is gone.
struct CancelState {
    explicit CancelState(asio::any_io_executor executor)
        : finished(std::move(executor), asio::steady_timer::time_point::max()) {}
    bool answer = false;
    bool done = false;
    asio::steady_timer finished;
};

asio::awaitable<void> cancel_when_visible(std::shared_ptr<db::Broker> broker, db::QueryRegistry* registry,
                                          db::OpenConn conn, std::string probe_sql, std::string token,
                                          std::shared_ptr<CancelState> state) {
    co_await until_visible(conn, probe_sql);
    auto cancelled = co_await cancel_query(broker, *registry, conn.config.id, token);
    state->answer = cancelled.value_or(false);
    state->done = true;
    state->finished.cancel();
}

asio::awaitable<void> wait_for_canceller(std::shared_ptr<CancelState> state) {
    if (state->done) co_return;
    std::error_code ignored;
    co_await state->finished.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// Holds a session the way the script runner does, runs `sql` and cancels it
// once `probe_sql` sees it on the server (or after `delay` when null).
asio::awaitable<CancelRun> run_and_cancel(std::shared_ptr<db::Broker> broker, db::OpenConn conn, std::string sql,
                                          std::string probe_sql) {
    db::QueryRegistry registry;
    CancelRun result;
    auto registration = registry.register_token("broker-token");
    auto running = registration.running();
    auto held = co_await db::Broker::hold(conn);
    if (!held) {
        result.outcome = std::unexpected(db::run_failed(held.error()));
        co_return result;
    }
    running->set_session(conn.config.id, held->server_session_id());
    held->set_interrupt(running, std::nullopt);
    if (auto* clickhouse = std::get_if<db::HeldConnection::ClickHouse>(&held->held()))
        probe_sql = fmt::format(fmt::runtime(probe_sql), clickhouse->query_id);
    auto executor = co_await asio::this_coro::executor;
    auto canceller = std::make_shared<CancelState>(executor);
    asio::co_spawn(executor, cancel_when_visible(broker, &registry, conn, probe_sql, "broker-token", canceller),
                   asio::detached);
    auto start = Clock::now();
    result.outcome = co_await held->query_cancellable(std::move(sql), 2000, running);
    result.elapsed = Clock::now() - start;
    co_await wait_for_canceller(canceller);
    result.cancel_answer = canceller->answer;
    running->clear_session();
    co_await db::HeldConnection::discard(std::move(*held));
    auto after = co_await db::Broker::query(conn, "SELECT 1");
    result.pool_healthy = after.has_value();
    co_return result;
}

TEST_F(BrokerTest, MariaDbSleepIsCancelledAndKilled) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-cancel-maria"));
    auto broker = std::shared_ptr<db::Broker>(std::move(m_broker));
    m_broker = std::make_unique<db::Broker>();
    auto conn = run(zc_test::open_connection(*broker, record));
    // The statement is this process's own: the servers are shared with other
    // suites and runs, whose sleeps the processlist shows as well.
    const std::string sleeper = fmt::format("SELECT SLEEP(30) AS broker_cancel_{}", ::getpid());
    const std::string probe =
        fmt::format("SELECT count(*) FROM information_schema.processlist WHERE info = '{}'", sleeper);
    auto result = run(run_and_cancel(broker, conn, sleeper, probe));
    expect_cancelled(result.outcome);
    EXPECT_TRUE(result.cancel_answer);
    EXPECT_LT(result.elapsed, std::chrono::seconds(10));
    EXPECT_TRUE(result.pool_healthy);
    // The kill reached the server: the statement is gone there too.
    auto left = run(db::Broker::query_first_row(conn, probe));
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (model::Row{"0"}));
    broker.reset();
}

TEST_F(BrokerTest, ClickHouseEndlessCountIsKilledByQueryId) {
    ZC_REQUIRE_RECORD(record, clickhouse("broker-cancel-ch"));
    auto broker = std::shared_ptr<db::Broker>(std::move(m_broker));
    m_broker = std::make_unique<db::Broker>();
    auto conn = run(zc_test::open_connection(*broker, record));
    auto result = run(run_and_cancel(broker, conn, "SELECT count() FROM system.numbers",
                                     "SELECT count() FROM system.processes WHERE query_id = '{}'"));
    // The server ends the killed request with its own error, which gives way
    // to the cancel.
    expect_cancelled(result.outcome);
    EXPECT_TRUE(result.cancel_answer);
    EXPECT_LT(result.elapsed, std::chrono::seconds(20));
    EXPECT_TRUE(result.pool_healthy);
    broker.reset();
}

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
    running->cancelled.exchange(true);
    running->signal.send(true);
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
    EXPECT_LT(cancelled.elapsed, std::chrono::seconds(10));
    EXPECT_TRUE(cancelled.pool_healthy);

    auto timed_out = run(run_endless_sqlite(conn, std::nullopt, std::chrono::milliseconds(200)));
    ASSERT_FALSE(timed_out.outcome);
    EXPECT_EQ(timed_out.outcome.error().kind, db::RunErrorKind::Failed);
    EXPECT_NE(timed_out.outcome.error().detail.find("interrupt"), std::string::npos)
        << timed_out.outcome.error().detail;
    EXPECT_LT(timed_out.elapsed, std::chrono::seconds(10));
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

// A cancel that arrives after the script gave its session back must not
// kill the statement another command now runs on that same session.
asio::awaitable<std::pair<RowsOutcome, bool>> late_cancel(std::shared_ptr<db::Broker> broker, db::OpenConn conn) {
    db::QueryRegistry registry;
    auto registration = registry.register_token("late");
    auto running = registration.running();
    std::uint64_t first_id = 0;
    {
        auto held = co_await db::Broker::hold(conn);
        first_id = held->server_session_id();
        running->set_session(conn.config.id, first_id);
        auto rows = co_await held->query_cancellable("SELECT 1", 10, running);
        EXPECT_TRUE(rows);
        running->clear_session();
        // Released here: the session goes back to the pool.
    }
    auto other = co_await db::Broker::hold(conn);
    EXPECT_EQ(other->server_session_id(), first_id) << "the pool should hand out the same session";
    auto executor = co_await asio::this_coro::executor;
    auto canceller = std::make_shared<CancelState>(executor);
    asio::co_spawn(executor,
                   cancel_when_visible(broker, &registry, conn,
                                       "SELECT count(*) FROM information_schema.processlist WHERE info = "
                                       "'SELECT SLEEP(2)'",
                                       "late", canceller),
                   asio::detached);
    auto rows = co_await other->query_cancellable("SELECT SLEEP(2)", 10, nullptr);
    co_await wait_for_canceller(canceller);
    co_return std::pair{std::move(rows), canceller->answer};
}

TEST_F(BrokerTest, LateCancelDoesNotKillAnotherCommandsStatement) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-late"));
    auto broker = std::shared_ptr<db::Broker>(std::move(m_broker));
    m_broker = std::make_unique<db::Broker>();
    auto conn = run(zc_test::open_connection(*broker, record));
    auto [rows, answer] = run(late_cancel(broker, conn));
    ASSERT_TRUE(rows) << rows.error().detail;
    // SLEEP answers 0 when it ran to its end, 1 when it was killed.
    EXPECT_EQ(rows->rows.at(0).at(0), "0");
    EXPECT_TRUE(answer);
    broker.reset();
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
