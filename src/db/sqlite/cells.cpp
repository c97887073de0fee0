/*
 * Turns rows as SQLite returned them into named columns, type names and text cells.
 * sqlite_result_set takes the header from the first row through sqlite_result_head, then passes
 * the rows one by one through sqlite_row_cells. Both paths meet in sqlite_type_name, which prefers
 * the declared type and falls back on the storage class of the value at hand. Columns and values
 * are matched by index, so a row's two lists have to line up.
 */
#include "db/sqlite/cells.hpp"

#include "db/float_text.hpp"
#include "db/unicode_text.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db::sqlite {
namespace {

using Storage = SqliteValue::StorageClass;

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

std::string inferred_name(const SqliteValue& value) {
    switch (value.storage) {
    case Storage::Integer:
        return "INTEGER";
    case Storage::Float:
        return "REAL";
    case Storage::Text:
        return "TEXT";
    case Storage::Blob:
        return "BLOB";
    case Storage::Null:
        break;
    }
    return "NULL";
}

} // namespace

// Whole names are compared first, then substrings, and the first hit wins: varchar(20) gives TEXT
// through char, while decimal(10,2) hits nothing and takes the type of first_value, REAL for a
// float.
std::string sqlite_type_name(const SqliteColumn& column, const SqliteValue& first_value) {
    auto declared = lower_ascii(column.declared_type);
    if (declared == "int4" || declared == "int8") return "INTEGER";
    if (declared == "bool" || declared == "boolean") return "BOOLEAN";
    if (declared == "date") return "DATE";
    if (declared == "time") return "TIME";
    if (declared == "datetime" || declared == "timestamp") return "DATETIME";
    if (contains(declared, "int")) return "INTEGER";
    if (contains(declared, "char") || contains(declared, "clob") || contains(declared, "text")) return "TEXT";
    if (contains(declared, "blob")) return "BLOB";
    if (contains(declared, "real") || contains(declared, "floa") || contains(declared, "doub")) return "REAL";
    return inferred_name(first_value);
}

Cell sqlite_cell_value(const SqliteRow& row, std::size_t index) {
    const SqliteValue& value = row.values[index];
    if (value.storage == Storage::Null) return std::nullopt;
    // Here the fallback is this cell's own value, so in a column without a recognised type the
    // name can differ from the one in the header.
    const std::string name = sqlite_type_name((*row.columns)[index], value);
    const bool bytes = value.storage == Storage::Text || value.storage == Storage::Blob;
    if (contains(name, "BLOB")) {
        if (!bytes) return std::string();
        return fmt::format("[{} bytes]", value.bytes.size());
    }
    if (contains(name, "INT") && value.storage == Storage::Integer) return std::to_string(value.integer);
    if ((name == "REAL" || contains(name, "FLOAT") || contains(name, "DOUBLE")) && value.storage == Storage::Float)
        return float_text(value.real);
    if (value.storage == Storage::Text && is_valid_utf8(value.bytes)) return value.bytes;
    if (value.storage == Storage::Integer) return std::to_string(value.integer);
    if (value.storage == Storage::Float) return float_text(value.real);
    // What is left is a text that is not valid UTF-8, or a blob in a column not named BLOB; the
    // lossy form keeps the cell readable as text.
    if (bytes) return utf8_lossy(value.bytes);
    return std::string();
}

QueryRows sqlite_result_head(const SqliteRow& first) {
    QueryRows head;
    for (std::size_t i = 0; i < first.columns->size(); ++i) {
        head.columns.push_back((*first.columns)[i].name);
        head.column_types.push_back(sqlite_type_name((*first.columns)[i], first.values[i]));
    }
    return head;
}

Row sqlite_row_cells(const SqliteRow& row) {
    Row cells;
    cells.reserve(row.values.size());
    for (std::size_t i = 0; i < row.values.size(); ++i)
        cells.push_back(sqlite_cell_value(row, i));
    return cells;
}

QueryRows sqlite_result_set(const std::vector<SqliteRow>& rows) {
    // Names and types come from the first row, so no rows means no columns either.
    if (rows.empty()) return QueryRows{};
    QueryRows out = sqlite_result_head(rows.front());
    out.rows.reserve(rows.size());
    for (const auto& row : rows)
        out.rows.push_back(sqlite_row_cells(row));
    return out;
}

} // namespace zeradeza_client::db::sqlite
