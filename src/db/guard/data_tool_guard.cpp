/*
 * Decides whether a data tool may work on the connection it targets, and opens connections with
 * that decision applied. data_tool_guard judges the record alone, guarded_connection looks a
 * connection up and judges its record, and guarded_ends does this twice for the target, around the
 * lookup of the source.
 */
#include "db/guard/data_tool_guard.hpp"

#include "db/guard/write_permission.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

std::expected<void, RunError> data_tool_guard(const model::ConnConfig& target, const GuardRequest& request) {
    if (request.clickhouse_label && target.engine == model::Engine::ClickHouse)
        return std::unexpected(run_failed(fmt::format(
            "{} is not available on ClickHouse: it has no row-addressable updates and no transactions, so this "
            "cannot mean here what it means elsewhere. Write the statement in the editor instead.",
            *request.clickhouse_label)));
    if (!request.writes) return {};
    return check_write_permission(target, request.confirm_production);
}

asio::awaitable<std::expected<OpenConn, std::string>> guarded_connection(Broker& broker, std::string id,
                                                                         GuardRequest request) {
    ZC_CO_TRY(conn, broker.get(std::move(id)));
    if (auto guarded = data_tool_guard(conn->config, request); !guarded)
        co_return std::unexpected(run_error_text(guarded.error()));
    co_return std::move(*conn);
}

asio::awaitable<std::expected<GuardedEnds, std::string>> guarded_ends(Broker& broker, std::string source_id,
                                                                      std::string target_id, GuardRequest request) {
    // This first pass keeps the label but not the write, so it can fail on the lookup or the
    // ClickHouse refusal, not yet on read-only or production.
    GuardRequest looking{.clickhouse_label = request.clickhouse_label, .writes = false, .confirm_production = false};
    ZC_CO_TRY(first_target, guarded_connection(broker, target_id, looking));
    ZC_CO_TRY(source, broker.get(std::move(source_id)));
    // The target is looked up afresh, so the write check judges the record the broker returns now.
    ZC_CO_TRY(target, guarded_connection(broker, std::move(target_id), request));
    co_return GuardedEnds{.source = std::move(*source), .target = std::move(*target)};
}

} // namespace zeradeza_client::db
