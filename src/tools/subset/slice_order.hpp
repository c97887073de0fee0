// The order a finished slice is written in: referenced tables before the
// tables that reference them, and within a self-referencing table referenced
// rows before the rows that point at them, so the rows load in order even
// where foreign keys are checked.
#pragma once

#include "db/catalog/foreign_key.hpp"
#include "tools/subset/slice_state.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeradeza_client::tools::subset {

// The tables in the passes of db::catalog::order_parents_first, taken in
// ascending byte order: each pass places, in that order, every table whose
// parents were all placed before it; a pass that places nothing (a cycle)
// places the first unplaced table alone. Self-references are ignored here.
std::vector<std::string> order_slice_tables(std::vector<std::string> names,
                                            const std::vector<db::catalog::FkEdge>& edges);

// (referencing column, referenced column) positions of the table's
// self-referencing edges, in edge order; edges naming a column the table's
// result lacks are left out.
std::vector<std::pair<std::size_t, std::size_t>> self_reference_pairs(std::string_view table,
                                                                      const std::vector<std::string>& columns,
                                                                      const std::vector<db::catalog::FkEdge>& edges);

// Every row position once: the rows' own order without self-references,
// else a depth-first order that puts each row after the rows it references
// (a cycle is broken where it is met). Iterative, so a chain of any length is
// safe.
std::vector<std::size_t> order_slice_rows(std::string_view table, const TableSlice& slice,
                                          const std::vector<db::catalog::FkEdge>& edges);

} // namespace zeradeza_client::tools::subset
