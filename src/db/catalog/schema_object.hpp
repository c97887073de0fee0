// Tables and views as the object navigator lists them, and the richer
// description of one object that the object information panel shows.
#pragma once

#include "db/catalog/column_info.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

// One node of the object navigator.
struct SchemaObject {
    std::string name;
    // "table" or "view".
    std::string kind;
    // From the server's catalogue; absent for SQLite.
    std::optional<std::int64_t> row_estimate;

    bool operator==(const SchemaObject&) const = default;
};

// The rich metadata of one object for the object information panel.
struct TableMeta {
    std::string name;
    // "table" or "view".
    std::string kind;
    // The storage engine as the server names it ("SQLite" on SQLite); absent
    // when the server names none, as for a view.
    std::optional<std::string> engine;
    std::optional<std::int64_t> row_estimate;
    std::vector<ColumnInfo> columns;
    std::string ddl;

    bool operator==(const TableMeta&) const = default;
};

} // namespace zeradeza_client::db::catalog
