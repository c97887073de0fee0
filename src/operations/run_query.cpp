// run_query: registry entry, runner, history row.
#include "operations/run_query.hpp"

#include "sql/script/redact.hpp"
#include "support/unicode_text.hpp"
#include "tools/query/execute_script.hpp"

#include <limits>
#include <optional>

namespace zeradeza_client::operations {

namespace {

std::int64_t clamped(std::uint64_t value) {
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(value > most ? most : value);
}

// The outcome's part of the history row: status, counts and error. None
// when the run only asked for a production confirmation before anything ran:
// the confirmed call that follows writes the row.
std::optional<store::HistoryEntry>
history_row(const std::expected<std::vector<tools::query::ResultSet>, db::RunError>& outcome, std::string_view script,
            const sql::SessionReading& reading) {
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
    row.error = sql::script::redact_secrets_quoted(db::run_error_text(outcome.error()), script, reading);
    switch (outcome.error().kind) {
    case db::RunErrorKind::Cancelled:
    case db::RunErrorKind::Timeout:
        row.status = "cancelled";
        return row;
    case db::RunErrorKind::ProductionConfirmRequired:
        // A write the engine refused ran statements before it; a refusal
        // before anything was sent leaves the row to the confirmed call.
        if (outcome.error().refused_by_engine) break;
        return std::nullopt;
    case db::RunErrorKind::Failed:
        break;
    }
    row.status = "error";
    return row;
}

} // namespace

asio::awaitable<std::expected<std::vector<tools::query::ResultSet>, db::RunError>>
run_query(db::Broker& broker, db::QueryRegistry& registry, store::MetaStore& store, RunQueryRequest request) {
    auto get = broker.get(request.id);
    auto conn = co_await std::move(get);
    if (!conn) co_return std::unexpected(db::run_failed(std::move(conn.error())));

    const auto reading = conn->reading();
    std::string history_database =
        support::trim_white_space(request.database).empty() ? conn->config.database : request.database;

    std::optional<db::QueryRegistration> registration;
    std::shared_ptr<db::RunningQuery> running;
    if (!request.token.empty()) {
        registration.emplace(registry.register_token(request.token));
        running = registration->running();
    }
    auto run =
        tools::query::execute_script(std::move(*conn), request.sql, history_database, request.allow_writes, running);
    auto outcome = co_await std::move(run);
    if (registration) registry.remove(*registration);

    if (auto row = history_row(outcome, request.sql, reading)) {
        // Queued before the answer, so a history read that follows finds
        // the row; written after it, so the answer does not wait on the
        // disk. The run's answer does not depend on the history.
        row->connection_id = std::move(request.id);
        row->database = std::move(history_database);
        row->sql = sql::script::redact_secrets(request.sql, reading);
        auto queue = store.record_history(std::move(*row), store::HistoryWrite::Queued);
        co_await std::move(queue);
    }
    co_return outcome;
}

} // namespace zeradeza_client::operations
