// The order in which tables can be filled under their foreign keys: a
// referenced table before the tables that reference it. Tables whose
// references form a cycle have no such order; they are gathered into one
// group, which only a writer that defers or lifts the checks can fill.
#pragma once

#include "db/catalog/foreign_key.hpp"

#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

// `names` (a name given twice counts once, at its first place) in passes:
// each pass places, in the order given, every table whose parents among
// `names` were all placed before the pass; a pass that places nothing (a
// cycle) places the first unplaced table alone. Self-references and edges to
// tables outside `names` are ignored.
std::vector<std::string> order_parents_first(std::vector<std::string> names, const std::vector<FkEdge>& edges);

// Tables whose references, among the tables ordered, reach one another.
struct TableGroup {
    // In the order of order_parents_first over the group alone.
    std::vector<std::string> tables;
    // Several tables, or one that references itself: no order of tables or
    // of rows is sure to satisfy each reference at the moment it is written.
    bool cyclic = false;
    // A table of the group references a table of another group, which
    // comes earlier.
    bool has_parents = false;

    bool operator==(const TableGroup&) const = default;
};

// `names` (each once) as groups, each after the groups it references, by the
// passes of order_parents_first over the groups, a group taking the place of
// its first table in `names`. Every name is in exactly one group.
std::vector<TableGroup> reference_groups(std::vector<std::string> names, const std::vector<FkEdge>& edges);

} // namespace zeradeza_client::db::catalog
