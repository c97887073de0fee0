// One blocking HTTP GET over the program's HTTP client, with a time limit for
// the whole exchange and a cap on the body, for the manifest and the update
// packages.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace zeradeza_client::update {

struct HttpGetLimits {
    // Connecting, sending and receiving the whole body.
    std::chrono::milliseconds timeout;
    // A body longer than this is not read.
    std::uint64_t max_body;
};

struct HttpGetError {
    enum class Kind {
        // The server answered with status 400 or above.
        Status,
        // No answer: name resolution, connection, TLS, the time limit.
        Unreachable,
        // An answer came but its body could not be read whole.
        Body,
        // The body is longer than the cap.
        TooLarge,
    };
    Kind kind;
    long status = 0;
    // The client's description of the failure.
    std::string detail;
};

// GETs `url` (http or https) without a body or extra headers. Redirects are
// followed, but never from https to http. Answers the whole body.
[[nodiscard]] std::expected<std::string, HttpGetError> http_get(const std::string& url, const HttpGetLimits& limits);

} // namespace zeradeza_client::update
