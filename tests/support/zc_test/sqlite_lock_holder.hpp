// Another program holding a SQLite file under a lock, for tests of what a
// session does while it waits for the file.
#pragma once

#include "zc_test/line_reader.hpp"

#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace zc_test {

// Another program holding `path` under an EXCLUSIVE lock mid-write, as an
// application does: python3 begins an exclusive transaction and inserts a
// row into t, says so on its standard output and waits on its standard
// input, rolling back once the test closes it.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        auto started = zeradeza_client::support::start_child("python3", {"-c", std::string(SCRIPT), path},
                                                             {in[0], out[1], zeradeza_client::support::NULL_STREAM},
                                                             zeradeza_client::support::ChildLife::EndsWithProgram);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        EXPECT_TRUE(started) << started.error().message();
        if (started) m_pid = *started;
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() {
        release();
        ::close(m_out);
    }

    // What the program says once it holds the lock, or "" when it ends first.
    std::string report() {
        std::string buffer;
        return zc_test::next_line(m_out, buffer, std::chrono::seconds(60)).value_or("");
    }

    // Lets the program roll back and end, and answers its exit status.
    int release() {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
        if (m_pid <= 0) return -1;
        int status = 0;
        ::waitpid(std::exchange(m_pid, 0), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static constexpr std::string_view SCRIPT = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
db.execute("INSERT INTO t VALUES (3)")
print("holding the lock", flush=True)
sys.stdin.read()
db.execute("ROLLBACK")
db.close()
)PY";
    int m_in = -1;
    int m_out = -1;
    pid_t m_pid = 0;
};

} // namespace zc_test
