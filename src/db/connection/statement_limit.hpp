// How long a statement the session that runs it takes, which the data tools
// size their INSERT statements by.
#pragma once

#include "db/engine/mysql/session.hpp"
#include "db/engine/sqlite/session.hpp"
#include "db/sqltext/insert_sql.hpp"

#include <asio/awaitable.hpp>

#include <string_view>

namespace zeradeza_client::db {

// The MySQL-protocol setting that bounds a statement.
inline constexpr std::string_view PACKET_SETTING = "max_allowed_packet";

// The session's max_allowed_packet as the server reports it (read once per
// session); no bound when the server does not say.
asio::awaitable<StatementLimit> session_statement_limit(mysql::MySqlSession& session);
// SQLite's limit on the length of one statement's text on this session.
asio::awaitable<StatementLimit> session_statement_limit(sqlite::SqliteSession& session);

} // namespace zeradeza_client::db
