// One column of a table as the schema readers report it to the table
// designer, the metadata panel and the data tools.
#pragma once

#include <optional>
#include <string>

namespace zeradeza_client::db::catalog {

// One column definition, as the table designer and the metadata panel show it.
struct ColumnInfo {
    std::string name;
    // The type as the server spells it.
    std::string data_type;
    bool nullable = false;
    // "PRI" for a primary-key column; on the MySQL-protocol engines the
    // server's own column-key marker; empty when the column is in no key.
    std::string key;
    // Absent when the column has no default.
    std::optional<std::string> default_value;
    std::string extra;
    // SQLite: declared ANY in a STRICT table, where it converts nothing and
    // keeps each value in the class it was given (an ANY column of an
    // ordinary table has numeric affinity); see value_type_of. Read with the
    // columns; not shown.
    bool strict_any = false;

    bool operator==(const ColumnInfo&) const = default;
};

} // namespace zeradeza_client::db::catalog
