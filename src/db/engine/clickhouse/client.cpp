#include "db/engine/clickhouse/client.hpp"

#include "db/engine/clickhouse/json_compact.hpp"
#include "db/engine/clickhouse/request.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "http/http_client.hpp"
#include "support/blocking_job.hpp"
#include "support/unicode_text.hpp"

#include <tirlo/runtime/blocking_pool.hpp>

#include <fmt/format.h>

#include <limits>
#include <memory>

namespace zeradeza_client::db::clickhouse {
namespace {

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

} // namespace

std::expected<std::string, std::string> clickhouse_post(const ClickHouseEndpoint& endpoint, std::string_view sql,
                                                        const std::optional<std::string>& query_id, bool format_rows,
                                                        std::uint64_t max_rows) {
    auto request = clickhouse_request(endpoint, clickhouse_body(sql, format_rows), query_id, max_rows);
    if (!request) return std::unexpected(std::move(request.error()));
    auto body = http::http_fetch(*request, std::numeric_limits<std::size_t>::max());
    if (!body) return std::unexpected(clickhouse_failure_text(body.error(), endpoint.password));
    if (!support::is_valid_utf8(*body))
        return std::unexpected(
            std::string("Could not read the ClickHouse response: stream did not contain valid UTF-8"));
    return std::move(*body);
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

bool clickhouse_kill_query(const ClickHouseEndpoint& endpoint, std::string_view query_id) {
    auto statement = fmt::format("KILL QUERY WHERE query_id = {} ASYNC",
                                 sql_literal(Quoting::default_mode(model::Engine::ClickHouse), query_id));
    return clickhouse_post(endpoint, statement, std::nullopt, false, 0).has_value();
}

asio::awaitable<std::expected<model::QueryRows, std::string>>
run_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string sql, std::optional<std::string> query_id,
                        std::uint64_t max_rows) {
    auto job = std::make_shared<Job>(Job{std::move(endpoint), std::move(sql), std::move(query_id), max_rows});
    auto task = support::run_blocking_job(RunJob{job});
    co_return co_await std::move(task);
}

asio::awaitable<std::expected<void, std::string>>
execute_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string sql, std::optional<std::string> query_id) {
    auto task = support::run_blocking_job(PostJob{std::move(endpoint), std::move(sql), std::move(query_id)});
    co_return co_await std::move(task);
}

asio::awaitable<bool> kill_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string query_id) {
    auto task = support::run_blocking_job(KillJob{std::move(endpoint), std::move(query_id)});
    auto killed = co_await std::move(task);
    co_return killed.value_or(false);
}

} // namespace zeradeza_client::db::clickhouse
