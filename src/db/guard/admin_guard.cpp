/*
 * Turns down account changes on a SQLite record outright and leaves other engines to the general
 * write check, check_write_permission.
 */
#include "db/guard/admin_guard.hpp"

#include "db/guard/write_permission.hpp"

namespace zeradeza_client::db {

std::expected<void, RunError> admin_guard(const model::ConnConfig& config, bool confirm_production) {
    if (config.engine == model::Engine::Sqlite)
        return std::unexpected(run_failed(std::string(SQLITE_USER_ADMIN_REFUSAL)));
    return check_write_permission(config, confirm_production);
}

} // namespace zeradeza_client::db
