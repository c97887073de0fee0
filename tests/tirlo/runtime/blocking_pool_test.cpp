#include "tirlo/runtime/blocking_pool.hpp"
#include "tirlo/runtime/main_thread.hpp"

#include "../coro_test_util.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using tirlo::runtime::run_blocking;

struct Threads {
    std::thread::id worker;
    std::thread::id resumed;
};

asio::awaitable<Threads> hop() {
    Threads threads;
    threads.worker = co_await run_blocking([] { return std::this_thread::get_id(); });
    threads.resumed = std::this_thread::get_id();
    co_return threads;
}

TEST(BlockingPool, RunsOffTheCallersThreadAndResumesOnItsExecutor) {
    asio::io_context io;
    auto threads = tirlo_test::run_to_end(io, hop());
    EXPECT_NE(threads.worker, std::this_thread::get_id());
    EXPECT_EQ(threads.resumed, std::this_thread::get_id());
}

asio::awaitable<int> throwing() {
    co_return co_await run_blocking([]() -> int { throw std::runtime_error("keychain locked"); });
}

asio::awaitable<int> run_void(tirlo::runtime::BlockingPool& pool) {
    int touched = 0;
    co_await run_blocking(pool, [&touched] { touched = 42; });
    co_return touched;
}

TEST(BlockingPool, ExceptionsReachTheCoroutineAndVoidWorkCompletes) {
    asio::io_context io;
    EXPECT_THROW(tirlo_test::run_to_end(io, throwing()), std::runtime_error);
    tirlo::runtime::BlockingPool pool(2);
    EXPECT_EQ(tirlo_test::run_to_end(io, run_void(pool)), 42);
}

// What the function holds is released before the caller resumes, so a
// caller that finds itself the last holder may end it at once, its context
// with it, without the pool's thread letting go of it afterwards.
struct Holder {
    std::shared_ptr<int> held;
    int operator()() const { return *held; }
};

asio::awaitable<long> holders_after_the_job(std::shared_ptr<int> held) {
    const std::weak_ptr<int> watch = held;
    auto job = run_blocking(Holder{std::move(held)});
    co_await std::move(job);
    co_return watch.use_count();
}

TEST(BlockingPool, TheFunctionIsGoneWhenTheCallerResumes) {
    asio::io_context io;
    for (int round = 0; round < 200; ++round)
        EXPECT_EQ(tirlo_test::run_to_end(io, holders_after_the_job(std::make_shared<int>(round))), 0);
}

TEST(BlockingPool, JobsBeyondTheThreadLimitQueueAndAllRun) {
    std::atomic<int> ran{0};
    {
        tirlo::runtime::BlockingPool pool(2);
        for (int i = 0; i < 50; ++i)
            pool.submit([&ran] { ++ran; });
        EXPECT_LE(pool.thread_count(), 2u);
    }
    // The destructor waits for the queue to drain.
    EXPECT_EQ(ran.load(), 50);
}

TEST(MainThread, WorkPostedFromAnotherThreadRunsOnTheContextOwner) {
    // The GTK thread owns the default context while its loop runs; so does this one.
    ASSERT_TRUE(g_main_context_acquire(nullptr));
    std::thread::id ran_on;
    bool done = false;
    std::thread poster([&] {
        tirlo::runtime::post_to_main_thread([&] {
            ran_on = std::this_thread::get_id();
            done = true;
        });
    });
    poster.join();
    auto deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    g_main_context_release(nullptr);
    ASSERT_TRUE(done);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

} // namespace
