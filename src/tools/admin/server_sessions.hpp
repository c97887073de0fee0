// The server beyond its accounts: the list of its sessions, ending one of
// them, and a backup the server writes to its own disk. None of these
// changes data of the connection's databases, so none checks read-only or
// production; SQLite, which has no server, is refused by each.
#pragma once

#include "db/connection/broker.hpp"
#include "tools/query/result_set.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::admin {

// The session id as the user typed it: Unicode white space around it is
// ignored, then an optional sign and decimal digits within the signed 64-bit
// range. Anything else fails with "Invalid session id: {}" quoting the text
// exactly as received.
[[nodiscard]] std::expected<std::int64_t, std::string> parse_session_id(std::string_view text);

// SHOW PROCESSLIST through the statement runner, as the one result set.
asio::awaitable<std::expected<query::ResultSet, std::string>> process_list(db::Broker& broker, std::string id);

// KILL of the whole server session. The id is checked before the
// connection is looked up, so a bad id is reported even without one.
asio::awaitable<std::expected<void, std::string>> kill_session(db::Broker& broker, std::string id,
                                                               std::string session_id);

// BACKUP TO the path on the server's host; answers "Backup written to {}
// ({} rows)" with the path as received and the server's rows-affected count.
// A server without that statement answers with its own error text.
asio::awaitable<std::expected<std::string, std::string>> backup_database(db::Broker& broker, std::string id,
                                                                         std::string path);

} // namespace zeradeza_client::tools::admin
