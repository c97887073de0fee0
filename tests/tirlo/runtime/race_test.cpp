/*
 * Checks that race returns the outcome of the branch that finishes first, as a variant whose index
 * names the branch, and that timeout turns the same contest against a clock into an optional.
 * Small coroutines that answer now, later or with an exception serve as the branches.
 */
#include "tirlo/runtime/notify.hpp"
#include "tirlo/runtime/race.hpp"

#include "../coro_test_util.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

using tirlo::runtime::race;
using tirlo::runtime::sleep_for;

asio::awaitable<int> value_now(int value) {
    co_return value;
}

asio::awaitable<int> value_after(int value, std::chrono::milliseconds delay) {
    co_await sleep_for(delay);
    co_return value;
}

asio::awaitable<int> fail_now() {
    throw std::runtime_error("boom");
    // Never reached, but a co_return makes this a coroutine, so the exception is thrown inside the
    // race and not at the call.
    co_return 0;
}

TEST(Race, WhenBothAreReadyTheFirstWins) {
    asio::io_context io;
    // Repeated because a wrong choice between two ready branches could show only now and then.
    for (int round = 0; round < 50; ++round) {
        auto outcome = tirlo_test::run_to_end(io, race(value_now(1), value_now(2)));
        ASSERT_EQ(outcome.index(), 0u);
        EXPECT_EQ(std::get<0>(outcome), 1);
    }
}

TEST(Race, TheOneThatFinishesWinsAndTheOtherIsCancelled) {
    asio::io_context io;
    tirlo::runtime::Notify notify;
    auto outcome = tirlo_test::run_to_end(io, race(notify.wait(), value_after(7, 5ms)));
    ASSERT_EQ(outcome.index(), 1u);
    EXPECT_EQ(std::get<1>(outcome), 7);
    // The cancelled wait left the notifier, so this signal is stored, not lost.
    notify.notify_one();
    EXPECT_TRUE(notify.has_permit());
}

TEST(Race, ErrorOfTheWinnerPropagates) {
    asio::io_context io;
    // The failing branch ends at once, so its exception is the outcome, long before the other's
    // ten seconds are over.
    EXPECT_THROW(tirlo_test::run_to_end(io, race(fail_now(), value_after(1, 10s))), std::runtime_error);
}

TEST(Timeout, GivesTheValueOrNothing) {
    asio::io_context io;
    EXPECT_EQ(tirlo_test::run_to_end(io, tirlo::runtime::timeout(10s, value_after(3, 1ms))), 3);
    EXPECT_EQ(tirlo_test::run_to_end(io, tirlo::runtime::timeout(1ms, value_after(3, 10s))), std::nullopt);
}

} // namespace
