// Processes and signals for the install tests: a stand-in for the running
// program that the helper waits for, a named pipe that a started program
// reports on, and waiting for a child within a bound.
#pragma once

#include "update_tools.hpp"
#include "zc_test/line_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace zc_test {

// A child process that runs until it is stopped.
class Sleeper {
public:
    Sleeper() {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    ~Sleeper() { stop(); }

    pid_t pid() const { return m_pid; }

    // Kills and reaps it, so the pid stops naming a process.
    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// A pid that named a process which has ended and been reaped.
inline pid_t ended_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The exit status of the child `pid`, or nothing when it does not end within
// `bound` (it is then killed).
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds bound) {
    auto waiting = std::async(std::launch::async, [pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    if (waiting.wait_for(bound) != std::future_status::ready) {
        ::kill(pid, SIGKILL);
        waiting.wait();
        return std::nullopt;
    }
    return waiting.get();
}

// A named pipe that programs started by a test write a line to.
class ReportPipe {
public:
    explicit ReportPipe(const std::filesystem::path& path) : m_path(path) {
        ::mkfifo(path.c_str(), 0600);
        // Open for writing too, so the pipe never reads as closed while no
        // program has opened it yet.
        m_fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ReportPipe(const ReportPipe&) = delete;
    ReportPipe& operator=(const ReportPipe&) = delete;
    ~ReportPipe() {
        if (m_fd >= 0) ::close(m_fd);
    }

    const std::filesystem::path& path() const { return m_path; }

    // The next line written to the pipe, without its line end; nothing when
    // none arrives within `bound`.
    std::optional<std::string> line(std::chrono::milliseconds bound) { return next_line(m_fd, m_buffer, bound); }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    std::string m_buffer;
};

// A shell script that reports "{tag} {argument count}" on the pipe when it
// runs.
inline std::string reporting_script(const ReportPipe& pipe, const std::string& tag) {
    return "#!/bin/sh\necho \"" + tag + " $#\" > " + shell_quote(pipe.path().string()) + "\n";
}

inline unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace zc_test
