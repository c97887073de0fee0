// The result reader of each pooled engine, chosen by overload, so that code
// reading a pooled session's rows is written once for both engines.
#pragma once

#include "db/engine/cell_form.hpp"
#include "db/engine/mysql/result_reader.hpp"
#include "db/engine/sqlite/result_reader.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>

namespace zeradeza_client::db {

inline mysql::MySqlResultReader result_reader(const mysql::MySqlSession&, std::uint64_t limit, CellForm form) {
    return mysql::MySqlResultReader(limit, form);
}
inline sqlite::SqliteResultReader result_reader(const sqlite::SqliteSession&, std::uint64_t limit, CellForm form) {
    return sqlite::SqliteResultReader(limit, form);
}

inline asio::awaitable<std::expected<void, DbError>> read_rows(mysql::MySqlRowStream* stream,
                                                               mysql::MySqlResultReader* reader, std::uint64_t limit) {
    return mysql::read_mysql_rows(stream, reader, limit);
}
inline asio::awaitable<std::expected<void, DbError>>
read_rows(sqlite::SqliteRowStream* stream, sqlite::SqliteResultReader* reader, std::uint64_t limit) {
    return sqlite::read_sqlite_rows(stream, reader, limit);
}

} // namespace zeradeza_client::db
