// The ER model of a live database read with one column statement for the
// whole database (and on SQLite one more for unique indexes), never one per
// table. The edges come from the database's foreign-key read.
#pragma once

#include "db/catalog/er_model.hpp"
#include "db/catalog/system_tables.hpp"
#include "db/connection/open_conn.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeradeza_client::db::catalog {

// Every column of every table (views left out) of `database`, grouped by
// table in column order. Rows carry table, column, type, nullable flag,
// primary-key flag and, on SQLite and the MySQL-protocol engines, a unique
// flag (always 0 on SQLite, see er_unique_sql), the STRICT ANY flag (always
// 0 off SQLite) and what tells a generated column: SQLite's hidden value,
// or the MySQL-protocol catalogue's EXTRA.
std::string er_columns_sql(const Quoting& quoting, std::string_view database,
                           SystemTables tables = SystemTables::Current);

// SQLite only: the columns that are the single column of a full (not
// partial) unique index other than the primary key's. Absent on the other
// engines.
std::optional<std::string> er_unique_sql(model::Engine engine);

// (table, column) pairs that a single-column unique index covers.
using UniqueColumns = std::set<std::pair<std::string, std::string>>;

// The pairs of er_unique_sql's answer.
UniqueColumns unique_columns_from_rows(const model::QueryRows& answer);

// The tables of er_columns_sql's answer on `engine`, in the order each first
// comes, each with its rows' columns in their order; a row without a table
// name is left out.
std::vector<ErTable> er_tables_from_rows(model::Engine engine, const model::QueryRows& answer,
                                         const UniqueColumns& unique);

// Puts the older ClickHouse form's rows in table order (byte order of the
// name, as the current form sorts), keeping each table's column order.
void order_rows_by_table(model::QueryRows& answer);

// The whole model of a database on `engine`. A failed column read or
// foreign-key read fails it with that text (there is no partial model); a
// failed unique-index read only leaves every column not unique. `unique` is
// none where nothing was asked.
[[nodiscard]] std::expected<ErModel, std::string>
er_model_from_answers(model::Engine engine, const Answer& columns, const std::optional<Answer>& unique,
                      const std::expected<std::vector<FkEdge>, std::string>& edges);

// The model read over an open connection: the column statement (whose
// failure ends the read before anything else is sent), the unique-index
// statement on SQLite, then the database's foreign keys.
asio::awaitable<std::expected<ErModel, std::string>> fetch_er_model(OpenConn conn, std::string database);

} // namespace zeradeza_client::db::catalog
