// The grid every statement that returns rows hands back, whatever the
// engine: column names, their type names and text-or-null cells.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::model {

// One cell: a text, or SQL NULL.
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

struct QueryRows {
    std::vector<std::string> columns;
    std::vector<std::string> column_types;
    std::vector<Row> rows;

    bool operator==(const QueryRows&) const = default;
};

} // namespace zeradeza_client::model
