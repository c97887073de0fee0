// The navigator's catalogue reads over an open connection: the databases of
// the server, the tables and views of one database, and each one's column
// names. One statement each (the database list may fall back once).
#pragma once

#include "db/catalog/object_catalogue.hpp"
#include "db/catalog/schema_object.hpp"
#include "db/connection/open_conn.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

// The user's databases in server order, system databases left out. SQLite
// answers "main" without asking.
asio::awaitable<std::expected<std::vector<std::string>, std::string>> fetch_databases(OpenConn conn);

// The tables and views of `database` (the main database on SQLite).
asio::awaitable<std::expected<std::vector<SchemaObject>, std::string>> fetch_objects(OpenConn conn,
                                                                                     std::string database);

// Every table's and view's column names, the tables in byte order.
asio::awaitable<std::expected<SchemaMap, std::string>> fetch_schema_map(OpenConn conn, std::string database);

} // namespace zeradeza_client::db::catalog
