// Reads the identity of the server behind an open connection for the status
// bar and as the answer of connecting or testing a connection.
#pragma once

#include "db/catalog/server_info.hpp"
#include "db/connection/open_conn.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>

namespace zeradeza_client::db::catalog {

// The version statement's failure is the failure; the other statements only
// enrich the answer and their errors read as absent.
asio::awaitable<std::expected<ServerInfo, std::string>> fetch_server_info(OpenConn conn);

} // namespace zeradeza_client::db::catalog
