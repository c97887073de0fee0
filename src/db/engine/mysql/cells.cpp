/*
 * Turns values fetched over the MySQL protocol into the text cells of a result. Each column first
 * gets a type name from its wire type, flags, length and character set; mysql_cell_plan derives
 * from that name the yes-or-no answers that mysql_cell_text needs for each value. Whole results go
 * through mysql_result_set, which builds the head and the plans once and then converts row by row.
 * Plans point into the column list, so that list must outlive them. Conversion moves bytes out of
 * the values, so a converted row must not be read again.
 */
#include "db/engine/mysql/cells.hpp"

#include "db/engine/float_text.hpp"
#include "db/sqltext/cell_placeholder.hpp"
#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>
#include <mysql.h>

#include <charconv>
#include <cstdint>

namespace zeradeza_client::db::mysql {
namespace {

// The protocol's number for the `binary` character set, which marks bytes that are not text.
constexpr unsigned BINARY_CHARSET = 63;

// YEAR and BIT are left out although their values are numbers: mysql_cell_text gives each a branch
// of its own.
bool is_integer_type(int type) {
    return type == MYSQL_TYPE_TINY || type == MYSQL_TYPE_SHORT || type == MYSQL_TYPE_INT24 || type == MYSQL_TYPE_LONG ||
           type == MYSQL_TYPE_LONGLONG;
}

// JSON is not in this list, so the code below names it separately wherever it is to be treated as
// text.
bool is_string_type(int type) {
    return type == MYSQL_TYPE_VARCHAR || type == MYSQL_TYPE_ENUM || type == MYSQL_TYPE_TINY_BLOB ||
           type == MYSQL_TYPE_MEDIUM_BLOB || type == MYSQL_TYPE_LONG_BLOB || type == MYSQL_TYPE_BLOB ||
           type == MYSQL_TYPE_VAR_STRING || type == MYSQL_TYPE_STRING;
}

// Binary data, as opposed to text in a binary (_bin) collation, which the
// server flags BINARY as well: only the binary character set decides.
bool is_binary_column(const MySqlColumn& column) {
    return (column.flags & BINARY_FLAG) != 0 && column.charset == BINARY_CHARSET;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Three digits when they are exact, else six: 500000 gives ".500", 1500 gives ".001500", and 0
// gives no fraction at all.
std::string fraction_text(unsigned long microseconds) {
    if (microseconds == 0) return {};
    if (microseconds % 1000 == 0) return fmt::format(".{:03}", microseconds / 1000);
    return fmt::format(".{:06}", microseconds);
}

// A DATE, DATETIME or TIMESTAMP as the server stores it. Servers accept
// zero dates, zero months and days, and days past a month's end in the
// modes that allow them; each is a value of its own, shown as the server's
// own client shows it, never as NULL, so a copy writes back what was read.
bool storable_date(const MySqlTemporal& t) {
    return t.year <= 9999 && t.month <= 12 && t.day <= 31;
}

// Only for points in time. A TIME column holds a duration, whose hours may pass 23, so it is
// checked without this.
bool valid_clock(const MySqlTemporal& t) {
    return t.hour < 24 && t.minute < 60 && t.second < 60;
}

std::string date_text(const MySqlTemporal& t) {
    return fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day);
}

// `value` in decimal, zero-padded to at least `width` digits, as "{:0N}"
// writes it. Done by hand because a grid of dates formats one per cell.
void append_padded(std::string& out, std::uint64_t value, std::size_t width) {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room.
    char digits[20];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    if (count < width) out.append(width - count, '0');
    out.append(digits, count);
}

std::string date_time_text(const MySqlTemporal& t) {
    std::string text;
    // The longest usual form, "YYYY-MM-DD HH:MM:SS.ffffff", has 26 characters, so the text is
    // allocated once.
    text.reserve(26);
    append_padded(text, t.year, 4);
    text.push_back('-');
    append_padded(text, t.month, 2);
    text.push_back('-');
    append_padded(text, t.day, 2);
    text.push_back(' ');
    append_padded(text, t.hour, 2);
    text.push_back(':');
    append_padded(text, t.minute, 2);
    text.push_back(':');
    append_padded(text, t.second, 2);
    // The same rule as fraction_text, written straight into the text.
    if (t.microsecond != 0) {
        text.push_back('.');
        if (t.microsecond % 1000 == 0) {
            append_padded(text, t.microsecond / 1000, 3);
        } else {
            append_padded(text, t.microsecond, 6);
        }
    }
    return text;
}

// The value's kind, not the column's flag, decides which field is read; an unsigned BIGINT above
// the signed range would come out negative from the other one.
std::string integer_text(const MySqlValue& value) {
    return value.kind == MySqlValue::Kind::Unsigned ? std::to_string(value.unsigned_value)
                                                    : std::to_string(value.signed_value);
}

} // namespace

// The name is shown as the column's type and is also what mysql_cell_plan searches for parts such
// as "INT" or "BLOB". Changing a spelling here can therefore change how the cells are converted.
std::string mysql_type_name(const MySqlColumn& column) {
    bool binary = is_binary_column(column);
    std::string_view unsigned_suffix = (column.flags & UNSIGNED_FLAG) ? " UNSIGNED" : "";
    switch (column.type) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return "DECIMAL";
    case MYSQL_TYPE_TINY:
        // Tested before the sign, so a one-digit TINYINT is BOOLEAN even when unsigned. That name
        // holds no "INT", so its cells are written by the later integer branch of mysql_cell_text,
        // still as numbers.
        if (column.length == 1) return "BOOLEAN";
        return fmt::format("TINYINT{}", unsigned_suffix);
    case MYSQL_TYPE_SHORT:
        return fmt::format("SMALLINT{}", unsigned_suffix);
    case MYSQL_TYPE_INT24:
        return fmt::format("MEDIUMINT{}", unsigned_suffix);
    case MYSQL_TYPE_LONG:
        return fmt::format("INT{}", unsigned_suffix);
    case MYSQL_TYPE_LONGLONG:
        return fmt::format("BIGINT{}", unsigned_suffix);
    case MYSQL_TYPE_FLOAT:
        return "FLOAT";
    case MYSQL_TYPE_DOUBLE:
        return "DOUBLE";
    case MYSQL_TYPE_NULL:
        return "NULL";
    case MYSQL_TYPE_TIMESTAMP:
        return "TIMESTAMP";
    case MYSQL_TYPE_DATE:
        return "DATE";
    case MYSQL_TYPE_TIME:
        return "TIME";
    case MYSQL_TYPE_DATETIME:
        return "DATETIME";
    case MYSQL_TYPE_YEAR:
        return "YEAR";
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
        return binary ? "VARBINARY" : "VARCHAR";
    case MYSQL_TYPE_STRING:
        if (binary) return "BINARY";
        // An ENUM column can arrive with the plain string type, and then only its flag tells it
        // from CHAR.
        return (column.flags & ENUM_FLAG) ? "ENUM" : "CHAR";
    case MYSQL_TYPE_TINY_BLOB:
        return binary ? "TINYBLOB" : "TINYTEXT";
    case MYSQL_TYPE_BLOB:
        return binary ? "BLOB" : "TEXT";
    case MYSQL_TYPE_MEDIUM_BLOB:
        return binary ? "MEDIUMBLOB" : "MEDIUMTEXT";
    case MYSQL_TYPE_LONG_BLOB:
        return binary ? "LONGBLOB" : "LONGTEXT";
    case MYSQL_TYPE_BIT:
        return "BIT";
    case MYSQL_TYPE_JSON:
        return "JSON";
    case MYSQL_TYPE_ENUM:
        return "ENUM";
    case MYSQL_TYPE_SET:
        return "SET";
    case MYSQL_TYPE_GEOMETRY:
        return "GEOMETRY";
    default:
        return numbered_type_name(column.type);
    }
}

// Does the text searches once per column, so that a result with many rows does not repeat them for
// each cell.
MySqlCellPlan mysql_cell_plan(const MySqlColumn& column) {
    MySqlCellPlan plan;
    // Only a pointer is kept: the column must stay alive and in place as long as the plan is used.
    plan.column = &column;
    plan.name = support::ascii_upper(mysql_type_name(column));
    plan.blob_or_binary = contains(plan.name, "BLOB") || contains(plan.name, "BINARY");
    plan.has_int = contains(plan.name, "INT");
    plan.has_unsigned = contains(plan.name, "UNSIGNED");
    plan.float_or_double = plan.name == "FLOAT" || contains(plan.name, "DOUBLE");
    plan.decimal = contains(plan.name, "DECIMAL") || contains(plan.name, "NUMERIC");
    plan.date = plan.name == "DATE";
    plan.time = plan.name == "TIME";
    plan.date_time = plan.name == "DATETIME" || plan.name == "TIMESTAMP";
    plan.string_type = is_string_type(column.type);
    // The character set decides here, so text in a _bin collation still counts as text.
    plan.text_type = (plan.string_type && column.charset != BINARY_CHARSET) || column.type == MYSQL_TYPE_JSON;
    return plan;
}

// The plans come in column order, and take_mysql_row_cells matches them to values by index.
// Growing or destroying `columns` afterwards leaves their pointers dangling.
std::vector<MySqlCellPlan> mysql_cell_plans(const std::vector<MySqlColumn>& columns) {
    std::vector<MySqlCellPlan> plans;
    plans.reserve(columns.size());
    for (const auto& column : columns)
        plans.push_back(mysql_cell_plan(column));
    return plans;
}

// Tries the branches from the most specific to the most general; a value that fails a check, such
// as a date with month 13, falls through to the later ones and at last to unreadable_value. The
// order matters: binary columns must be settled before the text branches, which would otherwise
// take their bytes.
model::Cell mysql_cell_text(const MySqlCellPlan& plan, MySqlValue&& value, CellForm form) {
    const MySqlColumn& column = *plan.column;
    if (value.kind == MySqlValue::Kind::Null) return std::nullopt;
    const int type = column.type;
    const bool is_unsigned = (column.flags & UNSIGNED_FLAG) != 0;

    const bool bytes_decodable = plan.string_type && value.kind == MySqlValue::Kind::Bytes;

    if (plan.blob_or_binary) {
        if (!bytes_decodable) return std::string();
        // Stored hands out the exact bytes; ShownText does so only when they are valid UTF-8. In
        // the remaining cases the cell gives just a summary made from the size.
        if (form == CellForm::Stored) return std::move(value.bytes);
        if (form == CellForm::ShownText && support::is_valid_utf8(value.bytes)) return std::move(value.bytes);
        return byte_summary(value.bytes.size());
    }
    // BIT(n) arrives as n bits in big-endian bytes; its value is the number.
    if (type == MYSQL_TYPE_BIT && value.kind == MySqlValue::Kind::Bytes && value.bytes.size() <= 8) {
        // Each byte shifts the earlier ones up by eight bits: 0x01 0x02 gives 1 * 256 + 2, shown
        // as "258". The limit of eight bytes keeps the number within 64 bits.
        std::uint64_t bits = 0;
        for (unsigned char byte : value.bytes)
            bits = (bits << 8) | byte;
        return std::to_string(bits);
    }
    // Padded to four digits, so year 0 reads "0000".
    if (type == MYSQL_TYPE_YEAR && value.kind != MySqlValue::Kind::Bytes) {
        return fmt::format("{:04}", value.kind == MySqlValue::Kind::Unsigned
                                        ? value.unsigned_value
                                        : static_cast<std::uint64_t>(value.signed_value));
    }
    if (plan.has_int && plan.has_unsigned && is_integer_type(type) && is_unsigned) return integer_text(value);
    if (plan.has_int && is_integer_type(type) && !is_unsigned) return integer_text(value);
    if (plan.float_or_double) {
        if (value.kind == MySqlValue::Kind::Float) return float32_text(value.float_value);
        if (value.kind == MySqlValue::Kind::Double) return float_text(value.double_value);
    }
    // The server's digits are passed on as they came: "1.50" keeps its last zero, and no digit is
    // lost through a double.
    if (plan.decimal && (type == MYSQL_TYPE_DECIMAL || type == MYSQL_TYPE_NEWDECIMAL) &&
        value.kind == MySqlValue::Kind::Bytes)
        return std::move(value.bytes);
    if (plan.date && type == MYSQL_TYPE_DATE && storable_date(value.temporal)) return date_text(value.temporal);
    if (plan.time && type == MYSQL_TYPE_TIME && value.temporal.minute < 60 && value.temporal.second < 60) {
        // Durations beyond a day or below zero keep their sign and all hours.
        const auto& t = value.temporal;
        // The width of 2 is a minimum, so 838 hours keep all three digits. A negative 30 hours, 5
        // minutes and 500000 microseconds gives "-30:05:00.500".
        return fmt::format("{}{:02}:{:02}:{:02}{}", t.negative ? "-" : "", t.hour, t.minute, t.second,
                           fraction_text(t.microsecond));
    }
    if (plan.date_time && (type == MYSQL_TYPE_DATETIME || type == MYSQL_TYPE_TIMESTAMP) &&
        storable_date(value.temporal) && valid_clock(value.temporal))
        return date_time_text(value.temporal);

    // Bytes that are not valid UTF-8 miss this branch and reach utf8_lossy below, as do string
    // columns with the binary character set but without the binary flag.
    if (plan.text_type && value.kind == MySqlValue::Kind::Bytes && support::is_valid_utf8(value.bytes))
        return std::move(value.bytes);
    // BOOLEAN is the one integer column that gets this far, since the names of the others hold
    // "INT".
    if (is_integer_type(type) && (value.kind == MySqlValue::Kind::Signed || value.kind == MySqlValue::Kind::Unsigned))
        return integer_text(value);
    if (value.kind == MySqlValue::Kind::Float) return float32_text(value.float_value);
    if (value.kind == MySqlValue::Kind::Double) return float_text(value.double_value);
    if ((bytes_decodable || type == MYSQL_TYPE_JSON) && value.kind == MySqlValue::Kind::Bytes)
        return support::utf8_lossy(value.bytes);
    return unreadable_value(plan.name);
}

// Works on a copy, so the row stays whole and can be read again. The plan is rebuilt on each call,
// which suits single cells; for whole rows take_mysql_row_cells shares the plans. The index is not
// checked and must be in range.
model::Cell mysql_cell_value(const MySqlRow& row, std::size_t index, CellForm form) {
    auto value = row.values[index];
    return mysql_cell_text(mysql_cell_plan((*row.columns)[index]), std::move(value), form);
}

// `plans` must come from the row's own columns and hold at least one entry per value. The values
// are moved from, so the caller gives the row up.
model::Row take_mysql_row_cells(const std::vector<MySqlCellPlan>& plans, MySqlRow& row, CellForm form) {
    model::Row cells;
    cells.reserve(row.values.size());
    for (std::size_t i = 0; i < row.values.size(); ++i)
        cells.push_back(mysql_cell_text(plans[i], std::move(row.values[i]), form));
    return cells;
}

// Needs no rows, so a caller that has the columns can name them even for an empty result. Names
// and types are filled side by side and share their index.
model::QueryRows mysql_result_head(const std::vector<MySqlColumn>& columns) {
    model::QueryRows out;
    out.columns.reserve(columns.size());
    out.column_types.reserve(columns.size());
    for (const auto& column : columns) {
        out.columns.push_back(column.name);
        out.column_types.push_back(mysql_type_name(column));
    }
    return out;
}

model::QueryRows mysql_result_set(const std::vector<MySqlRow>& rows, CellForm form) {
    // The columns are known only through a row, so no rows means no column names either.
    if (rows.empty()) return model::QueryRows{};
    model::QueryRows out = mysql_result_head(*rows.front().columns);
    // The first row's columns serve for the whole result, so all rows must come from the same
    // statement result.
    const auto plans = mysql_cell_plans(*rows.front().columns);
    out.rows.reserve(rows.size());
    for (const auto& row : rows) {
        // The rows are const while the conversion moves bytes out, so it is given a copy.
        auto copy = row;
        out.rows.push_back(take_mysql_row_cells(plans, copy, form));
    }
    return out;
}

} // namespace zeradeza_client::db::mysql
