// Runs the real executable with given arguments and environment changes and
// collects its exit status and standard error, within a bound.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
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
    std::string err;
};

using EnvChanges = std::map<std::string, std::optional<std::string>>;

// A started program whose standard error is collected.
class Child {
public:
    // `env` entries are set (a value) or removed (nothing) on top of this process's environment.
    Child(const std::vector<std::string>& args, const EnvChanges& env) {
        int err_pipe[2];
        if (pipe(err_pipe) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(err_pipe[1], STDERR_FILENO);
            close(err_pipe[0]);
            close(err_pipe[1]);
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
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (m_pid > 0) wait(std::chrono::milliseconds(0));
    }

    pid_t pid() const { return m_pid; }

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
        run.err = m_err;
        return run;
    }

private:
    pid_t m_pid = -1;
    int m_err_fd = -1;
    std::string m_err;
};

inline ProgramRun run_program(const std::vector<std::string>& args, const EnvChanges& env = {},
                              std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    Child child(args, env);
    return child.wait(bound);
}

} // namespace zc_test
