/*
 * Checks the order in which a semaphore and a reader-writer lock let waiting coroutines in, and
 * what cancelling, closing and contention do to them. Most tests hold something first, spawn
 * coroutines that must queue, drain the context so that they do, and then release step by step
 * while a shared log records who got in. One test runs the context on several threads instead.
 */
#include "tirlo/runtime/race.hpp"
#include "tirlo/runtime/rw_lock.hpp"
#include "tirlo/runtime/semaphore.hpp"

#include "../coro_test_util.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using tirlo::runtime::Semaphore;

// Takes `count` permits, notes `label`, and keeps the permit in `held`.
asio::awaitable<void> take(Semaphore& semaphore, std::size_t count, std::string label, std::vector<std::string>& log,
                           std::vector<Semaphore::Permit>& held) {
    // An empty result means the semaphore was closed, not that no permit was free; in that case
    // the coroutine waits.
    auto permit = co_await semaphore.acquire(count);
    if (!permit) {
        log.push_back(label + " refused");
        co_return;
    }
    log.push_back(label);
    // Without the move the permit would go back when this coroutine ends, and the next waiter
    // would get in too early.
    held.push_back(std::move(*permit));
}

TEST(Semaphore, WaitersAreServedInArrivalOrderAndALargeRequestIsNotOvertaken) {
    asio::io_context io;
    Semaphore semaphore(2);
    std::vector<std::string> log;
    std::vector<Semaphore::Permit> held;
    // Takes both permits, so the two coroutines below have to queue.
    auto first = semaphore.try_acquire(2);
    ASSERT_TRUE(first);
    asio::co_spawn(io, take(semaphore, 2, "big", log, held), asio::detached);
    asio::co_spawn(io, take(semaphore, 1, "small", log, held), asio::detached);
    tirlo_test::drain(io);
    EXPECT_TRUE(log.empty());
    // A free permit alone must not let "small" pass the queued "big".
    EXPECT_FALSE(semaphore.try_acquire(1));
    // Two permits are free now. "big" takes both, so "small" still waits until held is cleared; it
    // then takes one of the two and leaves one available.
    first->release();
    tirlo_test::drain(io);
    EXPECT_EQ(log, (std::vector<std::string>{"big"}));
    held.clear();
    tirlo_test::drain(io);
    EXPECT_EQ(log, (std::vector<std::string>{"big", "small"}));
    EXPECT_EQ(semaphore.available(), 1u);
}

TEST(Semaphore, CancelledAcquireLeavesTheQueueAndLetsTheNextIn) {
    asio::io_context io;
    Semaphore semaphore(1);
    std::vector<std::string> log;
    std::vector<Semaphore::Permit> held;
    auto first = semaphore.try_acquire(1);
    // The timeout cancels the acquire. If its entry stayed in the queue, the permit released below
    // could go to it and "next" would never be logged.
    auto timed_out = tirlo_test::run_to_end(io, tirlo::runtime::timeout(5ms, semaphore.acquire(1)));
    EXPECT_FALSE(timed_out.has_value());
    asio::co_spawn(io, take(semaphore, 1, "next", log, held), asio::detached);
    first.reset();
    tirlo_test::drain(io);
    EXPECT_EQ(log, (std::vector<std::string>{"next"}));
}

TEST(Semaphore, CloseRefusesWaitingAndLaterAcquiresButKeepsHeldPermits) {
    asio::io_context io;
    Semaphore semaphore(1);
    std::vector<std::string> log;
    std::vector<Semaphore::Permit> held;
    auto first = semaphore.try_acquire(1);
    asio::co_spawn(io, take(semaphore, 1, "waiting", log, held), asio::detached);
    // "waiting" has to be in the queue before the close, so that both refusals are covered: of a
    // queued acquire and of one made afterwards.
    tirlo_test::drain(io);
    semaphore.close();
    tirlo_test::drain(io);
    asio::co_spawn(io, take(semaphore, 1, "later", log, held), asio::detached);
    tirlo_test::drain(io);
    EXPECT_EQ(log, (std::vector<std::string>{"waiting refused", "later refused"}));
    EXPECT_EQ(first->count(), 1u);
    EXPECT_FALSE(semaphore.try_acquire(1));
}

TEST(Semaphore, PermitsAreReturnedUnderContentionFromManyThreads) {
    tirlo::runtime::Semaphore semaphore(3);
    asio::io_context io;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    struct Worker {
        static asio::awaitable<void> run(Semaphore& semaphore, std::atomic<int>& inside, std::atomic<int>& most,
                                         std::atomic<int>& done) {
            for (int i = 0; i < 200; ++i) {
                // The permit is destroyed at the end of the round, after inside is lowered, so
                // inside never counts more coroutines than hold permits.
                auto permit = co_await semaphore.acquire();
                int now = ++inside;
                int seen = most.load();
                // Raises most to now. A failed exchange reloads seen: with now 2 and seen 1,
                // another thread storing 3 makes seen 3 and ends the loop without lowering the
                // maximum.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                --inside;
            }
            ++done;
        }
    };
    for (int i = 0; i < 16; ++i)
        asio::co_spawn(io, Worker::run(semaphore, inside, most, done), asio::detached);
    // The coroutines are spawned before the threads start, because run returns as soon as it finds
    // no work. For the same reason the joins below wait for all sixteen workers to finish.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { io.run(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(done.load(), 16);
    EXPECT_LE(most.load(), 3);
    EXPECT_EQ(semaphore.available(), 3u);
}

using tirlo::runtime::RwLock;

// The guard moves into held, so the read lock outlasts the coroutine.
asio::awaitable<void> read_into(RwLock<int>& lock, std::vector<std::string>& log,
                                std::vector<RwLock<int>::ReadGuard>& held) {
    auto guard = co_await lock.read();
    log.push_back("read " + std::to_string(*guard));
    held.push_back(std::move(guard));
}

// The guard dies with the coroutine, so the write lock is released without a further step and the
// next in the queue can follow.
asio::awaitable<void> write_value(RwLock<int>& lock, int value, std::vector<std::string>& log) {
    auto guard = co_await lock.write();
    *guard = value;
    log.push_back("write " + std::to_string(value));
}

TEST(RwLock, ReadersShareAndAQueuedWriterKeepsLaterReadersOut) {
    asio::io_context io;
    RwLock<int> lock(1);
    std::vector<std::string> log;
    std::vector<RwLock<int>::ReadGuard> held;
    asio::co_spawn(io, read_into(lock, log, held), asio::detached);
    asio::co_spawn(io, read_into(lock, log, held), asio::detached);
    tirlo_test::drain(io);
    EXPECT_EQ(log, (std::vector<std::string>{"read 1", "read 1"}));
    asio::co_spawn(io, write_value(lock, 2, log), asio::detached);
    asio::co_spawn(io, read_into(lock, log, held), asio::detached);
    tirlo_test::drain(io);
    EXPECT_EQ(log.size(), 2u);
    // Only readers hold the lock, yet the queued writer already keeps a new one out.
    EXPECT_FALSE(lock.try_read());
    // Dropping both read guards lets the writer in, and after it the queued reader, which sees 2.
    // That reader's guard is now in held and blocks try_write until the next clear.
    held.clear();
    tirlo_test::drain(io);
    EXPECT_EQ(log, (std::vector<std::string>{"read 1", "read 1", "write 2", "read 2"}));
    EXPECT_FALSE(lock.try_write());
    held.clear();
    EXPECT_TRUE(lock.try_write());
}

} // namespace
