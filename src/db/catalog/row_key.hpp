// The key a whole table can be read by in key order, page after page: its
// primary key, or without a usable one the unique key of the fewest
// columns, provided that it names exactly one row and that the server
// orders it as it compares it. That holds when every part is a whole
// column that cannot be NULL (a NULL equals nothing, and SQLite lets a
// rowid table's key hold several), kept in an ordered index; an index
// prefix (it leaves rows that differ further on unordered), a hash index,
// an expression and a partial index do not, and neither does a MySQL ENUM
// or SET column, which sorts by member number but compares a quoted member
// by its text. ClickHouse has no such key: its primary key only orders the
// data and may repeat. A table without such a key is read in one streaming
// read (keyset_sql.hpp says how the key is sought).
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/unique_keys.hpp"
#include "db/connection/open_conn.hpp"
#include "db/sqltext/keyset_sql.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

struct RowKey {
    // The index's name, for a hint to the server; empty for SQLite's rowid.
    std::string index;
    std::vector<KeysetPart> parts;

    bool operator==(const RowKey&) const = default;
};

// The key to read the table by, among its unique `keys` (unique_keys.hpp)
// over its `columns`: the primary key when it can serve, otherwise the
// usable unique key of the fewest parts (the first listed among equals);
// none when no key can serve or the engine of `quoting` cannot seek it.
std::optional<RowKey> row_key_from_unique_keys(const Quoting& quoting, const std::vector<UniqueKey>& keys,
                                               const std::vector<ColumnInfo>& columns);

// The unique keys read over `conn`; the error is the statement's.
asio::awaitable<std::expected<std::optional<RowKey>, std::string>>
fetch_row_key(OpenConn conn, std::string database, std::string table, std::vector<ColumnInfo> columns);

} // namespace zeradeza_client::db::catalog
