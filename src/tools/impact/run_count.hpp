// Running the SQL that write-impact estimates generate. The COUNT and the
// sample evaluate the user's WHERE before the user has confirmed the write,
// so they run in a read-only frame on one held session: a function with a
// side effect in the condition fails instead of writing.
#pragma once

#include "db/connection/open_conn.hpp"
#include "db/connection/run_error.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::impact {

inline constexpr std::string_view GENERATED_NOT_A_READ = "internal: the generated count is not a single read";

// Runs one generated read on `conn`, in `database` when it is not blank,
// stopped after the connection's `statement_timeout_secs` (at least 1 second).
// The frame: START TRANSACTION READ ONLY … ROLLBACK on the MySQL-protocol
// engines, PRAGMA query_only (restored afterwards) on SQLite, the readonly
// setting on ClickHouse. A statement that runs out of time is stopped on the
// server, its session discarded, and the run fails as timed out. Other
// failures are the engine's texts.
asio::awaitable<std::expected<model::QueryRows, db::RunError>> run_count(db::OpenConn conn, std::string database,
                                                                         std::string sql);

} // namespace zeradeza_client::tools::impact
