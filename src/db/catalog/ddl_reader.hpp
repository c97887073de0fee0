// The DDL text of one table or view, as the server writes it.
#pragma once

#include "db/connection/open_conn.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>

namespace zeradeza_client::db::catalog {

// The object's CREATE statement (the database is unused on SQLite), the
// statement's error text, or "no DDL for this object" when the server
// answers without one.
asio::awaitable<std::expected<std::string, std::string>> fetch_ddl(OpenConn conn, std::string database,
                                                                   std::string table);

} // namespace zeradeza_client::db::catalog
