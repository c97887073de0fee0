// One HTTP exchange with an outside service over libcurl: a request with
// custom headers and an optional body, answered either whole (bounded in
// size) or line by line while it arrives. Every call blocks its thread until
// the exchange ends; run it on the blocking pool.
//
// A failure says which stage it reached, because callers word the three
// differently: an error status (of whose body only the start is kept), no
// answer at all (name resolution, connection, TLS, a time limit before the
// status line), and a body that broke off or could not be read after the
// status arrived.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::http {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    // "GET" or "POST".
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers;
    // Sent only with POST.
    std::string body;
    // Zero leaves the client's default in place.
    std::chrono::milliseconds connect_timeout{0};
    // The whole exchange, connecting to the last byte; zero for none.
    std::chrono::milliseconds total_timeout{0};
    // How long the server may send nothing at all before the exchange is
    // given up; zero for no limit.
    std::chrono::seconds idle_timeout{0};
    // How many redirects to follow; zero follows none. A redirect never leads
    // from https to plain http.
    long max_redirects = 0;
};

enum class FailureStage {
    // The server answered with a status of 400 or above.
    Status,
    // No status line arrived.
    NoAnswer,
    // The status arrived but the body broke off or could not be read.
    Read,
};

struct HttpFailure {
    FailureStage stage;
    // The status of a `Status` failure; 0 otherwise.
    long status = 0;
    // The client's description of what went wrong; for `Status`, "http status: {}".
    std::string description;
    // A `Read` failure because the body is longer than the caller's cap.
    bool too_large = false;
    // A failure because the exchange outlasted the request's total time
    // limit after the connection was made.
    bool timed_out = false;
    // For `Status`, the start of the reply's body as it arrived, at most
    // ERROR_BODY_BYTES bytes (it may end inside a character); the rest is
    // never read. Empty when the body was.
    std::string body{};
};

// How much of an error reply's body a failure keeps: room for the first
// thousand characters of a server's own explanation.
inline constexpr std::size_t ERROR_BODY_BYTES = 4096;

// True when `value` can travel as an HTTP header value unchanged: no control
// characters, which curl would pass on and which could start a header of
// their own.
bool is_header_safe(std::string_view value);

// Sends `request` and answers the body of a successful reply (status below
// 400). A body longer than `max_body` bytes fails at the `Read` stage with
// `too_large` set, before it is read when the reply states its length.
[[nodiscard]] std::expected<std::string, HttpFailure> http_fetch(const HttpRequest& request, std::size_t max_body);

// What a line reader tells the stream: read on, or stop here without failing.
enum class LineVerdict { Continue, Stop };

// Sends `request` and hands each line of a successful reply's body to
// `on_line` the moment it is complete: a line ends at a line feed, which is
// removed together with a carriage return before it; a last line without a
// line feed is handed on too. A line that is not valid UTF-8 fails at the
// `Read` stage with "stream did not contain valid UTF-8". The body is read
// through an 8192-byte buffer.
[[nodiscard]] std::expected<void, HttpFailure>
http_stream_lines(const HttpRequest& request, const std::function<LineVerdict(std::string_view)>& on_line);

} // namespace zeradeza_client::http
