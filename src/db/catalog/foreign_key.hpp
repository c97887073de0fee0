// Declared foreign keys, one record per referencing column: a table's own
// keys, and the database-wide edges the ER diagram draws.
#pragma once

#include <string>

namespace zeradeza_client::db::catalog {

// One foreign-key relationship of a single table, one record per referencing column.
struct ForeignKey {
    std::string column;
    std::string ref_table;
    std::string ref_column;

    bool operator==(const ForeignKey&) const = default;
};

// One database-wide foreign-key edge for the ER diagram, one record per referencing column.
struct FkEdge {
    std::string table;
    std::string column;
    std::string ref_table;
    std::string ref_column;

    bool operator==(const FkEdge&) const = default;
};

} // namespace zeradeza_client::db::catalog
