/*
 * Decides whether a data tool may work on a connection. The guard first refuses labelled requests
 * on ClickHouse, then puts requests that write through the write-permission check.
 * guarded_connection() has to get the connection before it can ask, because the config being
 * judged comes with it.
 */
#include "db/data_tool_guard.hpp"

#include "db/write_permission.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

std::expected<void, std::string> data_tool_guard(const config::ConnConfig& target, const GuardRequest& request) {
    // Tested before `writes`, so a labelled request is refused on ClickHouse even when it only
    // reads; one without a label passes on.
    if (request.clickhouse_label && target.engine == config::Engine::ClickHouse)
        return std::unexpected(fmt::format(
            "{} is not available on ClickHouse: it has no row-addressable updates and no transactions, so this "
            "cannot mean here what it means elsewhere. Write the statement in the editor instead.",
            *request.clickhouse_label));
    if (!request.writes) return {};
    if (auto permitted = check_write_permission(target, request.confirm_production); !permitted)
        return std::unexpected(run_error_text(permitted.error()));
    return {};
}

asio::awaitable<std::expected<OpenConn, std::string>> guarded_connection(Broker& broker, std::string id,
                                                                         GuardRequest request) {
    auto getting = broker.get(std::move(id));
    auto conn = co_await std::move(getting);
    if (!conn) co_return std::unexpected(std::move(conn.error()));
    if (auto guarded = data_tool_guard(conn->config, request); !guarded)
        co_return std::unexpected(std::move(guarded.error()));
    co_return std::move(*conn);
}

} // namespace zeradeza_client::db
