#include "db/write_guard.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

std::string read_only_refusal(std::string_view connection_name) {
    return fmt::format("Connection '{}' is read-only — refusing to write.", connection_name);
}

std::string production_confirm_refusal(std::string_view connection_name) {
    return fmt::format("PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection '{}'.",
                       connection_name);
}

std::optional<std::string> write_refusal(const config::ConnConfig& config, bool production_confirmed) {
    if (config.read_only) return read_only_refusal(config.name);
    if (!production_confirmed && config.is_production()) return production_confirm_refusal(config.name);
    return std::nullopt;
}

} // namespace zeradeza_client::db
