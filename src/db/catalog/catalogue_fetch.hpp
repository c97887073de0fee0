// Reading one catalogue statement that may need its older ClickHouse form.
#pragma once

#include "db/catalog/system_tables.hpp"
#include "db/connection/open_conn.hpp"

#include <asio/awaitable.hpp>

#include <functional>
#include <string>

namespace zeradeza_client::db::catalog {

// Runs `statement(Current)`; when the server refuses it as ask_older_form
// says, runs `statement(Older)` once. If that fails too, the first error is
// the one reported, so servers that have the newer columns see no change.
asio::awaitable<CatalogueAnswer> fetch_catalogue(OpenConn conn, std::function<std::string(SystemTables)> statement);

} // namespace zeradeza_client::db::catalog
