// A child handed to the background reaper is waited for: it does not stay a
// zombie after it ends, and the caller is never held up.
#include "support/reap_process.hpp"
#include "zc_test/eventually.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zeradeza_client::support {
namespace {

// True once /proc no longer lists `pid`: a zombie is still listed until its
// parent waits for it.
bool reaped(pid_t pid) {
    const std::filesystem::path entry = "/proc/" + std::to_string(pid);
    return zc_test::eventually([&entry] { return !std::filesystem::exists(entry); });
}

TEST(ReapInBackground, EndedAndKilledChildrenLeaveNoZombie) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(3);
    ASSERT_GT(ended, 0);
    reap_in_background(ended);
    EXPECT_TRUE(reaped(ended));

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
    EXPECT_TRUE(reaped(running));
}

} // namespace
} // namespace zeradeza_client::support
