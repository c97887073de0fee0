#include "db/guard/write_permission.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

std::expected<void, RunError> check_write_permission(const model::ConnConfig& config, bool confirmed) {
    if (config.read_only)
        return std::unexpected(
            run_failed(fmt::format("Connection '{}' is read-only — refusing to write.", config.name)));
    if (!confirmed && config.is_production()) return std::unexpected(production_confirm_required(config.name));
    return {};
}

} // namespace zeradeza_client::db
