// The gate an agent's SQL passes before it reaches a server: exactly one
// plain read. It comes on top of the read-only connection and, on the MySQL
// family, the read-only transaction the query runs in, and refuses with a
// sentence the agent can act on: more or fewer than one statement, anything
// that is not a read, executable comments (the server runs what every check
// here reads as a comment), functions that reach outside the database or
// take locks, and on ClickHouse table functions outside a short allow list.
//
// The gate is pure: it reads the text and the session's reading and touches
// nothing. It reads the text as the session that runs it will (where its
// literals and comments end), and where that session may read it more than
// one way (its backslash rule not known yet; on the MySQL protocol double
// quotes as strings or, under ANSI_QUOTES, as names) it lets the text through
// only when it passes read every way.
#pragma once

#include "sql/quoting.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::mcp {

inline constexpr std::string_view ONLY_READS =
    "Only reads are allowed here: one SELECT, WITH … SELECT, EXPLAIN, DESCRIBE or SHOW statement.";

inline constexpr std::string_view EXECUTABLE_COMMENTS_REFUSED =
    "Executable comments (/*! … */, /*M! … */) are not accepted from agents: the server runs them, but they read as "
    "comments to every check here.";

// Follows a refusal that only a server reading double quotes as names gives.
inline constexpr std::string_view READ_AS_NAMES =
    "That is how a server whose sql_mode holds ANSI_QUOTES reads it: text in double quotes is a name there, in "
    "which a backslash escapes nothing. Write strings in single quotes.";

// Nothing when `sql` (the agent's text, trimmed) may run on a session read as
// `reading`, else the refusal of the first check that fails. Waits for the
// parser's own thread.
[[nodiscard]] std::expected<void, std::string> check_agent_sql(const sql::SessionReading& reading,
                                                               std::string_view sql);

} // namespace zeradeza_client::mcp
