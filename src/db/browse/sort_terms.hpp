// The table tab's sort rows as ORDER BY items.
#pragma once

#include "db/browse/sort.hpp"
#include "db/config/conn_config.hpp"

#include <string>
#include <vector>

namespace zeradeza_client::db::browse {

// One "`column` ASC|DESC" per sort with a column, in list order, for joining
// with ", ". Only a `dir` that spells desc in any case sorts descending.
std::vector<std::string> sort_terms(config::Engine engine, const std::vector<Sort>& sorts);

} // namespace zeradeza_client::db::browse
