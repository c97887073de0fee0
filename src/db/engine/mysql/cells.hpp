// MySQL-protocol rows into text cells: each column's type name and each
// value's text, following one decode chain per cell.
#pragma once

#include "db/engine/cell_form.hpp"
#include "db/engine/mysql/row.hpp"
#include "model/query_rows.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace zeradeza_client::db::mysql {

// The type name reported in column_types, such as "BIGINT UNSIGNED".
std::string mysql_type_name(const MySqlColumn& column);

// What the cell rules read of one column, worked out once per result
// rather than once per cell. It points into the column list it was made from.
struct MySqlCellPlan {
    const MySqlColumn* column = nullptr;
    // The type name in ASCII upper case.
    std::string name;
    bool blob_or_binary = false;
    bool has_int = false;
    bool has_unsigned = false;
    bool float_or_double = false;
    bool decimal = false;
    // The name is exactly "DATE", "TIME", or "DATETIME" or "TIMESTAMP".
    bool date = false;
    bool time = false;
    bool date_time = false;
    // The protocol sends the value as bytes of a string type; as text when
    // its character set is not binary (or it is JSON).
    bool string_type = false;
    bool text_type = false;
};

MySqlCellPlan mysql_cell_plan(const MySqlColumn& column);
std::vector<MySqlCellPlan> mysql_cell_plans(const std::vector<MySqlColumn>& columns);

// The text of one cell in `form`, or null; bytes that are the text are
// moved into it. A binary value is its size in CellForm::Shown, its text
// where that is valid UTF-8 in ShownText, and its bytes in Stored.
model::Cell mysql_cell_text(const MySqlCellPlan& plan, MySqlValue&& value, CellForm form);

// The cells of one row by the plans of its columns. The texts are taken out
// of the row's values, which are left valid but unspecified, ready to be
// written over by the next row.
model::Row take_mysql_row_cells(const std::vector<MySqlCellPlan>& plans, MySqlRow& row, CellForm form);

// The column names and type names of a result, with no rows yet.
model::QueryRows mysql_result_head(const std::vector<MySqlColumn>& columns);

// The text of one cell in `form` (as mysql_cell_text gives it), or null.
model::Cell mysql_cell_value(const MySqlRow& row, std::size_t index, CellForm form);

// Columns and types from the first row (none when there are no rows) and
// every row's cells in `form`.
model::QueryRows mysql_result_set(const std::vector<MySqlRow>& rows, CellForm form);

} // namespace zeradeza_client::db::mysql
