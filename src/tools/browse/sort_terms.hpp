// The table tab's sort rows as ORDER BY items.
#pragma once

#include "model/conn_config.hpp"
#include "tools/browse/sort.hpp"

#include <string>
#include <vector>

namespace zeradeza_client::tools::browse {

// One "`column` ASC|DESC" per sort with a column, in list order, for joining
// with ", ". Only a `dir` that spells desc in any case sorts descending.
std::vector<std::string> sort_terms(model::Engine engine, const std::vector<Sort>& sorts);

} // namespace zeradeza_client::tools::browse
