// Declared foreign keys: one record per referencing column for a table's
// own keys and the database-wide edges the ER diagram draws, and each key
// whole for the data tools that check or fill it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// One declared foreign key whole, as the data tools need it: a key over
// several columns is checked and filled as one tuple, never column by column.
struct ForeignKeyConstraint {
    // As the server names it; empty on SQLite, which keeps no names.
    std::string name;
    std::string database;
    std::string table;
    // The referencing columns in key order; `ref_columns` holds the column
    // each one references, at the same position.
    std::vector<std::string> columns;
    std::string ref_database;
    std::string ref_table;
    std::vector<std::string> ref_columns;

    bool operator==(const ForeignKeyConstraint&) const = default;
};

// Which declared foreign keys a reading of whole keys takes.
enum class KeyScope : std::uint8_t {
    // The keys of the database's own tables (on SQLite, of the file, with
    // `database` standing for it).
    Held,
    // The keys of other databases' tables that reference tables of this
    // one; none on SQLite, whose keys stay within one file. The MySQL
    // catalogue finds them only by looking through every database, so this
    // reading is slow on a server with many tables and is asked only where
    // it is needed.
    ReferencingFromElsewhere,
};

} // namespace zeradeza_client::db::catalog
