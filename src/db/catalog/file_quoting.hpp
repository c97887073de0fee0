// The rules a data tool writes a connection's values by, with what only the
// database can tell: the encoding a SQLite file stores its text in, which
// decides how a text written as bytes is read back (Quoting::text_encoding).
#pragma once

#include "db/connection/open_conn.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>

namespace zeradeza_client::db::catalog {

// OpenConn::quoting(), and on SQLite the file's own encoding as PRAGMA
// encoding answers it. It is read at each call: a file that had no table when
// the connection opened takes the encoding its first table is made in. Fails
// with the text of a failed read, or of an answer no encoding is named by.
asio::awaitable<std::expected<Quoting, std::string>> fetch_quoting(OpenConn conn);

} // namespace zeradeza_client::db::catalog
