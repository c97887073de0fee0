// The unique keys of one table as its engine's catalogue lists them, part
// by part: the primary key and every unique index, with what each part
// compares (a whole column, the leading characters of one, or an
// expression). On SQLite a rowid table's INTEGER PRIMARY KEY has no index
// of its own and is listed as the primary key all the same. ClickHouse has
// no unique keys.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/connection/open_conn.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

struct UniqueKeyPart {
    // The column the part compares; none for an expression (or SQLite's
    // rowid named in an index).
    std::optional<std::string> column;
    // The leading characters compared (a MySQL index prefix); none when the
    // whole value is.
    std::optional<std::size_t> prefix;
    bool descending = false;
    // Kept in an index that orders values as the server compares them: a
    // MySQL BTREE index with an A or D collation; always on SQLite.
    bool ordered = true;
    // The catalogue says the part may hold NULL (MySQL's NULLABLE); on
    // SQLite the column's own flag tells.
    bool nullable = false;

    bool operator==(const UniqueKeyPart&) const = default;
};

struct UniqueKey {
    // As the server names it ("PRIMARY" for a MySQL primary key, an
    // automatic name such as sqlite_autoindex_t_1 for a SQLite constraint);
    // empty for SQLite's rowid.
    std::string index;
    bool primary = false;
    // Holds only the rows its WHERE clause picks (SQLite).
    bool partial = false;
    std::vector<UniqueKeyPart> parts;

    bool operator==(const UniqueKey&) const = default;
};

// The statement that lists the unique keys of `table` part by part; none on
// ClickHouse.
std::optional<std::string> unique_keys_sql(const Quoting& quoting, std::string_view database, std::string_view table);

// The keys of unique_keys_sql's answer on `engine`, in the order listed,
// with a SQLite rowid key first where the table's single primary-key column
// (`columns`) has no index.
std::vector<UniqueKey> unique_keys_from_rows(model::Engine engine, const model::QueryRows& answer,
                                             const std::vector<ColumnInfo>& columns);

// unique_keys_sql read over `conn`; the error is the statement's.
asio::awaitable<std::expected<std::vector<UniqueKey>, std::string>>
fetch_unique_keys(OpenConn conn, std::string database, std::string table, std::vector<ColumnInfo> columns);

} // namespace zeradeza_client::db::catalog
