// The server's status counters and configuration variables as name and
// value pairs.
#pragma once

#include "db/catalog/server_info.hpp"
#include "db/connection/open_conn.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

// Every row of `sql` as (cell 1, cell 2), in order, or the statement's error.
asio::awaitable<std::expected<std::vector<KeyVal>, std::string>> rows_to_key_vals(OpenConn conn, std::string sql);

// Status first, then variables. A list the server refuses (for lack of a
// privilege, say) is left empty rather than failing the other; a SQLite file
// has no server and is the only failure.
asio::awaitable<std::expected<ServerVars, std::string>> fetch_server_vars(OpenConn conn);

} // namespace zeradeza_client::db::catalog
