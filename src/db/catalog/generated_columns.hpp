// The generated columns of one table with their expressions, which the
// column list marks but does not hold (on SQLite no catalogue view does):
// they are read from the table's own CREATE statement. And how such a
// column is declared when its table is recreated on another connection.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/connection/open_conn.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

struct GeneratedColumn {
    std::string name;
    // As the table's CREATE statement writes it, by the rules of its
    // engine's server in its default mode; empty when it could not be read.
    // Whether it is STORED the column list says (is_stored_generated).
    std::string expression;

    bool operator==(const GeneratedColumn&) const = default;
};

using GeneratedColumns = std::vector<GeneratedColumn>;

// One record per generated column of `columns` (a table of `engine`), in
// column order, its expression taken from `create_table`, the table's DDL.
GeneratedColumns generated_columns(model::Engine engine, const std::vector<ColumnInfo>& columns,
                                   std::string_view create_table);

// The record of the column named `name` (exact bytes), or null.
const GeneratedColumn* generated_named(const GeneratedColumns& generated, std::string_view name);

// The generated columns of `table`, whose columns are `columns`; nothing
// is asked when none of them is generated. Fails with the DDL reader's
// error.
asio::awaitable<std::expected<GeneratedColumns, std::string>>
fetch_generated_columns(OpenConn conn, std::string database, std::string table, std::vector<ColumnInfo> columns);

// What follows the type of `column`, generated in a table on `source`
// whose columns are `columns` and whose generated ones `generated` holds,
// to declare it on the session `target` reads by: "GENERATED ALWAYS AS (…)
// VIRTUAL" or "… STORED", the expression carried by carried_expression
// over the names of `columns`. Fails, naming the column and the target's
// family, when its expression is not in `generated` or could not be read,
// has no form both engines read alike, or the target (ClickHouse) declares
// no such column. A system-versioning column (is_system_time) gets its
// ROW START or ROW END clause where the target keeps row versions
// (declares_system_versioning) and is refused, named as such, elsewhere.
[[nodiscard]] std::expected<std::string, std::string> generated_clause(model::Engine source, const Quoting& target,
                                                                       const ColumnInfo& column,
                                                                       const GeneratedColumns& generated,
                                                                       const std::vector<ColumnInfo>& columns);

} // namespace zeradeza_client::db::catalog
