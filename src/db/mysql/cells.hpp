// MySQL-protocol rows into text cells: each column's type name and each
// value's text, following one decode chain per cell.
#pragma once

#include "db/mysql/row.hpp"
#include "db/query_rows.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace zeradeza_client::db::mysql {

// The type name reported in column_types, such as "BIGINT UNSIGNED".
std::string mysql_type_name(const MySqlColumn& column);

// The text of one cell, or null. With `text_for_binary`, a binary value that
// is valid UTF-8 shows as that text instead of "[N bytes]".
Cell mysql_cell_value(const MySqlRow& row, std::size_t index, bool text_for_binary);

// Columns and types from the first row (none when there are no rows) and
// every row's cells.
QueryRows mysql_result_set(const std::vector<MySqlRow>& rows, bool text_for_binary);

} // namespace zeradeza_client::db::mysql
