// A child handed to the background reaper is waited for: it does not stay a
// zombie after it ends, and the caller is never held up.
#include "support/reap_process.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace zeradeza_client::support {
namespace {

// True once /proc no longer lists `pid`: a zombie is still listed until its
// parent waits for it.
bool gone_within(pid_t pid, std::chrono::seconds bound) {
    const std::filesystem::path entry = "/proc/" + std::to_string(pid);
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::filesystem::exists(entry)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(ReapInBackground, EndedAndKilledChildrenLeaveNoZombie) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(3);
    ASSERT_GT(ended, 0);
    reap_in_background(ended);
    EXPECT_TRUE(gone_within(ended, std::chrono::seconds(10)));

    // Handed over while it still runs, as a killed ssh is: the call returns
    // at once and the wait happens later.
    const pid_t running = ::fork();
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(running, 0);
    reap_in_background(running);
    ::kill(running, SIGKILL);
    EXPECT_TRUE(gone_within(running, std::chrono::seconds(10)));
}

} // namespace
} // namespace zeradeza_client::support
