// What the data tools select when they copy or compare a table's rows. They
// create and compare tables from the catalogue's column list, so the rows
// must bring every column of that list; ClickHouse leaves its MATERIALIZED
// and ALIAS columns out of SELECT *, though their values are there to read.
#pragma once

#include "db/catalog/column_info.hpp"
#include "model/conn_config.hpp"

#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

// "*" when SELECT * returns every column of `columns` (always on the
// MySQL-protocol engines and SQLite; on ClickHouse when every column is an
// ordinary or DEFAULT one); otherwise every column by name, quoted for
// `engine`, in catalogue order, so MATERIALIZED and ALIAS columns arrive as
// values. A column of a kind that cannot be selected at all then fails the
// statement on the server rather than going missing.
std::string copy_select_list(model::Engine engine, const std::vector<ColumnInfo>& columns);

} // namespace zeradeza_client::db::catalog
