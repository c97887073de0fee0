// One column of a table as the schema readers report it to the table
// designer, the metadata panel and the data tools.
#pragma once

#include <optional>
#include <string>

namespace zeradeza_client::db::catalog {

// The two columns of a MariaDB table WITH SYSTEM VERSIONING that hold when
// each row version began and ended. The server writes them as it writes a
// generated column, and its catalogue marks them STORED GENERATED, but they
// have no expression: they are declared GENERATED ALWAYS AS ROW START and
// ROW END, with the table's PERIOD FOR SYSTEM_TIME over the two.
enum class SystemTime { None, RowStart, RowEnd };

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
    // MariaDB: the ROW START or ROW END column of a system-versioned table
    // (see SystemTime). Read with the columns; not shown. A table versioned
    // without naming them keeps them out of the catalogue altogether.
    SystemTime system_time = SystemTime::None;

    bool operator==(const ColumnInfo&) const = default;
};

} // namespace zeradeza_client::db::catalog
