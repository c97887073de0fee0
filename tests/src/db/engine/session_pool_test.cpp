// The pool's rules with an in-memory driver, so each rule can be driven
// exactly: limits, order of waiters, timeouts, retries, tests, idle and
// lifetime limits, detach and close.
#include "db/engine/session_pool.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/co_eventually.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zeradeza_client::db {
// Named, not anonymous: the pool races its fakes through a header template (tirlo::runtime::race), whose
// coroutine frame may not hold a type of internal linkage.
namespace session_pool_test {

using namespace std::chrono_literals;

struct FakeSession {
    int id = 0;
    bool healthy = true;
    bool reusable = true;
};

struct Script {
    int opened = 0;
    int refusals_left = 0;
    bool fail_hard = false;
    bool test_result = true;
    // How long an opening holds its thread before it fails: a driver whose
    // own time limit ends just after the pool's deadline, its failure ready
    // before the pool's timer has run.
    std::chrono::milliseconds fail_after{0};
};

struct FakeDriver {
    using Session = FakeSession;
    std::shared_ptr<Script> script;

    asio::awaitable<std::expected<std::unique_ptr<FakeSession>, DbError>> open() const {
        if (script->fail_after > 0ms) {
            std::this_thread::sleep_for(script->fail_after);
            co_return std::unexpected(DbError{DbErrorKind::Io, 2013, {}, "lost connection", false});
        }
        if (script->fail_hard) co_return std::unexpected(DbError{DbErrorKind::Io, 2005, {}, "unknown host", false});
        if (script->refusals_left > 0) {
            --script->refusals_left;
            co_return std::unexpected(DbError{DbErrorKind::Io, 2002, {}, "refused (111)", true});
        }
        auto session = std::make_unique<FakeSession>();
        session->id = ++script->opened;
        co_return session;
    }
    asio::awaitable<bool> test(FakeSession& session) const { co_return session.healthy && script->test_result; }
    static bool reusable(const FakeSession& session) { return session.reusable; }
};

using Pool = SessionPool<FakeDriver>;

// A pool whose acquire gives up soon, for the test of that timeout; the
// other tests keep the default, which nothing here comes near, so a busy
// machine never turns a step of theirs into a timeout.
PoolSettings quick_settings() {
    PoolSettings settings;
    settings.acquire_timeout = 2s;
    return settings;
}

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<std::string> limit_and_timeout() {
    auto script = std::make_shared<Script>();
    // Executor and driver are named locals: GCC 12 destroys temporaries that
    // share a full expression with a co_await twice.
    auto executor = co_await asio::this_coro::executor;
    FakeDriver driver{script};
    auto pool = Pool::create(executor, std::move(driver), quick_settings());
    std::vector<PooledSession<FakeDriver>> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(std::move(*(co_await pool->acquire())));
    auto sixth = co_await pool->acquire();
    std::string out = sixth ? "got a sixth" : db_error_text(sixth.error());
    out += " size " + std::to_string(pool->size());
    held.pop_back();
    auto again = co_await pool->acquire();
    out += again ? " then session " + std::to_string((*again)->id) : " then nothing";
    out += " opened " + std::to_string(script->opened);
    co_return out;
}

TEST(SessionPool, AtMostMaxSessionsThenTimeout) {
    EXPECT_EQ(zc_test::run_async(limit_and_timeout()),
              "Timed out connecting \u2014 is the server reachable at this host/port? size 5 then session 5 opened 5");
}

asio::awaitable<void> waiter(std::shared_ptr<Pool> pool, std::vector<int>* order, int name) {
    auto session = co_await pool->acquire();
    if (!session) co_return;
    order->push_back(name);
    co_await pause(5ms);
}

asio::awaitable<std::vector<int>> fifo_order() {
    auto executor = co_await asio::this_coro::executor;
    auto script = std::make_shared<Script>();
    PoolSettings settings;
    settings.max_sessions = 1;
    auto pool = Pool::create(executor, FakeDriver{script}, settings);
    std::vector<int> order;
    {
        auto first = co_await pool->acquire();
        for (int name = 1; name <= 4; ++name)
            asio::co_spawn(executor, waiter(pool, &order, name), asio::detached);
        co_await pause(20ms);
    }
    // Queued behind the four, this acquire is served only after all of them.
    auto last = co_await pool->acquire();
    co_return order;
}

TEST(SessionPool, WaitersAreServedInOrderOfArrival) {
    EXPECT_EQ(zc_test::run_async(fifo_order()), (std::vector<int>{1, 2, 3, 4}));
}

asio::awaitable<std::string> retries_and_failures() {
    auto executor = co_await asio::this_coro::executor;
    auto script = std::make_shared<Script>();
    script->refusals_left = 3;
    auto pool = Pool::create(executor, FakeDriver{script}, PoolSettings{});
    auto session = co_await pool->acquire();
    std::string out = session ? "opened after refusals" : db_error_text(session.error());
    script->fail_hard = true;
    auto other = co_await pool->acquire();
    out += other ? ", opened" : ", " + db_error_text(other.error());
    out += ", size " + std::to_string(pool->size());
    co_return out;
}

TEST(SessionPool, RefusalsAreRetriedOtherFailuresAreNot) {
    EXPECT_EQ(zc_test::run_async(retries_and_failures()),
              "opened after refusals, Network error: unknown host \u2014 check host, port and firewall., size 1");
}

asio::awaitable<std::string> failure_past_the_deadline() {
    auto executor = co_await asio::this_coro::executor;
    auto script = std::make_shared<Script>();
    PoolSettings settings;
    settings.acquire_timeout = 100ms;
    script->fail_after = 300ms;
    auto pool = Pool::create(executor, FakeDriver{script}, settings);
    auto session = co_await pool->acquire();
    std::string out = session ? "opened" : db_error_text(session.error());
    out += ", size " + std::to_string(pool->size());
    co_return out;
}

TEST(SessionPool, AFailureAfterTheDeadlineIsTheTimeOut) {
    // One thread: the pool's timer cannot run before the opening has failed.
    EXPECT_EQ(zc_test::run_async(failure_past_the_deadline()),
              "Timed out connecting \u2014 is the server reachable at this host/port?, size 0");
}

asio::awaitable<std::string> reuse_rules() {
    auto executor = co_await asio::this_coro::executor;
    auto script = std::make_shared<Script>();
    auto pool = Pool::create(executor, FakeDriver{script}, PoolSettings{});
    std::string out;
    { auto s = co_await pool->acquire(); }
    {
        auto s = co_await pool->acquire();
        out += "reused " + std::to_string((*s)->id);
    }
    {
        auto s = co_await pool->acquire();
        (*s)->reusable = false;
    }
    out += ", dropped unusable: size " + std::to_string(pool->size());
    {
        auto s = co_await pool->acquire();
        out += ", new " + std::to_string((*s)->id);
        (*s)->healthy = false;
    }
    {
        auto s = co_await pool->acquire();
        out += ", failed test replaced by " + std::to_string((*s)->id);
    }
    {
        auto s = co_await pool->acquire();
        auto detached = s->detach();
        out += ", detached " + std::to_string(detached->id) + " size " + std::to_string(pool->size());
    }
    co_return out;
}

TEST(SessionPool, ReuseTestAndDetach) {
    EXPECT_EQ(zc_test::run_async(reuse_rules()),
              "reused 1, dropped unusable: size 0, new 2, failed test replaced by 3, detached 3 size 0");
}

asio::awaitable<bool> pool_is_empty(std::shared_ptr<Pool> pool) {
    co_return pool->size() == 0;
}

// The reaper closes a session left idle too long, with no acquire to find it.
asio::awaitable<std::string> idle_limit() {
    auto executor = co_await asio::this_coro::executor;
    PoolSettings settings;
    settings.idle_timeout = 40ms;
    auto pool = Pool::create(executor, FakeDriver{std::make_shared<Script>()}, settings);
    { auto s = co_await pool->acquire(); }
    std::string out = "idle: size " + std::to_string(pool->size());
    auto reaping = zc_test::co_eventually([pool] { return pool_is_empty(pool); });
    const bool reaped = co_await std::move(reaping);
    out += reaped ? ", reaped" : ", still there";
    co_return out;
}

TEST(SessionPool, IdleSessionsAreReaped) {
    EXPECT_EQ(zc_test::run_async(idle_limit()), "idle: size 1, reaped");
}

asio::awaitable<std::string> lifetime_limit() {
    auto script = std::make_shared<Script>();
    PoolSettings settings;
    settings.max_lifetime = 30ms;
    auto executor = co_await asio::this_coro::executor;
    FakeDriver driver{script};
    auto pool = Pool::create(executor, std::move(driver), settings);
    { auto s = co_await pool->acquire(); }
    co_await pause(50ms);
    auto s = co_await pool->acquire();
    co_return "session " + std::to_string((*s)->id);
}

TEST(SessionPool, SessionsRetireAfterTheirLifetime) {
    EXPECT_EQ(zc_test::run_async(lifetime_limit()), "session 2");
}

asio::awaitable<void> hold_then_release(std::shared_ptr<Pool> pool, std::shared_ptr<bool> holding,
                                        std::shared_ptr<std::vector<std::string>> events) {
    auto session = co_await pool->acquire();
    *holding = true;
    // Held until the close has begun, so the close must wait for it.
    while (!pool->closed())
        co_await pause(1ms);
    events->push_back("released");
}

asio::awaitable<bool> is_set(std::shared_ptr<bool> flag) {
    co_return *flag;
}

asio::awaitable<bool> has_four(std::shared_ptr<std::vector<std::string>> events) {
    co_return events->size() >= 4;
}

asio::awaitable<void> late_acquire(std::shared_ptr<Pool> pool, std::shared_ptr<std::vector<std::string>> events) {
    auto session = co_await pool->acquire();
    events->push_back(session ? "late got one" : "late refused: " + session.error().message);
}

asio::awaitable<std::vector<std::string>> close_waits_for_sessions_in_use() {
    auto executor = co_await asio::this_coro::executor;
    auto script = std::make_shared<Script>();
    PoolSettings settings;
    settings.max_sessions = 1;
    auto pool = Pool::create(executor, FakeDriver{script}, settings);
    auto events = std::make_shared<std::vector<std::string>>();
    auto holding = std::make_shared<bool>(false);
    asio::co_spawn(executor, hold_then_release(pool, holding, events), asio::detached);
    auto held = zc_test::co_eventually([holding] { return is_set(holding); });
    if (!co_await std::move(held)) co_return std::vector<std::string>{"the first session was never held"};
    // Whether the late acquire is waiting when the close comes or arrives
    // after it, it is refused the same way.
    asio::co_spawn(executor, late_acquire(pool, events), asio::detached);
    co_await pause(5ms);
    co_await pool->close();
    events->push_back("closed");
    auto after = co_await pool->acquire();
    events->push_back(after ? "acquired after close" : db_error_text(after.error()));
    // The refused waiter may report after the close returned.
    auto reported = zc_test::co_eventually([events] { return has_four(events); });
    co_await std::move(reported);
    co_return *events;
}

TEST(SessionPool, CloseRefusesNewWorkAndWaitsForSessionsInUse) {
    auto events = zc_test::run_async(close_waits_for_sessions_in_use());
    auto position = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    ASSERT_EQ(events.size(), 4u);
    EXPECT_LT(position("released"), position("closed"));
    EXPECT_LT(position("closed"), position("the connection was closed"));
    EXPECT_LT(position("late refused: the connection was closed"), 4);
}

} // namespace session_pool_test
} // namespace zeradeza_client::db
