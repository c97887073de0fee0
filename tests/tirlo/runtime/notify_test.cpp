/*
 * Checks a notifier that either wakes a waiting coroutine or, when nobody waits, keeps a single
 * permit for the next wait. The coroutines run on an io_context that the test drives itself, so
 * the order of spawning, draining and signalling decides which of the two paths is taken.
 */
#include "tirlo/runtime/notify.hpp"
#include "tirlo/runtime/race.hpp"

#include "../coro_test_util.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using tirlo::runtime::Notify;

asio::awaitable<void> wait_and_count(Notify& notify, int& woken) {
    co_await notify.wait();
    ++woken;
}

asio::awaitable<bool> wait_briefly(Notify& notify) {
    // An empty outcome means the time ran out before a signal came.
    auto outcome = co_await tirlo::runtime::timeout(20ms, notify.wait());
    co_return outcome.has_value();
}

TEST(Notify, SignalWithoutWaiterStoresExactlyOnePermit) {
    asio::io_context io;
    Notify notify;
    notify.notify_one();
    notify.notify_one();
    EXPECT_TRUE(notify.has_permit());
    EXPECT_TRUE(tirlo_test::run_to_end(io, wait_briefly(notify)));
    EXPECT_FALSE(notify.has_permit());
    // The second signal added nothing: the next wait times out.
    EXPECT_FALSE(tirlo_test::run_to_end(io, wait_briefly(notify)));
}

TEST(Notify, EachSignalWakesOneWaiter) {
    asio::io_context io;
    Notify notify;
    int woken = 0;
    asio::co_spawn(io, wait_and_count(notify, woken), asio::detached);
    asio::co_spawn(io, wait_and_count(notify, woken), asio::detached);
    // Both coroutines must reach their wait before the signal, which would otherwise be stored as
    // a permit.
    tirlo_test::drain(io);
    EXPECT_EQ(woken, 0);
    notify.notify_one();
    tirlo_test::drain(io);
    EXPECT_EQ(woken, 1);
    EXPECT_FALSE(notify.has_permit());
    notify.notify_one();
    tirlo_test::drain(io);
    EXPECT_EQ(woken, 2);
}

TEST(Notify, TimedOutWaiterLeavesSoTheNextSignalIsStored) {
    asio::io_context io;
    Notify notify;
    EXPECT_FALSE(tirlo_test::run_to_end(io, wait_briefly(notify)));
    // If the timed-out waiter were still listed, this signal would go to it and no permit would
    // remain.
    notify.notify_one();
    EXPECT_TRUE(notify.has_permit());
}

TEST(Notify, SignalFromAnotherThreadWakesTheWaiter) {
    asio::io_context io;
    Notify notify;
    // The signal may come before or after the wait begins; stored or delivered, it has to end the
    // wait.
    std::thread signaller([&] { notify.notify_one(); });
    auto woke = tirlo_test::run_to_end(io, tirlo::runtime::timeout(10s, notify.wait()));
    signaller.join();
    EXPECT_TRUE(woke.has_value());
}

} // namespace
