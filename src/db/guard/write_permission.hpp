// The one check every writer runs before it changes a user's database: a
// connection saved as read-only takes no write, and a production connection
// takes one only after the user confirmed it.
#pragma once

#include "db/connection/run_error.hpp"
#include "model/conn_config.hpp"

#include <expected>

namespace zeradeza_client::db {

// Refuses with "Connection '{name}' is read-only — refusing to write." or,
// unless `confirmed`, with production_confirm_required, whose marker makes
// the interface ask and send the request again. Read-only wins: a
// confirmation never lifts it.
[[nodiscard]] std::expected<void, RunError> check_write_permission(const model::ConnConfig& config, bool confirmed);

} // namespace zeradeza_client::db
