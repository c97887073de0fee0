/*
 * Builds the refusal texts for writes and picks the first that applies to a connection; an empty
 * success means the write may go ahead.
 */
#include "db/write_guard.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

std::string read_only_refusal(std::string_view connection_name) {
    return fmt::format("Connection '{}' is read-only — refusing to write.", connection_name);
}

std::string production_confirmation_required(std::string_view connection_name) {
    return fmt::format("PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection '{}'.",
                       connection_name);
}

std::string clickhouse_refusal(std::string_view tool) {
    return fmt::format("{} is not available on ClickHouse: it has no row-addressable updates and no transactions, "
                       "so this cannot mean here what it means elsewhere. Write the statement in the editor instead.",
                       tool);
}

std::expected<void, std::string> guard_write(const config::ConnConfig& target,
                                             std::optional<std::string_view> clickhouse_tool, bool confirm_production) {
    // Without a tool name a ClickHouse target skips this check but still goes through the two
    // below.
    if (clickhouse_tool && target.engine == config::Engine::ClickHouse)
        return std::unexpected(clickhouse_refusal(*clickhouse_tool));
    // Comes before the production check, so a read-only production connection is refused outright
    // instead of asking for a confirmation that couldn't help.
    if (target.read_only) return std::unexpected(read_only_refusal(target.name));
    if (!confirm_production && target.is_production())
        return std::unexpected(production_confirmation_required(target.name));
    return {};
}

} // namespace zeradeza_client::db
