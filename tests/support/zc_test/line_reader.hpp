// Reading a descriptor line by line within a bound: the output of a program
// a test started, or a pipe that a script the test runs reports on.
#pragma once

#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace zc_test {

// The next line of `fd` without its line feed: from `buffer`, which holds
// what was read past the last line, and then from the descriptor. Nothing
// when no whole line arrives within `bound` or the descriptor ends first.
inline std::optional<std::string> next_line(int fd, std::string& buffer, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (auto end = buffer.find('\n'); end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A descriptor opened without blocking may have nothing after all.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace zc_test
