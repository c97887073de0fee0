// The guard of the user-administration commands that change accounts: they
// need a server (SQLite has no accounts), and they write, so the write guard
// of every writer runs too.
#pragma once

#include "db/connection/run_error.hpp"
#include "model/conn_config.hpp"

#include <expected>
#include <string_view>

namespace zeradeza_client::db {

inline constexpr std::string_view SQLITE_USER_ADMIN_REFUSAL =
    "User administration needs a server connection, not a SQLite file.";

// Refuses, in order: SQLite, then read-only (even when confirmed), then an
// unconfirmed production connection.
[[nodiscard]] std::expected<void, RunError> admin_guard(const model::ConnConfig& config, bool confirm_production);

} // namespace zeradeza_client::db
