// run_query: registry entry, runner, history row.
#include "db/query/run_query.hpp"

#include "db/query/execute_script.hpp"
#include "db/script/redact.hpp"
#include "db/unicode_text.hpp"

#include <limits>
#include <optional>

namespace zeradeza_client::db::query {

namespace {

std::int64_t clamped(std::uint64_t value) {
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(value > most ? most : value);
}

// The outcome's part of the history row: status, counts and error. None
// when the run only asked for a production confirmation: nothing ran, and the
// confirmed call that follows writes the row.
std::optional<store::HistoryEntry> history_row(const std::expected<std::vector<ResultSet>, RunError>& outcome,
                                               std::string_view script) {
    store::HistoryEntry row;
    if (outcome) {
        std::uint64_t rows = 0;
        std::uint64_t elapsed = 0;
        for (const auto& result : *outcome) {
            rows += result.rows.size();
            elapsed += result.elapsed_ms;
        }
        row.status = "ok";
        row.row_count = clamped(rows);
        row.elapsed_ms = clamped(elapsed);
        return row;
    }
    // Server errors quote the statement, so the stored text loses the
    // script's secrets too.
    row.error = script::redact_secrets_quoted(run_error_text(outcome.error()), script);
    switch (outcome.error().kind) {
    case RunErrorKind::Cancelled:
    case RunErrorKind::Timeout:
        row.status = "cancelled";
        return row;
    case RunErrorKind::ProductionConfirmRequired:
        return std::nullopt;
    case RunErrorKind::Failed:
        break;
    }
    row.status = "error";
    return row;
}

} // namespace

asio::awaitable<std::expected<std::vector<ResultSet>, RunError>>
run_query(Broker& broker, QueryRegistry& registry, store::MetaStore& store, RunQueryRequest request) {
    auto get = broker.get(request.id);
    auto conn = co_await std::move(get);
    if (!conn) co_return std::unexpected(run_failed(std::move(conn.error())));

    std::string history_database =
        trim_white_space(request.database).empty() ? conn->config.database : request.database;

    std::optional<QueryRegistration> registration;
    std::shared_ptr<RunningQuery> running;
    if (!request.token.empty()) {
        registration.emplace(registry.register_token(request.token));
        running = registration->running();
    }
    auto run = execute_script(std::move(*conn), request.sql, history_database, request.allow_writes, running);
    auto outcome = co_await std::move(run);
    if (registration) registry.remove(*registration);

    if (auto row = history_row(outcome, request.sql)) {
        // Queued before the answer, so a history read that follows finds
        // the row; written after it, so the answer does not wait on the
        // disk. The run's answer does not depend on the history.
        row->connection_id = std::move(request.id);
        row->database = std::move(history_database);
        row->sql = script::redact_secrets(request.sql);
        auto queue = store.record_history(std::move(*row), store::HistoryWrite::Queued);
        co_await std::move(queue);
    }
    co_return outcome;
}

} // namespace zeradeza_client::db::query
