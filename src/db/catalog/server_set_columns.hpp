// Columns whose values the server writes on its own, as the catalogue marks
// them: a tool that writes rows must never assign a generated column, and
// must assign a column the server stamps on UPDATE whenever it means the
// row to hold a given value, or the server puts the time of the write there.
#pragma once

#include "db/catalog/column_info.hpp"
#include "model/conn_config.hpp"

namespace zeradeza_client::db::catalog {

// A generated column (VIRTUAL, STORED or PERSISTENT) of a MySQL or MariaDB
// table, which the server refuses any value for. The SQLite catalogue lists
// no generated columns, and ClickHouse tables take no UPDATE.
bool is_generated(model::Engine engine, const ColumnInfo& column);

// A MySQL or MariaDB column declared ON UPDATE CURRENT_TIMESTAMP: an UPDATE
// that changes the row and leaves it unassigned sets it to the current time.
bool is_stamped_on_update(model::Engine engine, const ColumnInfo& column);

} // namespace zeradeza_client::db::catalog
