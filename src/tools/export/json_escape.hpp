// JSON encoding of exported result rows: every value a string or null, one
// object per line so that the file can be written while it is produced.
#pragma once

#include "model/query_rows.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::exports {

// The line of one row: two blanks, then an object with one member per column
// in column order, the cell at the same position as its value (null for a
// null cell or a missing one; cells beyond the columns are left out), then a
// comma unless `last`, then a line feed. Names and cells are JSON strings as
// tirlo::quoted_literal writes them in its Json style.
std::string json_row_line(const std::vector<std::string>& columns, const model::Row& row, bool last);

// The first and the last line of the file.
inline constexpr std::string_view JSON_OPEN_LINE = "[\n";
inline constexpr std::string_view JSON_CLOSE_LINE = "]\n";

} // namespace zeradeza_client::tools::exports
