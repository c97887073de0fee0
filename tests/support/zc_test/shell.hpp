// Shell commands run by tests that check a result with the system's own
// tools (the mariadb and sqlite3 clients, openssl, tar).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zc_test {

// Single quotes for the shell.
inline std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

struct ShellRun {
    int status = -1;
    std::string out;
};

// Runs `command` with /bin/sh and collects its standard output; the status is
// the exit code, or -1 when the shell did not exit normally.
inline ShellRun shell(const std::string& command) {
    ShellRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, got);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace zc_test
