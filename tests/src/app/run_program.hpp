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

// `env` entries are set (a value) or removed (nothing) on top of this process's environment.
inline ProgramRun run_program(const std::vector<std::string>& args,
                              const std::map<std::string, std::optional<std::string>>& env = {},
                              std::chrono::milliseconds bound = std::chrono::seconds(30));

} // namespace zc_test

namespace zc_test {

inline ProgramRun run_program(const std::vector<std::string>& args,
                              const std::map<std::string, std::optional<std::string>>& env,
                              std::chrono::milliseconds bound) {
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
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
        std::vector<char*> argv;
        std::string program = ZC_PROGRAM_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies(args);
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(err_pipe[1]);
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool timed_out = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd pfd{err_pipe[0], POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timed_out = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(err_pipe[0]);
    if (timed_out) kill(pid, SIGKILL);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (!timed_out && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    return run;
}

} // namespace zc_test
