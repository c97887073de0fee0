/*
 * Decides whether a connection may be written to: read-only is tested first and no confirmation
 * lifts it, while a production connection passes once `confirmed` is true.
 */
#include "db/write_permission.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

std::expected<void, std::string> check_write_permission(const config::ConnConfig& config, bool confirmed) {
    if (config.read_only)
        return std::unexpected(fmt::format("Connection '{}' is read-only — refusing to write.", config.name));
    if (!confirmed && config.is_production())
        return std::unexpected(fmt::format(
            "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection '{}'.", config.name));
    return {};
}

} // namespace zeradeza_client::db
