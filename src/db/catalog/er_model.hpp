// The model an ER diagram draws for one database: tables with typed, keyed
// columns and the declared foreign keys, in one answer.
#pragma once

#include "db/catalog/foreign_key.hpp"

#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

// One column as the ER diagram draws it: enough to render a row and to judge
// a relationship, and nothing the diagram does not show.
struct ErColumn {
    std::string name;
    std::string data_type;
    bool nullable = false;
    // Part of the primary key (on ClickHouse, as its catalogue reports it).
    bool pk = false;
    // Covered by a single-column unique index: what makes a foreign key
    // one-to-one, so it comes from the schema and never from a name.
    bool unique = false;
    // SQLite: declared ANY in a STRICT table (see ColumnInfo::strict_any);
    // not drawn, but it tells the slice how the column keeps its values.
    bool strict_any = false;
    // Generated (VIRTUAL, STORED or PERSISTENT) on SQLite and the
    // MySQL-protocol engines: the server computes its values and refuses
    // any an INSERT gives it. Not drawn either; it tells a slice script
    // which columns to leave to the database it is loaded into.
    bool generated = false;
    // Declared INVISIBLE on MySQL or MariaDB, so SELECT * leaves it out; not
    // drawn either, but a slice then names every column when it reads the
    // table's rows (copy_select_list).
    bool invisible = false;

    bool operator==(const ErColumn&) const = default;
};

struct ErTable {
    std::string name;
    std::vector<ErColumn> columns;

    bool operator==(const ErTable&) const = default;
};

// Everything the ER diagram needs for one database.
struct ErModel {
    // Views are not part of the model.
    std::vector<ErTable> tables;
    // Declared foreign keys only; relationships guessed from names never
    // enter here, where they would pass for enforced constraints.
    std::vector<FkEdge> edges;

    bool operator==(const ErModel&) const = default;
};

} // namespace zeradeza_client::db::catalog
