/*
 * Checks a channel that keeps one current value and lets each receiver wait for a value it has not
 * seen yet. Sends do not queue up: a receiver that runs late finds only the newest value. The
 * tests therefore send while the context is idle and then drain it, and they end the channel by
 * destroying the sender.
 */
#include "tirlo/runtime/race.hpp"
#include "tirlo/runtime/watch.hpp"

#include "../coro_test_util.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

namespace watch = tirlo::runtime::watch;

asio::awaitable<void> follow(watch::Receiver<std::string> receiver, std::vector<std::string>& seen) {
    // No co_await inside the loop condition: this compiler miscompiles it.
    for (;;) {
        // False means that the sender is gone and no new value will come.
        bool more = co_await receiver.changed();
        if (!more) break;
        seen.push_back(receiver.borrow());
    }
    seen.push_back("closed");
}

TEST(Watch, EveryReceiverWakesOnASendAndSeesOnlyTheLatestValue) {
    asio::io_context io;
    auto [sender, receiver] = watch::channel<std::string>("a");
    std::vector<std::string> first_seen;
    std::vector<std::string> second_seen;
    asio::co_spawn(io, follow(receiver, first_seen), asio::detached);
    asio::co_spawn(io, follow(sender.subscribe(), second_seen), asio::detached);
    // Nothing is logged yet, since the initial "a" counts as seen.
    tirlo_test::drain(io);
    EXPECT_TRUE(first_seen.empty());
    // Both sends come before the context runs again, so "b" is overwritten before either receiver
    // can look.
    sender.send("b");
    sender.send("c");
    tirlo_test::drain(io);
    EXPECT_EQ(first_seen, (std::vector<std::string>{"c"}));
    EXPECT_EQ(second_seen, (std::vector<std::string>{"c"}));
    { auto gone = std::move(sender); }
    // The sender was moved into a block that has ended, which destroys it; left in its own
    // variable it would have lived to the end of the test.
    tirlo_test::drain(io);
    EXPECT_EQ(first_seen, (std::vector<std::string>{"c", "closed"}));
    EXPECT_EQ(second_seen, (std::vector<std::string>{"c", "closed"}));
}

TEST(Watch, AChangeBeforeTheWaitIsNotMissed) {
    asio::io_context io;
    auto [sender, receiver] = watch::channel<int>(0);
    sender.send(5);
    EXPECT_TRUE(receiver.has_changed());
    EXPECT_TRUE(tirlo_test::run_to_end(io, receiver.changed()));
    // A successful changed also marks the value as seen, so the next wait needs a new send.
    EXPECT_FALSE(receiver.has_changed());
    EXPECT_EQ(receiver.borrow(), 5);
    // Nothing new: the wait runs into the timeout.
    auto again = tirlo_test::run_to_end(io, tirlo::runtime::timeout(5ms, receiver.changed()));
    EXPECT_FALSE(again.has_value());
    sender.send(6);
    // Marks the value as seen without a wait.
    EXPECT_EQ(receiver.borrow_and_update(), 6);
    EXPECT_FALSE(receiver.has_changed());
}

} // namespace
