// An I/O context may end while work meant for it is still out on another
// thread: a blocking job still running, a waiter still listed in a primitive
// that outlives the context. That work must then neither resume into the dead
// context nor keep anything of it (a work count, a strand) to release later.
// These faults show as heap-use-after-free under the asan preset.
#include "tirlo/runtime/blocking_pool.hpp"
#include "tirlo/runtime/notify.hpp"
#include "tirlo/runtime/race.hpp"
#include "tirlo/runtime/runtime.hpp"

#include "../coro_test_util.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

#include <sched.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

using tirlo::runtime::BlockingPool;
using tirlo::runtime::Notify;

// What a suspended coroutine's owner can see of it from outside.
struct Trace {
    std::atomic<bool> resumed{false};
    std::atomic<bool> frame_released{false};
};

// Lives in the coroutine's frame, so its end is the frame's end.
struct FrameMark {
    Trace* trace;
    ~FrameMark() { trace->frame_released = true; }
};

// Says it has started, then blocks until the gate opens.
struct GatedJob {
    std::promise<void>* started;
    std::shared_future<void> gate;
    int operator()() const {
        started->set_value();
        gate.wait();
        return 7;
    }
};

asio::awaitable<void> wait_for_job(BlockingPool& pool, GatedJob job, Trace& trace) {
    FrameMark mark{&trace};
    auto running = tirlo::runtime::run_blocking(pool, std::move(job));
    co_await std::move(running);
    trace.resumed = true;
}

asio::awaitable<void> wait_for_signal(Notify& notify, Trace& trace) {
    FrameMark mark{&trace};
    auto waited = tirlo::runtime::timeout(1h, notify.wait());
    co_await std::move(waited);
    trace.resumed = true;
}

TEST(ContextTeardown, AJobStillRunningWhenTheRuntimeEndsIsDroppedNotResumed) {
    std::optional<BlockingPool> pool(std::in_place, 1);
    std::promise<void> opened;
    std::promise<void> started;
    Trace trace;
    {
        tirlo::runtime::Runtime runtime(1);
        runtime.spawn(wait_for_job(*pool, GatedJob{&started, opened.get_future().share()}, trace));
        started.get_future().wait();
    }
    // The frame went with the runtime; the job finishes afterwards and its
    // answer has nowhere to go.
    EXPECT_TRUE(trace.frame_released);
    opened.set_value();
    pool.reset();
    EXPECT_FALSE(trace.resumed);
}

TEST(ContextTeardown, AWaiterLeftInAPrimitiveThatOutlivesItsContextIsDropped) {
    Notify notify;
    Trace trace;
    {
        asio::io_context io;
        asio::co_spawn(io, wait_for_signal(notify, trace), asio::detached);
        tirlo_test::drain(io);
        ASSERT_FALSE(trace.frame_released);
    }
    EXPECT_TRUE(trace.frame_released);
    // Signalled from another thread, as a blocking job does, after the context is gone.
    std::thread([&notify] { notify.notify_one(); }).join();
    EXPECT_FALSE(trace.resumed);
}

asio::awaitable<void> flag_then_sleep(std::atomic<bool>& waiting) {
    waiting = true;
    waiting.notify_all();
    co_await tirlo::runtime::sleep_for(1h);
}

asio::awaitable<bool> woken_in_race(Notify& notify, std::atomic<bool>& waiting) {
    // The wait is first on the race's strand, so it is listed before the
    // second branch raises the flag.
    auto raced = tirlo::runtime::race(notify.wait(), flag_then_sleep(waiting));
    auto outcome = co_await std::move(raced);
    co_return outcome.index() == 0;
}

// Keeps the calling thread, and the threads it starts, on the processor it
// is on now.
class PinnedToOneProcessor {
public:
    PinnedToOneProcessor() {
        m_saved = ::sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    ~PinnedToOneProcessor() {
        if (m_saved) ::sched_setaffinity(0, sizeof m_before, &m_before);
    }
    PinnedToOneProcessor(const PinnedToOneProcessor&) = delete;
    PinnedToOneProcessor& operator=(const PinnedToOneProcessor&) = delete;

private:
    cpu_set_t m_before{};
    bool m_saved = false;
};

int one() {
    return 1;
}

asio::awaitable<bool> job_done_in_race(BlockingPool& pool) {
    auto job = tirlo::runtime::run_blocking(pool, &one);
    auto nap = tirlo::runtime::sleep_for(1h);
    auto raced = tirlo::runtime::race(std::move(job), std::move(nap));
    auto outcome = co_await std::move(raced);
    co_return outcome.index() == 0;
}

// The common shape of a test or a command that waits for an event or a job: a
// private context that ends as soon as its last work does, a strand inside it
// (the race), and the wake-up coming from another thread. That thread must be
// done with the strand before the context can end.
TEST(ContextTeardown, AContextEndingRightAfterAForeignWakeUpLeavesNothingBehind) {
    // All threads on one processor: the context's thread, once woken, tends
    // to take over from the waker in the middle of its wake-up.
    PinnedToOneProcessor pinned;
    BlockingPool pool(1);
    for (const bool by_job : {false, true}) {
        SCOPED_TRACE(by_job ? "woken by a blocking job" : "woken by a signal");
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(round);
            Notify notify;
            std::atomic<bool> waiting{false};
            std::optional<std::jthread> waker;
            bool woken = false;
            {
                asio::io_context io;
                if (by_job) {
                    woken = tirlo_test::run_to_end(io, job_done_in_race(pool));
                } else {
                    waker.emplace([&] {
                        waiting.wait(false);
                        notify.notify_one();
                    });
                    woken = tirlo_test::run_to_end(io, woken_in_race(notify, waiting));
                }
            }
            // Joined only after the context is gone, so the context can end
            // while the waker is still returning from the wake-up.
            waker.reset();
            ASSERT_TRUE(woken);
        }
    }
}

} // namespace
