// A table-designer change of one table, previewed as statements or applied.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::designer {

struct RenameCol {
    std::string from;
    std::string to;

    bool operator==(const RenameCol&) const = default;
};

struct ColumnDef {
    std::string name;
    std::string data_type;
    bool nullable = false;

    bool operator==(const ColumnDef&) const = default;
};

struct AlterSpec {
    std::string database;
    std::string table;
    // The new table name; absent leaves the name alone.
    std::optional<std::string> rename_table;
    std::vector<RenameCol> rename;
    std::vector<ColumnDef> modify;
    // Names of the columns to drop.
    std::vector<std::string> drop;
    std::vector<ColumnDef> add;

    bool operator==(const AlterSpec&) const = default;
};

} // namespace zeradeza_client::tools::designer
