// Exported result rows as SQL: one INSERT statement per row, every value a
// string literal, so the file replays into any MySQL-protocol table, in
// whatever sql_mode the loading session runs.
#pragma once

#include "model/query_rows.hpp"

#include <string>
#include <vector>

namespace zeradeza_client::tools::exports {

// For each row the line "INSERT INTO `table` (`c1`, `c2`) VALUES (v1, v2);\n"
// with backticks in names doubled; each value is NULL for a null cell, else a
// single-quoted literal with quotes and backslashes doubled. A row gives as
// many values as it has cells. The lines come between sql_mode_opening and
// sql_mode_closing, which read them with backslash escapes on a server set
// otherwise. No rows give an empty text.
std::string insert_statements(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<model::Row>& rows);

} // namespace zeradeza_client::tools::exports
