#include "db/guard/write_permission.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db {

std::expected<void, RunError> check_write_permission(const model::ConnConfig& config, bool confirmed,
                                                     WriteCertainty certainty) {
    if (config.read_only) {
        switch (certainty) {
        case WriteCertainty::Certain:
            return std::unexpected(
                run_failed(fmt::format("Connection '{}' is read-only — refusing to write.", config.name)));
        case WriteCertainty::ByBackslashes:
            return std::unexpected(run_failed(fmt::format(
                "Connection '{}' is read-only — refusing to write: whether a backslash inside quotes escapes the "
                "next character depends on the session's sql_mode, which is not known here, and read one of the "
                "two ways this script writes.",
                config.name)));
        case WriteCertainty::ByDoubleQuotes:
            break;
        }
        return std::unexpected(run_failed(fmt::format(
            "Connection '{}' is read-only — refusing to write: whether text in double quotes is a string or a name "
            "depends on the session's sql_mode (ANSI_QUOTES), which is not known here, and read one of the two ways "
            "this script writes.",
            config.name)));
    }
    if (!confirmed && config.is_production()) return std::unexpected(production_confirm_required(config.name));
    return {};
}

} // namespace zeradeza_client::db
