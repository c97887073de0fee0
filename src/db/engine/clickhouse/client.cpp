#include "db/engine/clickhouse/client.hpp"

#include "db/engine/clickhouse/json_compact.hpp"
#include "db/engine/clickhouse/request.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "http/http_client.hpp"
#include "support/blocking_job.hpp"
#include "support/unicode_text.hpp"

#include <tirlo/runtime/blocking_pool.hpp>

#include <fmt/format.h>

#include <chrono>
#include <limits>
#include <memory>
#include <random>

namespace zeradeza_client::db::clickhouse {
// Named rather than anonymous: the blocking jobs' frames keep these types,
// which a file compiled in one batch with others may only do for types with
// linkage.
namespace client_detail {

struct Job {
    ClickHouseEndpoint endpoint;
    std::string sql;
    std::optional<std::string> query_id;
    std::uint64_t max_rows;
};

struct RunJob {
    std::shared_ptr<Job> job;
    [[nodiscard]] std::expected<model::QueryRows, std::string> operator()() const {
        return clickhouse_query(job->endpoint, job->sql, job->query_id, job->max_rows);
    }
};

struct PostJob {
    ClickHouseEndpoint endpoint;
    std::string sql;
    std::optional<std::string> query_id;
    [[nodiscard]] std::expected<void, std::string> operator()() const {
        auto posted = clickhouse_post(endpoint, sql, query_id, false, 0);
        if (!posted) return std::unexpected(std::move(posted.error()));
        return {};
    }
};

struct KillJob {
    ClickHouseEndpoint endpoint;
    std::string query_id;
    std::expected<bool, std::string> operator()() const { return clickhouse_kill_query(endpoint, query_id); }
};

// The server's code for a statement the account has no grant for.
constexpr int ACCESS_DENIED = 497;

// Whether an exchange keeps the statement timeout on the client side when
// the account will not take it as a setting.
enum class TimeLimit { Kept, Ignored };

std::string fresh_query_id() {
    std::random_device random;
    const auto high = static_cast<std::uint64_t>(random()) << 32U;
    return fmt::format("zc-{:016x}", high | static_cast<std::uint64_t>(random()));
}

// The body of a row reply read no further than `max_rows` rows, for an
// account that refuses the server-side cap: the exchange stops once they are
// whole, which also ends the statement on the server, and the envelope is
// closed after them.
std::expected<std::string, http::HttpFailure> fetch_capped(const http::HttpRequest& request, std::uint64_t max_rows) {
    EnvelopeRows rows(max_rows);
    std::string body;
    auto streamed = http::http_stream_lines(request, [&](std::string_view line) {
        body.append(line);
        body.push_back('\n');
        const bool whole = rows.feed(line) || rows.feed("\n");
        return whole ? http::LineVerdict::Stop : http::LineVerdict::Continue;
    });
    if (!streamed) return std::unexpected(std::move(streamed.error()));
    if (auto end = rows.wanted_end()) return closed_envelope(std::string_view(body).substr(0, *end));
    return body;
}

std::expected<std::string, std::string> post(const ClickHouseEndpoint& endpoint, std::string_view sql,
                                             std::optional<std::string> query_id, bool format_rows,
                                             std::uint64_t max_rows, TimeLimit limit) {
    // A statement timeout the account refuses as a setting ends the request
    // here instead, and the statement on the server by its id.
    const bool keeps_time = limit == TimeLimit::Kept && endpoint.timeout_secs > 0 && !endpoint.accepts.execution_time;
    if (keeps_time && !query_id) query_id = fresh_query_id();
    auto request = clickhouse_request(endpoint, clickhouse_body(sql, format_rows), query_id, max_rows);
    if (!request) return std::unexpected(std::move(request.error()));
    if (keeps_time) request->total_timeout = std::chrono::seconds(endpoint.timeout_secs);
    const bool keeps_cap = format_rows && max_rows != 0 && !endpoint.accepts.result_rows;
    auto body = keeps_cap ? fetch_capped(*request, max_rows)
                          : http::http_fetch(*request, std::numeric_limits<std::size_t>::max());
    if (!body) {
        if (keeps_time && body.error().timed_out) {
            clickhouse_kill_query(endpoint, *query_id);
            return std::unexpected(clickhouse_status_text(408));
        }
        return std::unexpected(clickhouse_failure_text(body.error(), endpoint.password));
    }
    if (!support::is_valid_utf8(*body))
        return std::unexpected(
            std::string("Could not read the ClickHouse response: stream did not contain valid UTF-8"));
    return std::move(*body);
}

} // namespace client_detail

std::expected<std::string, std::string> clickhouse_post(const ClickHouseEndpoint& endpoint, std::string_view sql,
                                                        const std::optional<std::string>& query_id, bool format_rows,
                                                        std::uint64_t max_rows) {
    return client_detail::post(endpoint, sql, query_id, format_rows, max_rows, client_detail::TimeLimit::Kept);
}

std::expected<model::QueryRows, std::string> clickhouse_query(const ClickHouseEndpoint& endpoint, std::string_view sql,
                                                              const std::optional<std::string>& query_id,
                                                              std::uint64_t max_rows) {
    auto body = clickhouse_post(endpoint, sql, query_id, true, max_rows);
    if (!body) return std::unexpected(std::move(body.error()));
    if (support::trim_white_space(*body).empty()) return model::QueryRows{};
    auto rows = read_json_compact(*body, max_rows);
    if (!rows) {
        return std::unexpected(
            fmt::format("ClickHouse returned something that is not a result set: {}. First bytes: {}", rows.error(),
                        support::first_scalars(*body, 200)));
    }
    return rows;
}

std::expected<std::string, std::string> clickhouse_version(const ClickHouseEndpoint& endpoint) {
    auto rows = clickhouse_query(endpoint, "SELECT version()", std::nullopt, 0);
    if (!rows) return std::unexpected(std::move(rows.error()));
    if (rows->rows.empty() || rows->rows[0].empty() || !rows->rows[0][0]) return std::string();
    return *rows->rows[0][0];
}

std::expected<AccountSettings, std::string> clickhouse_account_settings(const ClickHouseEndpoint& endpoint) {
    ClickHouseEndpoint bare = endpoint;
    bare.accepts = AccountSettings::none();
    auto learned = clickhouse_query(bare, account_settings_sql(), std::nullopt, 0);
    if (learned) return account_settings_from(*learned);
    // A server that keeps its system tables from the account (newer ones
    // may): whether the account can connect at all is asked as before, and
    // nothing is named for it. Any other failure is the connection's own.
    if (clickhouse_server_code(learned.error()) != client_detail::ACCESS_DENIED)
        return std::unexpected(std::move(learned.error()));
    auto version = clickhouse_version(bare);
    if (!version) return std::unexpected(std::move(version.error()));
    return AccountSettings::none();
}

bool clickhouse_kill_query(const ClickHouseEndpoint& endpoint, std::string_view query_id) {
    auto statement = fmt::format("KILL QUERY WHERE query_id = {} ASYNC",
                                 sql_literal(Quoting::default_mode(model::Engine::ClickHouse), query_id));
    return client_detail::post(endpoint, statement, std::nullopt, false, 0, client_detail::TimeLimit::Ignored)
        .has_value();
}

asio::awaitable<std::expected<model::QueryRows, std::string>>
run_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string sql, std::optional<std::string> query_id,
                        std::uint64_t max_rows) {
    auto job = std::make_shared<client_detail::Job>(
        client_detail::Job{std::move(endpoint), std::move(sql), std::move(query_id), max_rows});
    auto task = support::run_blocking_job(client_detail::RunJob{job});
    co_return co_await std::move(task);
}

asio::awaitable<std::expected<void, std::string>>
execute_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string sql, std::optional<std::string> query_id) {
    auto task =
        support::run_blocking_job(client_detail::PostJob{std::move(endpoint), std::move(sql), std::move(query_id)});
    co_return co_await std::move(task);
}

asio::awaitable<bool> kill_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string query_id) {
    auto task = support::run_blocking_job(client_detail::KillJob{std::move(endpoint), std::move(query_id)});
    auto killed = co_await std::move(task);
    co_return killed.value_or(false);
}

} // namespace zeradeza_client::db::clickhouse
