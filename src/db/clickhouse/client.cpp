/*
 * Sends SQL to ClickHouse over HTTP with libcurl, one POST and one fresh handle per statement.
 * clickhouse_post does the transfer and turns its outcome into a body or a message; the query,
 * version and kill functions build on it. The coroutines at the end pack their arguments into job
 * objects that own them and pass these to run_blocking, because curl_easy_perform holds its thread
 * until the transfer ends. Exceptions that reach the coroutines become an error value, or false
 * for a kill.
 */
#include "db/clickhouse/client.hpp"

#include "db/clickhouse/json_compact.hpp"
#include "db/clickhouse/request.hpp"
#include "db/unicode_text.hpp"

#include <tirlo/runtime/blocking_pool.hpp>

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace zeradeza_client::db::clickhouse {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
// curl keeps only a pointer to the header list, so its owner must outlive the transfer; this then
// frees the whole chain.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What clickhouse_post shares with the write callback during one transfer. The handle is borrowed;
// its unique_ptr owns it.
struct Reply {
    CURL* curl = nullptr;
    std::string body;
    bool refused_status = false;
};

// Collects the body of a successful reply; a failed status stops the
// transfer at its first byte, as such a body is never shown.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* reply = static_cast<Reply*>(user);
    long status = 0;
    // The callback runs once per chunk, and the headers arrive before the body, so the status is
    // known by the first call.
    curl_easy_getinfo(reply->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        reply->refused_status = true;
        // A return value other than the chunk's size makes curl abort with a write error, which
        // clickhouse_post hides by looking at the status first.
        return 0;
    }
    reply->body.append(data, size * count);
    return size * count;
}

// Header values must not hold line breaks: curl would send them as further
// header lines, so a password could add headers of its own.
bool header_value_ok(std::string_view value) {
    // The explicit length 3 keeps the NUL in the search set, as a plain literal would end there. A
    // NUL matters because the headers are passed on as C strings and would be cut at it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

struct Job {
    ClickHouseEndpoint endpoint;
    std::string sql;
    std::optional<std::string> query_id;
    std::uint64_t max_rows;
};

// Copying this callable copies a pointer, not the SQL text, and the shared job lives as long as
// any copy does.
struct RunJob {
    std::shared_ptr<Job> job;
    std::expected<QueryRows, std::string> operator()() const {
        return clickhouse_query(job->endpoint, job->sql, job->query_id, job->max_rows);
    }
};

// Runs a statement for its effect alone: the reply body is dropped and only success or the message
// is kept.
struct PostJob {
    ClickHouseEndpoint endpoint;
    std::string sql;
    std::optional<std::string> query_id;
    std::expected<void, std::string> operator()() const {
        auto posted = clickhouse_post(endpoint, sql, query_id, false, 0);
        if (!posted) return std::unexpected(std::move(posted.error()));
        return {};
    }
};

struct KillJob {
    ClickHouseEndpoint endpoint;
    std::string query_id;
    bool operator()() const { return clickhouse_kill_query(endpoint, query_id); }
};

} // namespace

std::expected<std::string, std::string> clickhouse_post(const ClickHouseEndpoint& endpoint, std::string_view sql,
                                                        const std::optional<std::string>& query_id, bool format_rows,
                                                        std::uint64_t max_rows) {
    // A function-local static is initialised once even when several threads arrive together, so
    // curl's global setup is done before the first handle is created.
    static CurlGlobal global;
    if (!header_value_ok(endpoint.user) || !header_value_ok(endpoint.password))
        return std::unexpected("Could not reach ClickHouse: a user or password holds a line break, which HTTP "
                               "headers cannot carry.");
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected("Could not reach ClickHouse: the HTTP client could not be created.");
    std::string url = clickhouse_url(endpoint, query_id, max_rows);
    std::string body = clickhouse_body(sql, format_rows);

    curl_slist* raw_headers = nullptr;
    raw_headers = curl_slist_append(raw_headers, ("X-ClickHouse-User: " + endpoint.user).c_str());
    raw_headers = curl_slist_append(raw_headers, ("X-ClickHouse-Key: " + endpoint.password).c_str());
    raw_headers = curl_slist_append(raw_headers, "content-type: text/plain; charset=utf-8");
    // A header name with no value removes the header: curl would otherwise add Expect:
    // 100-continue to larger posts and wait for the server's go-ahead.
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers);

    Reply reply;
    reply.curl = curl.get();
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without redirects, the credential headers and the SQL are not sent on to an address named in
    // a reply.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // curl does not copy the body, so it must stay unchanged until the transfer returns. The
    // explicit size below lets it hold NUL bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Limits connecting only; no limit is set on the whole transfer, so a long query may keep
    // running.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
    // Keeps curl from using signals for timeouts, which is needed when transfers run on several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

    CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The status is tested before curl's code because a refused reply sets both: on a 401 the
    // callback aborts the transfer, yet the caller should read the status text, not a write error.
    if (status >= 400) return std::unexpected(clickhouse_status_text(status));
    if (code != CURLE_OK) {
        std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
        // A status other than 0 means the server had begun to answer, so the failure lies in
        // reading, not in reaching it.
        if (status != 0) return std::unexpected("Could not read the ClickHouse response: " + detail);
        return std::unexpected("Could not reach ClickHouse: " + detail);
    }
    // Checked on the whole body, since a chunk may end in the middle of a character.
    if (!is_valid_utf8(reply.body))
        return std::unexpected(
            std::string("Could not read the ClickHouse response: stream did not contain valid UTF-8"));
    return std::move(reply.body);
}

std::expected<QueryRows, std::string> clickhouse_query(const ClickHouseEndpoint& endpoint, std::string_view sql,
                                                       const std::optional<std::string>& query_id,
                                                       std::uint64_t max_rows) {
    auto body = clickhouse_post(endpoint, sql, query_id, true, max_rows);
    if (!body) return std::unexpected(std::move(body.error()));
    // A statement without a result set answers with an empty body, which is an empty result and
    // not a parsing failure.
    if (trim_white_space(*body).empty()) return QueryRows{};
    auto rows = read_json_compact(*body, max_rows);
    if (!rows) {
        return std::unexpected(
            fmt::format("ClickHouse returned something that is not a result set: {}. First bytes: {}", rows.error(),
                        first_scalars(*body, 200)));
    }
    return rows;
}

std::expected<std::string, std::string> clickhouse_version(const ClickHouseEndpoint& endpoint) {
    auto rows = clickhouse_query(endpoint, "SELECT version()", std::nullopt, 0);
    if (!rows) return std::unexpected(std::move(rows.error()));
    // No row, no cell or a NULL gives an empty version, not an error.
    if (rows->rows.empty() || rows->rows[0].empty() || !rows->rows[0][0]) return std::string();
    return *rows->rows[0][0];
}

bool clickhouse_kill_query(const ClickHouseEndpoint& endpoint, std::string_view query_id) {
    std::string escaped;
    // Backslashes are escaped as well as quotes: a'b\c becomes a\'b\\c. Otherwise an id ending in
    // a backslash would escape the closing quote.
    for (char c : query_id) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\'') {
            escaped += "\\'";
        } else {
            escaped += c;
        }
    }
    // ASYNC answers without waiting for the query to stop, so true means that the server took the
    // statement, not that the query has ended.
    auto statement = fmt::format("KILL QUERY WHERE query_id = '{}' ASYNC", escaped);
    return clickhouse_post(endpoint, statement, std::nullopt, false, 0).has_value();
}

asio::awaitable<std::expected<QueryRows, std::string>> run_clickhouse_blocking(ClickHouseEndpoint endpoint,
                                                                               std::string sql,
                                                                               std::optional<std::string> query_id,
                                                                               std::uint64_t max_rows) {
    auto job = std::make_shared<Job>(Job{std::move(endpoint), std::move(sql), std::move(query_id), max_rows});
    // The awaitable is a named local: GCC 12 destroys temporaries of a
    // co_await expression twice.
    auto task = tirlo::runtime::run_blocking(RunJob{job});
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& error) {
        co_return std::unexpected(std::string(error.what()));
    }
}

asio::awaitable<std::expected<void, std::string>>
execute_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string sql, std::optional<std::string> query_id) {
    auto task = tirlo::runtime::run_blocking(PostJob{std::move(endpoint), std::move(sql), std::move(query_id)});
    try {
        co_return co_await std::move(task);
    } catch (const std::exception& error) {
        co_return std::unexpected(std::string(error.what()));
    }
}

// Every failure, an exception included, comes back as false. The kill uses a handle of its own, so
// it can be sent while the query it names still holds another thread.
asio::awaitable<bool> kill_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string query_id) {
    auto task = tirlo::runtime::run_blocking(KillJob{std::move(endpoint), std::move(query_id)});
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return false;
    }
}

} // namespace zeradeza_client::db::clickhouse
