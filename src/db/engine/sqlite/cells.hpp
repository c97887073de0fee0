// SQLite rows into text cells: each column's type name from its declared
// type, each value's text by its storage class.
#pragma once

#include "db/engine/sqlite/row.hpp"
#include "model/query_rows.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db::sqlite {

// INTEGER, BOOLEAN, DATE, TIME, DATETIME, TEXT, BLOB or REAL by the declared
// type; for expressions and unknown declarations, the name of the value's
// storage class (NULL when the value is null).
std::string sqlite_type_name(const SqliteColumn& column, const SqliteValue& first_value);

model::Cell sqlite_cell_value(const SqliteRow& row, std::size_t index);

// The value as SQLite stores it, whatever its column's type: an integer's
// digits, a real's float_text, the bytes of a blob as they are, and a text as
// CellForm::Stored gives it for a text of `text_encoding` (its row's), whose
// bytes the value holds; null for NULL.
model::Cell sqlite_stored_value(const SqliteValue& value, support::UnicodeEncoding text_encoding);

// The class `value` is held in; none for NULL.
std::optional<model::ValueClass> sqlite_value_class(const SqliteValue& value);

// The column names and type names of a result whose first row is `first`,
// without rows.
model::QueryRows sqlite_result_head(const SqliteRow& first);

// The cells of one row.
model::Row sqlite_row_cells(const SqliteRow& row);

model::QueryRows sqlite_result_set(const std::vector<SqliteRow>& rows);

} // namespace zeradeza_client::db::sqlite
