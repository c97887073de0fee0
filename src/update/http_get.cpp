#include "update/http_get.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace zeradeza_client::update {

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Transfer {
    CURL* curl = nullptr;
    std::uint64_t max_body = 0;
    std::string body;
    bool refused_status = false;
    bool too_large = false;
};

// A failed status ends the transfer at its first byte: its body is never
// shown. A body past the cap ends it too, before it is held in memory.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        transfer->refused_status = true;
        return 0;
    }
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->max_body) {
        transfer->too_large = true;
        return 0;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

} // namespace

std::expected<std::string, HttpGetError> http_get(const std::string& url, const HttpGetLimits& limits) {
    static CurlGlobal global;
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return std::unexpected(HttpGetError{HttpGetError::Kind::Unreachable, 0, "could not create the HTTP client"});

    Transfer transfer;
    transfer.curl = curl.get();
    transfer.max_body = limits.max_body;
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    // A redirect may not leave https, so a manifest fetched over TLS cannot
    // be swapped by whoever answers plain http.
    const char* redirect_protocols = url.starts_with("https:") ? "https" : "http,https";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
        return std::unexpected(
            HttpGetError{HttpGetError::Kind::Status, status, fmt::format("HTTP status {} for {}", status, url)});
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(HttpGetError{HttpGetError::Kind::TooLarge, status,
                                            fmt::format("the body is larger than {} bytes", limits.max_body)});
    if (code != CURLE_OK) {
        std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
        const auto kind = status != 0 ? HttpGetError::Kind::Body : HttpGetError::Kind::Unreachable;
        return std::unexpected(HttpGetError{kind, status, std::move(detail)});
    }
    return std::move(transfer.body);
}

} // namespace zeradeza_client::update
