// The table tab's sort rows as ORDER BY items.
#pragma once

#include "db/catalog/column_info.hpp"
#include "model/conn_config.hpp"
#include "tools/browse/sort.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::browse {

// One "`column` ASC|DESC" per sort with a column, in list order, for joining
// with ", ". Only a `dir` that spells desc in any case sorts descending.
std::vector<std::string> sort_terms(model::Engine engine, const std::vector<Sort>& sorts);

// The refusal of the first sort by a column of `columns` whose values the
// server does not order (on ClickHouse, db::clickhouse_sorts), naming the
// column and its type; nothing when every sort can be asked for. A column
// not in `columns` is left to the server.
std::optional<std::string> unsortable(model::Engine engine, const std::vector<Sort>& sorts,
                                      const std::vector<db::catalog::ColumnInfo>& columns);

} // namespace zeradeza_client::tools::browse
