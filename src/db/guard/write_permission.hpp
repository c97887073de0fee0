// The one check every writer runs before it changes a user's database: a
// connection saved as read-only takes no write, and a production connection
// takes one only after the user confirmed it.
#pragma once

#include "db/connection/run_error.hpp"
#include "model/conn_config.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

namespace zeradeza_client::db {

// Whether the work surely writes, or writes only by one of the ways the
// session that runs it may read its text, by the session's sql_mode, which is
// not known: a backslash inside quotes is an escape or a plain character, or
// text in double quotes is a string or a name.
enum class WriteCertainty : std::uint8_t { Certain, ByBackslashes, ByDoubleQuotes };

// Refuses with "Connection '{name}' is read-only — refusing to write." (for
// work that writes only by one reading, with the reason after a colon) or,
// unless `confirmed`, with production_confirm_required, whose marker makes
// the interface ask and send the request again. Read-only wins: a
// confirmation never lifts it.
[[nodiscard]] std::expected<void, RunError> check_write_permission(const model::ConnConfig& config, bool confirmed,
                                                                   WriteCertainty certainty = WriteCertainty::Certain);

// Whether work that the check let through as writing nothing must still run
// on a session the engine keeps from writing, since the check reads only
// words and a read may write (a stored function, a sequence, SQLite's
// PRAGMA functions): on a read-only connection, and on a production
// connection unless `confirmed`.
bool engine_keeps_from_writing(const model::ConnConfig& config, bool confirmed);

// The refusal of statement `number` (from 1) of such work, which the engine
// refused as a write: the read-only refusal, or on a production connection
// the confirmation, whose marker makes the interface ask and send the work
// again, each followed on a line of its own by which statement it was.
[[nodiscard]] RunError engine_refused_write(const model::ConnConfig& config, std::size_t number,
                                            std::string_view statement);

} // namespace zeradeza_client::db
