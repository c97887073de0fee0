// The checks every command runs before it writes into a user's connection:
// tools that cannot work on ClickHouse, connections saved as read-only, and
// production connections the user has not confirmed. The texts are fixed;
// the production one starts with the marker the interface answers by asking
// the user and sending the call again with the confirmation.
#pragma once

#include "db/config/conn_config.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db {

// "Connection '{name}' is read-only — refusing to write."
std::string read_only_refusal(std::string_view connection_name);

// "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection '{name}'."
std::string production_confirmation_required(std::string_view connection_name);

// "{tool} is not available on ClickHouse: …", `tool` naming the feature.
std::string clickhouse_refusal(std::string_view tool);

// The checks in their fixed order: ClickHouse (only when `clickhouse_tool`
// names the feature), read-only, then production unless `confirm_production`.
// A confirmation lifts only the production check.
std::expected<void, std::string> guard_write(const config::ConnConfig& target,
                                             std::optional<std::string_view> clickhouse_tool, bool confirm_production);

} // namespace zeradeza_client::db
