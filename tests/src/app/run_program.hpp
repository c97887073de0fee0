// Runs the real executable with given arguments and environment changes and
// collects its exit status and standard error, within a bound.
#pragma once

#include "zc_test/line_reader.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zc_test {

struct ProgramRun {
    // The exit status, or nothing when the process did not end in time (it is then killed).
    std::optional<int> status;
    // The signal that ended the process, when one did (and in time).
    std::optional<int> signal;
    std::string err;
};

// Which of the program's standard streams the test holds: standard error
// alone, or standard input and output too (the MCP mode's protocol).
enum class ChildStreams { ErrorOnly, All };

using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A started program whose standard error is collected.
class Child {
public:
    // `env` entries are set (a value) or removed (nothing) on top of this process's environment.
    Child(const std::vector<std::string>& args, const EnvChanges& env, ChildStreams streams = ChildStreams::ErrorOnly) {
        int err_pipe[2];
        if (pipe(err_pipe) != 0) return;
        int in_pipe[2] = {-1, -1};
        int out_pipe[2] = {-1, -1};
        if (streams == ChildStreams::All && (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(err_pipe[1], STDERR_FILENO);
            close(err_pipe[0]);
            close(err_pipe[1]);
            if (streams == ChildStreams::All) {
                dup2(in_pipe[0], STDIN_FILENO);
                dup2(out_pipe[1], STDOUT_FILENO);
            }
            for (const auto& [key, value] : env) {
                if (value) {
                    setenv(key.c_str(), value->c_str(), 1);
                } else {
                    unsetenv(key.c_str());
                }
            }
            std::string program = ZC_PROGRAM_PATH;
            std::vector<std::string> copies(args);
            std::vector<char*> argv{program.data()};
            for (auto& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(err_pipe[1]);
        m_err_fd = err_pipe[0];
        if (streams == ChildStreams::All) {
            close(in_pipe[0]);
            close(out_pipe[1]);
            m_in_fd = in_pipe[1];
            m_out_fd = out_pipe[0];
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (m_pid > 0) wait(std::chrono::milliseconds(0));
        close_input();
        if (m_out_fd >= 0) close(m_out_fd);
    }

    pid_t pid() const { return m_pid; }

    // Writes `text` to the program's standard input (ChildStreams::All).
    bool send(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(m_in_fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void close_input() {
        if (m_in_fd >= 0) close(m_in_fd);
        m_in_fd = -1;
    }

    // The next line of the program's standard output without its line feed
    // (ChildStreams::All); nothing when none comes within `bound`.
    std::optional<std::string> read_line(std::chrono::milliseconds bound) { return next_line(m_out_fd, m_out, bound); }

    // Waits for the end of standard error and of the process; a process still
    // running after `bound` is killed and reported without a status.
    ProgramRun wait(std::chrono::milliseconds bound) {
        ProgramRun run;
        if (m_pid <= 0) return run;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        bool timed_out = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timed_out = true;
                break;
            }
            pollfd pfd{m_err_fd, POLLIN, 0};
            const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                timed_out = true;
                break;
            }
            char buffer[4096];
            const ssize_t n = read(m_err_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            m_err.append(buffer, static_cast<std::size_t>(n));
        }
        close(m_err_fd);
        if (timed_out) kill(m_pid, SIGKILL);
        int wstatus = 0;
        waitpid(m_pid, &wstatus, 0);
        m_pid = -1;
        if (!timed_out && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
        if (!timed_out && WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
        run.err = m_err;
        return run;
    }

private:
    pid_t m_pid = -1;
    int m_err_fd = -1;
    int m_in_fd = -1;
    int m_out_fd = -1;
    std::string m_err;
    std::string m_out;
};

// The environment in which the program opens its window on the test
// display, with its data under `data_home`.
inline EnvChanges window_env(const std::string& display, const std::string& bus, const std::string& data_home) {
    return {{"DISPLAY", display},
            {"DBUS_SESSION_BUS_ADDRESS", bus},
            {"TIRLO_CODEGEN_OUT", std::nullopt},
            {"TIRLO_DEV_URL", std::nullopt},
            {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
            // The toolkit's own allocations outlive the process by design;
            // a leak report would replace the exit status under test.
            {"ASAN_OPTIONS", "detect_leaks=0"},
            {"XDG_DATA_HOME", data_home}};
}

inline ProgramRun run_program(const std::vector<std::string>& args, const EnvChanges& env = {},
                              std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    Child child(args, env);
    return child.wait(bound);
}

} // namespace zc_test
