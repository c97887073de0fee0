#include "http/http_client.hpp"

#include "support/unicode_text.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace zeradeza_client::http {
namespace {

constexpr long STREAM_BUFFER_BYTES = 8192;

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the body callbacks share with the code around curl_easy_perform.
struct Transfer {
    CURL* curl = nullptr;
    // The body reader's own reason to stop: a failure, or a plain stop.
    std::optional<HttpFailure> failure;
    bool stopped = false;
    bool refused_status = false;
    // The start of an error reply's body.
    std::string error_body;

    // The idle limit: when anything last arrived, and how long silence may last.
    std::chrono::steady_clock::time_point last_arrival = std::chrono::steady_clock::now();
    std::chrono::seconds idle_timeout{0};
    bool went_idle = false;

    // Whole-body mode.
    std::string body;
    std::size_t max_body = 0;

    // Line mode.
    const std::function<LineVerdict(std::string_view)>* on_line = nullptr;
    std::string pending;

    long status() const {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
};

HttpFailure read_failure(std::string description) {
    return HttpFailure{FailureStage::Read, 0, std::move(description)};
}

HttpFailure too_large_failure(std::size_t max_body) {
    auto failure = read_failure(fmt::format("the response is larger than {} bytes", max_body));
    failure.too_large = true;
    return failure;
}

HttpFailure status_failure(long status, std::string body) {
    HttpFailure failure{FailureStage::Status, status, fmt::format("http status: {}", status)};
    failure.body = std::move(body);
    return failure;
}

// Under an error status the body is the server's explanation: its start is
// kept and the transfer ends once that is full, so a long or endless error
// body is never read whole. False when the status is not an error.
bool keep_error_body(Transfer& transfer, std::string_view data, bool& go_on) {
    if (transfer.status() < 400) return false;
    transfer.refused_status = true;
    const std::size_t room = ERROR_BODY_BYTES - std::min(ERROR_BODY_BYTES, transfer.error_body.size());
    transfer.error_body.append(data.substr(0, room));
    go_on = data.size() < room;
    return true;
}

std::size_t note_header(char*, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->last_arrival = std::chrono::steady_clock::now();
    return size * count;
}

// Called by curl at least once a second: ends a transfer that has received
// nothing for the idle limit.
int check_idle(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.idle_timeout.count() == 0) return 0;
    if (std::chrono::steady_clock::now() - transfer.last_arrival < transfer.idle_timeout) return 0;
    transfer.went_idle = true;
    return 1;
}

std::size_t collect_whole(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer.last_arrival = std::chrono::steady_clock::now();
    if (bool go_on = false; keep_error_body(transfer, std::string_view(data, bytes), go_on)) return go_on ? bytes : 0;
    // A reply that states a longer body is refused at its first bytes. This
    // is checked here rather than by curl, which would refuse the body of an
    // error status too, and with it the server's explanation.
    curl_off_t stated = -1;
    if (transfer.body.empty()) curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &stated);
    if (transfer.body.size() + bytes > transfer.max_body ||
        (stated > 0 && static_cast<std::uint64_t>(stated) > transfer.max_body)) {
        transfer.failure = too_large_failure(transfer.max_body);
        return 0;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

// Hands one finished line on; false when the transfer is to end.
bool deliver_line(Transfer& transfer, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!support::is_valid_utf8(line)) {
        transfer.failure = read_failure("stream did not contain valid UTF-8");
        return false;
    }
    if ((*transfer.on_line)(line) == LineVerdict::Stop) {
        transfer.stopped = true;
        return false;
    }
    return true;
}

std::size_t collect_lines(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer.last_arrival = std::chrono::steady_clock::now();
    if (bool go_on = false; keep_error_body(transfer, std::string_view(data, bytes), go_on)) return go_on ? bytes : 0;
    std::string_view chunk(data, bytes);
    while (!chunk.empty()) {
        const auto feed = chunk.find('\n');
        if (feed == std::string_view::npos) {
            transfer.pending.append(chunk);
            break;
        }
        bool go_on = true;
        if (transfer.pending.empty()) {
            go_on = deliver_line(transfer, chunk.substr(0, feed));
        } else {
            transfer.pending.append(chunk.substr(0, feed));
            std::string line = std::move(transfer.pending);
            transfer.pending.clear();
            go_on = deliver_line(transfer, line);
        }
        if (!go_on) return 0;
        chunk.remove_prefix(feed + 1);
    }
    return bytes;
}

// Runs the transfer with the body going to `writer`; the failure, if any.
std::optional<HttpFailure> perform(const HttpRequest& request, Transfer& transfer, curl_write_callback writer) {
    init_curl_once();
    for (const auto& header : request.headers) {
        if (!is_header_safe(header.name) || !is_header_safe(header.value))
            return HttpFailure{
                FailureStage::NoAnswer, 0,
                fmt::format("the {} header holds a control character, which HTTP cannot carry", header.name)};
    }
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return HttpFailure{FailureStage::NoAnswer, 0, "the HTTP client could not be created"};
    CURL* h = curl.get();
    transfer.curl = h;
    transfer.last_arrival = std::chrono::steady_clock::now();

    curl_slist* raw_headers = nullptr;
    for (const auto& header : request.headers)
        raw_headers = curl_slist_append(raw_headers, (header.name + ": " + header.value).c_str());
    // curl would otherwise hold a large body back waiting for "100 Continue".
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers);

    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.max_redirects > 0) {
        // A redirect may not leave https, so a reply fetched over TLS cannot
        // be swapped by whoever answers plain http.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects);
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.url.starts_with("https:") ? "https" : "http,https");
    } else {
        // Keys travel in headers: never carry them to wherever a redirect points.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    }
    if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (request.connect_timeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    if (request.total_timeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    transfer.idle_timeout = request.idle_timeout;
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, note_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, check_idle);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (transfer.on_line != nullptr) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, STREAM_BUFFER_BYTES);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

    const CURLcode code = curl_easy_perform(h);
    const long status = transfer.status();
    if (transfer.refused_status || status >= 400) return status_failure(status, std::move(transfer.error_body));
    if (transfer.failure) return transfer.failure;
    if (transfer.stopped) return std::nullopt;
    if (code != CURLE_OK) {
        std::string detail = transfer.went_idle
                                 ? fmt::format("nothing arrived for {} seconds", transfer.idle_timeout.count())
                             : error_buffer[0] != '\0' ? error_buffer
                                                       : curl_easy_strerror(code);
        // A time limit that ran out while connecting kept the request from
        // the server; one that ran out later ended an exchange in progress.
        curl_off_t connected_us = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected_us);
        const bool timed_out = code == CURLE_OPERATION_TIMEDOUT && !transfer.went_idle && connected_us > 0;
        HttpFailure failure =
            status == 0 ? HttpFailure{FailureStage::NoAnswer, 0, std::move(detail)} : read_failure(std::move(detail));
        failure.timed_out = timed_out;
        return failure;
    }
    return std::nullopt;
}

} // namespace

bool is_header_safe(std::string_view value) {
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::expected<std::string, HttpFailure> http_fetch(const HttpRequest& request, std::size_t max_body) {
    Transfer transfer;
    transfer.max_body = max_body;
    if (auto failure = perform(request, transfer, collect_whole)) return std::unexpected(std::move(*failure));
    return std::move(transfer.body);
}

std::expected<void, HttpFailure> http_stream_lines(const HttpRequest& request,
                                                   const std::function<LineVerdict(std::string_view)>& on_line) {
    Transfer transfer;
    transfer.on_line = &on_line;
    if (auto failure = perform(request, transfer, collect_lines)) return std::unexpected(std::move(*failure));
    if (!transfer.stopped && !transfer.pending.empty()) {
        std::string last = std::move(transfer.pending);
        if (!deliver_line(transfer, last) && transfer.failure) return std::unexpected(std::move(*transfer.failure));
    }
    return {};
}

} // namespace zeradeza_client::http
