// A pool of database sessions shared by every user of one open connection,
// for any driver (the MySQL protocol and SQLite both use it). It opens
// sessions on demand up to a maximum, hands them out to waiters in order of
// arrival within an acquire timeout, tests an idle session before handing it
// out, retires sessions that sat idle or lived too long, and can be closed:
// closing refuses new work at once and waits until every session in use has
// come back. Every wait that the deadline bounds races it through
// tirlo::runtime::race, which runs both on one strand: asio's cancellation of
// the losing side is not safe against that side starting its next wait on
// another thread of the runtime.
//
// A driver provides:
//   using Session = ...;
//   asio::awaitable<std::expected<std::unique_ptr<Session>, DbError>> open();
//   asio::awaitable<bool> test(Session&);   // true when still usable
//   static bool reusable(const Session&);    // false after an abandoned operation
#pragma once

#include "db/engine/db_error.hpp"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <tirlo/runtime/race.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zeradeza_client::db {

struct PoolSettings {
    std::size_t max_sessions = 5;
    std::chrono::steady_clock::duration acquire_timeout = std::chrono::seconds(10);
    std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(600);
    std::chrono::steady_clock::duration max_lifetime = std::chrono::seconds(1800);
    bool test_before_acquire = true;
};

template <typename Driver> class SessionPool;

// One session taken from a pool. Dropping it gives the session back (or
// drops it when an abandoned operation left it unusable); detach() takes it
// out of the pool for good.
template <typename Driver> class PooledSession {
public:
    using Session = typename Driver::Session;

    PooledSession() = default;
    PooledSession(std::shared_ptr<SessionPool<Driver>> pool, std::unique_ptr<Session> session,
                  std::chrono::steady_clock::time_point created)
        : m_pool(std::move(pool)), m_session(std::move(session)), m_created(created) {}
    PooledSession(PooledSession&&) noexcept = default;
    PooledSession& operator=(PooledSession&& other) noexcept {
        if (this != &other) {
            give_back();
            m_pool = std::move(other.m_pool);
            m_session = std::move(other.m_session);
            m_created = other.m_created;
        }
        return *this;
    }
    ~PooledSession() { give_back(); }

    Session& operator*() const { return *m_session; }
    Session* operator->() const { return m_session.get(); }
    explicit operator bool() const { return m_session != nullptr; }

    // Takes the session out of its pool: the pool counts one session fewer,
    // may open a replacement, and never sees this one again.
    std::unique_ptr<Session> detach() {
        if (m_pool && m_session) m_pool->forget_one();
        m_pool.reset();
        return std::move(m_session);
    }

private:
    void give_back() {
        if (m_pool && m_session) m_pool->give_back(std::move(m_session), m_created);
        m_pool.reset();
        m_session.reset();
    }

    std::shared_ptr<SessionPool<Driver>> m_pool;
    std::unique_ptr<Session> m_session;
    std::chrono::steady_clock::time_point m_created{};
};

template <typename Driver> class SessionPool : public std::enable_shared_from_this<SessionPool<Driver>> {
public:
    using Session = typename Driver::Session;
    using Clock = std::chrono::steady_clock;

    // Creates the pool; no session is opened until the first acquire.
    static std::shared_ptr<SessionPool> create(asio::any_io_executor executor, Driver driver, PoolSettings settings) {
        auto pool = std::shared_ptr<SessionPool>(new SessionPool(executor, std::move(driver), settings));
        asio::co_spawn(executor, reap_idle(pool->weak_from_this(), pool->m_reaper), asio::detached);
        return pool;
    }

    ~SessionPool() { m_reaper->cancel(); }

    const Driver& driver() const { return m_driver; }

    // A session within the acquire timeout: an idle one that passes its
    // test, or a new one while fewer than the maximum exist, or the next one
    // given back, waiters served in order of arrival. A refused TCP
    // connection is retried with growing pauses until the deadline.
    asio::awaitable<std::expected<PooledSession<Driver>, DbError>> acquire() {
        auto self = this->shared_from_this();
        auto executor = co_await asio::this_coro::executor;
        auto deadline = Clock::now() + m_settings.acquire_timeout;
        std::shared_ptr<Waiter> waiter;
        for (;;) {
            std::unique_ptr<Session> session;
            Clock::time_point created{};
            bool reserved = false;
            std::vector<std::unique_ptr<Session>> retired;
            {
                std::lock_guard lock(m_mutex);
                if (waiter && waiter->session) {
                    session = std::move(waiter->session);
                    created = waiter->created;
                    waiter.reset();
                } else if (waiter && waiter->slot) {
                    reserved = true;
                    waiter.reset();
                } else if (m_closed) {
                    co_return std::unexpected(closed_error());
                } else if (waiter) {
                    // The deadline passed with nothing handed over.
                    std::erase(m_waiters, waiter);
                    co_return std::unexpected(timeout_error());
                } else if (m_waiters.empty()) {
                    auto now = Clock::now();
                    while (!m_idle.empty() && !session) {
                        Idle idle = std::move(m_idle.back());
                        m_idle.pop_back();
                        if (expired(idle, now)) {
                            --m_size;
                            retired.push_back(std::move(idle.session));
                        } else {
                            session = std::move(idle.session);
                            created = idle.created;
                            ++m_in_use;
                        }
                    }
                    if (!session && m_size < m_settings.max_sessions) {
                        ++m_size;
                        ++m_in_use;
                        reserved = true;
                    }
                }
                if (!session && !reserved) {
                    waiter = std::make_shared<Waiter>(executor);
                    m_waiters.push_back(waiter);
                }
            }
            retired.clear();

            if (session) {
                if (!m_settings.test_before_acquire || co_await test_until(*session, deadline)) {
                    co_return PooledSession<Driver>(self, std::move(session), created);
                }
                // A session that fails its test is replaced in the same slot.
                session.reset();
                reserved = true;
            }
            if (reserved) co_return co_await open_reserved(deadline);

            asio::steady_timer timer(executor, deadline);
            auto wake = waiter->wake.async_receive(asio::use_awaitable);
            auto raced = tirlo::runtime::race(std::move(wake), timer.async_wait(asio::use_awaitable));
            co_await std::move(raced);
        }
    }

    // Refuses new work at once, fails every waiter, closes idle sessions and
    // waits until every session in use has been given back (and closed).
    asio::awaitable<void> close() {
        auto executor = co_await asio::this_coro::executor;
        auto drained = std::make_shared<Channel>(executor, 1);
        std::deque<Idle> idle;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            idle.swap(m_idle);
            m_size -= idle.size();
            for (auto& waiter : m_waiters)
                waiter->wake.try_send(asio::error_code{}, true);
            m_waiters.clear();
            if (m_in_use == 0) co_return;
            m_drained.push_back(drained);
        }
        idle.clear();
        co_await drained->async_receive(asio::use_awaitable);
    }

    bool closed() const {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    // Sessions open or being opened, in use or idle.
    std::size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_size;
    }

    std::size_t idle_count() const {
        std::lock_guard lock(m_mutex);
        return m_idle.size();
    }

private:
    friend class PooledSession<Driver>;
    using Channel = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;

    struct Idle {
        std::unique_ptr<Session> session;
        Clock::time_point created;
        Clock::time_point idle_since;
    };

    struct Waiter {
        explicit Waiter(asio::any_io_executor executor) : wake(executor, 1) {}
        Channel wake;
        std::unique_ptr<Session> session;
        Clock::time_point created{};
        bool slot = false;
    };

    SessionPool(asio::any_io_executor executor, Driver driver, PoolSettings settings)
        : m_driver(std::move(driver)), m_settings(settings), m_reaper(std::make_shared<asio::steady_timer>(executor)) {}

    static DbError closed_error() {
        return DbError{DbErrorKind::PoolClosed, 0, {}, "the connection was closed", false};
    }

    static DbError timeout_error() { return DbError{DbErrorKind::PoolTimeout, 0, {}, "pool timed out", false}; }

    bool expired(const Idle& idle, Clock::time_point now) const {
        return now - idle.idle_since >= m_settings.idle_timeout || now - idle.created >= m_settings.max_lifetime;
    }

    asio::awaitable<bool> test_until(Session& session, Clock::time_point deadline) {
        asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
        auto raced = tirlo::runtime::race(m_driver.test(session), timer.async_wait(asio::use_awaitable));
        auto outcome = co_await std::move(raced);
        co_return outcome.index() == 0 && std::get<0>(outcome);
    }

    // Opens a session in a slot this caller already counts, retrying refused
    // connections until the deadline. The deadline is the one bound: a
    // failure that comes once it has passed is the time-out, whichever of the
    // pool's timer and the driver's own time limit (which starts later and
    // so ends later) the executor happened to run first.
    asio::awaitable<std::expected<PooledSession<Driver>, DbError>> open_reserved(Clock::time_point deadline) {
        auto executor = co_await asio::this_coro::executor;
        auto pause = std::chrono::milliseconds(20);
        for (;;) {
            asio::steady_timer timer(executor, deadline);
            auto raced = tirlo::runtime::race(m_driver.open(), timer.async_wait(asio::use_awaitable));
            auto outcome = co_await std::move(raced);
            if (outcome.index() == 1) {
                release_slot();
                co_return std::unexpected(timeout_error());
            }
            auto opened = std::move(std::get<0>(outcome));
            if (opened) {
                if (closed()) {
                    opened->reset();
                    release_slot();
                    co_return std::unexpected(closed_error());
                }
                co_return PooledSession<Driver>(this->shared_from_this(), std::move(*opened), Clock::now());
            }
            if (Clock::now() >= deadline) {
                release_slot();
                co_return std::unexpected(timeout_error());
            }
            if (!opened.error().retryable || Clock::now() + pause >= deadline) {
                if (opened.error().retryable) {
                    // Refused until the end: the server is not there.
                    asio::steady_timer rest(executor, deadline);
                    co_await rest.async_wait(asio::use_awaitable);
                    release_slot();
                    co_return std::unexpected(timeout_error());
                }
                release_slot();
                co_return std::unexpected(opened.error());
            }
            asio::steady_timer rest(executor, pause);
            co_await rest.async_wait(asio::use_awaitable);
            pause = std::min(pause * 2, std::chrono::milliseconds(1000));
        }
    }

    // A slot given up: hand it to the first waiter, if any.
    void release_slot() {
        std::lock_guard lock(m_mutex);
        release_slot_locked();
    }

    void release_slot_locked() {
        --m_size;
        --m_in_use;
        if (!m_closed && !m_waiters.empty()) {
            auto waiter = m_waiters.front();
            m_waiters.pop_front();
            ++m_size;
            ++m_in_use;
            waiter->slot = true;
            waiter->wake.try_send(asio::error_code{}, true);
        }
        notify_drained_locked();
    }

    void notify_drained_locked() {
        if (!m_closed || m_in_use != 0) return;
        for (auto& drained : m_drained)
            drained->try_send(asio::error_code{}, true);
        m_drained.clear();
    }

    void give_back(std::unique_ptr<Session> session, Clock::time_point created) {
        std::unique_ptr<Session> dropped;
        {
            std::lock_guard lock(m_mutex);
            auto now = Clock::now();
            if (m_closed || !Driver::reusable(*session) || now - created >= m_settings.max_lifetime) {
                dropped = std::move(session);
                release_slot_locked();
            } else if (!m_waiters.empty()) {
                auto waiter = m_waiters.front();
                m_waiters.pop_front();
                waiter->session = std::move(session);
                waiter->created = created;
                waiter->wake.try_send(asio::error_code{}, true);
            } else {
                --m_in_use;
                m_idle.push_back(Idle{std::move(session), created, now});
            }
        }
    }

    void forget_one() { release_slot(); }

    // Closes idle sessions past their idle timeout or lifetime, so an open
    // connection nobody uses stops holding server sessions.
    static asio::awaitable<void> reap_idle(std::weak_ptr<SessionPool> weak, std::shared_ptr<asio::steady_timer> timer) {
        for (;;) {
            std::chrono::steady_clock::duration interval;
            {
                auto pool = weak.lock();
                if (!pool) co_return;
                interval = std::clamp<std::chrono::steady_clock::duration>(
                    std::min(pool->m_settings.idle_timeout, pool->m_settings.max_lifetime) / 4,
                    std::chrono::milliseconds(10), std::chrono::seconds(30));
            }
            timer->expires_after(interval);
            asio::error_code error;
            co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, error));
            auto pool = weak.lock();
            if (!pool || error) co_return;
            std::vector<std::unique_ptr<Session>> retired;
            {
                std::lock_guard lock(pool->m_mutex);
                if (pool->m_closed) co_return;
                auto now = Clock::now();
                for (auto it = pool->m_idle.begin(); it != pool->m_idle.end();) {
                    if (pool->expired(*it, now)) {
                        retired.push_back(std::move(it->session));
                        it = pool->m_idle.erase(it);
                        --pool->m_size;
                    } else {
                        ++it;
                    }
                }
            }
        }
    }

    Driver m_driver;
    PoolSettings m_settings;
    std::shared_ptr<asio::steady_timer> m_reaper;
    // Guards every member below it: idle sessions, waiters, counts and closing.
    mutable std::mutex m_mutex;
    std::deque<Idle> m_idle;
    std::deque<std::shared_ptr<Waiter>> m_waiters;
    std::vector<std::shared_ptr<Channel>> m_drained;
    std::size_t m_size = 0;
    std::size_t m_in_use = 0;
    bool m_closed = false;
};

} // namespace zeradeza_client::db
