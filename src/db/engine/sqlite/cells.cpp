/*
 * Turns SQLite values into text cells in two forms. The shown form picks a type name from the
 * column's declaration, or from the value when the declaration matches nothing, and lets that name
 * and the storage class decide the text; UTF-16 texts become UTF-8 first, so both encodings share
 * one path. The stored form goes by storage class alone. The result functions build on these: the
 * first row fixes names and types, then each row is converted cell by cell.
 */
#include "db/engine/sqlite/cells.hpp"

#include "db/engine/float_text.hpp"
#include "db/sqltext/cell_placeholder.hpp"
#include "support/ascii_case.hpp"
#include "support/unicode_encoding.hpp"
#include "support/unicode_text.hpp"

#include <cmath>
#include <string_view>

namespace zeradeza_client::db::sqlite {
namespace {

using Storage = SqliteValue::StorageClass;

// `text` folded to lower case (A to Z only) equals `lower`.
bool equals_folded(std::string_view text, std::string_view lower) {
    // Equal lengths keep `lower[i]` in range below.
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (support::ascii_lower(text[i]) != lower[i]) return false;
    return true;
}

// `text` folded to lower case (A to Z only) contains `lower`.
bool contains_folded(std::string_view text, std::string_view lower) {
    // Adding on the left, rather than subtracting from `text.size()`, keeps the unsigned sizes
    // from wrapping when `text` is the shorter: an empty declaration ends the loop at once.
    for (std::size_t start = 0; start + lower.size() <= text.size(); ++start)
        if (equals_folded(text.substr(start, lower.size()), lower)) return true;
    return false;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The names are string literals, so the views handed out stay valid after the value is gone.
std::string_view inferred_name(const SqliteValue& value) {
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

// The type name without building a text: it is asked for every cell, and a
// lowered copy of the declaration per cell cost more than reading the value.
std::string_view type_name(const SqliteColumn& column, const SqliteValue& first_value) {
    const std::string_view declared = column.declared_type;
    // These names must match whole, so "DATE" is found here while "DATE2" falls through to the
    // tests by part below.
    if (equals_folded(declared, "int4") || equals_folded(declared, "int8")) return "INTEGER";
    if (equals_folded(declared, "bool") || equals_folded(declared, "boolean")) return "BOOLEAN";
    if (equals_folded(declared, "date")) return "DATE";
    if (equals_folded(declared, "time")) return "TIME";
    if (equals_folded(declared, "datetime") || equals_folded(declared, "timestamp")) return "DATETIME";
    // The order of the tests by part decides when several match: "FLOATING POINT" holds "int" and
    // becomes INTEGER before "floa" is tried, while "VARCHAR(20)" becomes TEXT by "char".
    if (contains_folded(declared, "int")) return "INTEGER";
    if (contains_folded(declared, "char") || contains_folded(declared, "clob") || contains_folded(declared, "text"))
        return "TEXT";
    if (contains_folded(declared, "blob")) return "BLOB";
    if (contains_folded(declared, "real") || contains_folded(declared, "floa") || contains_folded(declared, "doub"))
        return "REAL";
    // An empty declaration matches nothing above, nor does one like "DECIMAL(10,2)"; the value
    // then names the type, so 5 gives INTEGER and 5.5 gives REAL.
    return inferred_name(first_value);
}

// The text a grid shows of `value`, a text's bytes being UTF-8 or not text.
model::Cell shown_value(const SqliteColumn& column, const SqliteValue& value) {
    // A null cell stays apart from an empty text, which comes back as an empty string.
    if (value.storage == Storage::Null) return std::nullopt;
    const std::string_view name = type_name(column, value);
    const bool bytes = value.storage == Storage::Text || value.storage == Storage::Blob;
    if (contains(name, "BLOB")) {
        if (!bytes) return std::string();
        // Only the size goes into the summary, for a text held in a BLOB column as well as for a
        // blob.
        return byte_summary(value.bytes.size());
    }
    if (contains(name, "INT") && value.storage == Storage::Integer) return std::to_string(value.integer);
    if ((name == "REAL" || contains(name, "FLOAT") || contains(name, "DOUBLE")) && value.storage == Storage::Float)
        return float_text(value.real);
    if (value.storage == Storage::Text && support::is_valid_utf8(value.bytes)) return value.bytes;
    // SQLite lets a column hold values of another class than it declares, so what the type name
    // did not settle goes by storage class: 1 in a BOOLEAN column shows as "1", and 2.5 in an
    // INTEGER column as a real.
    if (value.storage == Storage::Integer) return std::to_string(value.integer);
    if (value.storage == Storage::Float) return float_text(value.real);
    // Reached by a text that is not valid UTF-8 and by a blob in a column not named BLOB.
    if (bytes) return support::utf8_lossy(value.bytes);
    return std::string();
}

} // namespace

std::string sqlite_type_name(const SqliteColumn& column, const SqliteValue& first_value) {
    return std::string(type_name(column, first_value));
}

// `index` must be below the size of both the row's values and its columns, which run in parallel;
// neither lookup checks it.
model::Cell sqlite_cell_value(const SqliteRow& row, std::size_t index) {
    const SqliteValue& value = row.values[index];
    const SqliteColumn& column = (*row.columns)[index];
    if (value.storage != Storage::Text || !support::is_utf16(row.text_encoding)) return shown_value(column, value);
    // A text of UTF-16 is shown as one of UTF-8 is, with U+FFFD in place of
    // what is not text.
    const SqliteValue text{.storage = Storage::Text,
                           .integer = 0,
                           .real = 0,
                           .bytes = support::utf8_lossy_from_utf16(value.bytes, row.text_encoding)};
    // The bytes are UTF-8 by now, as `shown_value` expects; given the UTF-16 bytes it would read
    // them as UTF-8.
    return shown_value(column, text);
}

model::Cell sqlite_stored_value(const SqliteValue& value, support::UnicodeEncoding text_encoding) {
    switch (value.storage) {
    case Storage::Integer:
        return std::to_string(value.integer);
    case Storage::Float:
        // float_text's "inf" would come back as a text; SQLite reads this
        // literal as the infinity it stores (NaN it stores as NULL).
        if (std::isinf(value.real)) return value.real > 0 ? "9e999" : "-9e999";
        return float_text(value.real);
    case Storage::Text:
        // `shown_value`'s lossy conversion is not used here, and a UTF-8 text is passed on without
        // a validity check.
        if (support::is_utf16(text_encoding)) return support::generalized_utf8(value.bytes, text_encoding);
        return value.bytes;
    case Storage::Blob:
        return value.bytes;
    case Storage::Null:
        break;
    }
    return std::nullopt;
}

std::optional<model::ValueClass> sqlite_value_class(const SqliteValue& value) {
    switch (value.storage) {
    case Storage::Integer:
    case Storage::Float:
        return model::ValueClass::Number;
    case Storage::Text:
        return model::ValueClass::Text;
    case Storage::Blob:
        return model::ValueClass::Blob;
    case Storage::Null:
        break;
    }
    return std::nullopt;
}

// A column without a recognised declaration keeps the type of its first value: null in the first
// row and 5 in the second still gives "NULL".
model::QueryRows sqlite_result_head(const SqliteRow& first) {
    model::QueryRows head;
    for (std::size_t i = 0; i < first.columns->size(); ++i) {
        head.columns.push_back((*first.columns)[i].name);
        head.column_types.push_back(sqlite_type_name((*first.columns)[i], first.values[i]));
    }
    return head;
}

model::Row sqlite_row_cells(const SqliteRow& row) {
    model::Row cells;
    cells.reserve(row.values.size());
    for (std::size_t i = 0; i < row.values.size(); ++i)
        cells.push_back(sqlite_cell_value(row, i));
    return cells;
}

model::QueryRows sqlite_result_set(const std::vector<SqliteRow>& rows) {
    // Names and types are read from a row, so a result without rows has no columns either.
    if (rows.empty()) return model::QueryRows{};
    model::QueryRows out = sqlite_result_head(rows.front());
    out.rows.reserve(rows.size());
    for (const auto& row : rows)
        out.rows.push_back(sqlite_row_cells(row));
    return out;
}

} // namespace zeradeza_client::db::sqlite
