#include "tools/browse/cursor_literal.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/decimal_cell.hpp"
#include "support/unicode_encoding.hpp"
#include "support/unicode_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace zeradeza_client::tools::browse {
namespace {

bool has_type_name(std::string_view key_type, std::string_view name) {
    const std::string lower = support::ascii_lower(key_type);
    if (!lower.starts_with(name)) return false;
    return lower.size() == name.size() || lower[name.size()] == '(' || lower[name.size()] == ' ';
}

bool is_member_type(std::string_view key_type) {
    return has_type_name(key_type, "enum") || has_type_name(key_type, "set");
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The names SQLite knows the row id by; a column of the same name hides it.
constexpr std::array<std::string_view, 3> ROW_ID_NAMES = {"rowid", "_rowid_", "oid"};

constexpr std::string_view NULL_CURSOR = "NULL ";

// quote() ends a text at its first NUL byte, so 'a', NUL, 'b' and 'a' would
// share one cursor and one row key; and a page's text cells reach the
// program as UTF-8, with U+FFFD in place of bytes that are not, so 'a', FF
// and 'a', FE would share one too, as would two texts of UTF-16 told apart
// by a lone surrogate. Such a text is named by its bytes instead, which CAST
// reads back in the database's own encoding.
constexpr std::string_view HEX_TEXT_OPEN = "CAST(X'";
constexpr std::string_view HEX_TEXT_CLOSE = "' AS TEXT)";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

std::optional<std::string> hex_text_literal(const db::Quoting& quoting, std::string_view cursor) {
    if (!cursor.starts_with(HEX_TEXT_OPEN) || !cursor.ends_with(HEX_TEXT_CLOSE)) return std::nullopt;
    const auto hex = cursor.substr(HEX_TEXT_OPEN.size(), cursor.size() - HEX_TEXT_OPEN.size() - HEX_TEXT_CLOSE.size());
    if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), is_hex_digit)) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]));
    // Bytes that are valid text of the file's encoding without NUL are that
    // text, which a literal the user can read holds as well; any others stay
    // bytes, which CAST reads back in the file's encoding.
    const auto encoding = quoting.text_encoding();
    const bool utf16 = support::is_utf16(encoding);
    if (utf16 && bytes.size() % 2 != 0) return std::string(cursor);
    const auto text = utf16 ? support::generalized_utf8(bytes, encoding) : std::move(bytes);
    if (text.find('\0') == std::string::npos && support::is_valid_utf8(text)) return db::sql_literal(quoting, text);
    return std::string(cursor);
}

// The select item whose value stored_value_literal reads back: a text
// holding NUL or one that is not ASCII by its bytes in the file's encoding
// (GLOB reads each byte of a sequence that is not UTF-8, and each lone
// surrogate, as a character outside 1 to 127); anything else as quote()
// writes it.
std::string stored_value_select(const std::string& key_ref) {
    return "CASE WHEN typeof(" + key_ref + ") = 'text' AND (instr(" + key_ref + ", char(0)) > 0 OR " + key_ref +
           " GLOB '*[^' || char(1) || '-' || char(127) || ']*') THEN 'CAST(X''' || hex(" + key_ref +
           ") || ''' AS TEXT)' ELSE quote(" + key_ref + ") END";
}

} // namespace

std::optional<std::string> stored_value_literal(const db::Quoting& quoting, std::string_view cursor) {
    if (support::is_number_literal(cursor)) return std::string(cursor);
    if (cursor.size() >= 3 && (cursor[0] == 'X' || cursor[0] == 'x') && cursor[1] == '\'' && cursor.back() == '\'') {
        const auto hex = cursor.substr(2, cursor.size() - 3);
        if (hex.size() % 2 != 0 || !std::all_of(hex.begin(), hex.end(), is_hex_digit)) return std::nullopt;
        return "X'" + std::string(hex) + "'";
    }
    if (auto text = hex_text_literal(quoting, cursor)) return text;
    if (cursor.size() < 2 || cursor.front() != '\'' || cursor.back() != '\'') return std::nullopt;
    const auto inner = cursor.substr(1, cursor.size() - 2);
    std::string text;
    text.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\'') {
            if (i + 1 == inner.size() || inner[i + 1] != '\'') return std::nullopt;
            ++i;
        }
        text += inner[i];
    }
    // The stored value of a SQLite key: SQLite reads its literals plainly.
    return db::sql_literal(quoting, text);
}

std::optional<std::string> cursor_literal(std::string_view key_type, std::string_view cursor) {
    // A cell cursor is only read on the MySQL-protocol engines.
    return db::ColumnWriter(db::Quoting::default_mode(model::Engine::MySql), {}, key_type).compared_number(cursor);
}

CursorForm cursor_form(model::Engine engine, std::string_view key_type) {
    if (engine == model::Engine::Sqlite) return CursorForm::StoredValue;
    if (model::is_mysql_wire(engine) && is_member_type(key_type)) return CursorForm::MemberNumber;
    return CursorForm::Cell;
}

std::optional<KeyOrder> key_order(model::Engine engine, const db::catalog::ColumnInfo& key,
                                  const std::vector<db::catalog::ColumnInfo>& columns) {
    KeyOrder order{.form = cursor_form(engine, key.data_type),
                   .key_type = key.data_type,
                   .key_ref = db::quote_ident(engine, key.name),
                   .row_id_ref = {}};
    if (engine != model::Engine::Sqlite || !key.nullable) return order;
    for (const std::string_view name : ROW_ID_NAMES) {
        const bool taken = std::any_of(columns.begin(), columns.end(), [&](const db::catalog::ColumnInfo& column) {
            return support::ascii_iequals(column.name, name);
        });
        if (taken) continue;
        order.row_id_ref = db::quote_ident(engine, name);
        return order;
    }
    return std::nullopt;
}

std::string order_items(const KeyOrder& order) {
    std::string items = order.key_ref + " ASC";
    if (!order.row_id_ref.empty()) items += ", " + order.row_id_ref + " ASC";
    return items;
}

std::optional<std::string> cursor_select(const KeyOrder& order) {
    switch (order.form) {
    case CursorForm::Cell:
        return std::nullopt;
    case CursorForm::StoredValue:
        if (order.row_id_ref.empty()) return stored_value_select(order.key_ref);
        return "CASE WHEN " + order.key_ref + " IS NULL THEN '" + std::string(NULL_CURSOR) + "' || " +
               order.row_id_ref + " ELSE " + stored_value_select(order.key_ref) + " END";
    case CursorForm::MemberNumber:
        return order.key_ref + " + 0";
    }
    return std::nullopt;
}

std::string cursor_condition(const db::Quoting& quoting, const KeyOrder& order, std::string_view cursor) {
    if (!order.row_id_ref.empty() && cursor.starts_with(NULL_CURSOR)) {
        std::int64_t row_id = 0;
        const auto digits = cursor.substr(NULL_CURSOR.size());
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), row_id);
        if (error == std::errc{} && end == digits.data() + digits.size())
            return "(" + order.key_ref + " IS NOT NULL OR " + order.row_id_ref + " > " + std::to_string(row_id) + ")";
    }
    return order.key_ref + " > " + cursor_operand(quoting, order.form, order.key_type, cursor);
}

std::string cursor_operand(const db::Quoting& quoting, CursorForm form, std::string_view key_type,
                           std::string_view cursor) {
    std::optional<std::string> literal;
    switch (form) {
    case CursorForm::Cell:
        literal = cursor_literal(key_type, cursor);
        break;
    case CursorForm::StoredValue:
        literal = stored_value_literal(quoting, cursor);
        break;
    case CursorForm::MemberNumber:
        if (auto member = support::parse_unsigned_decimal(cursor)) literal = std::to_string(*member);
        break;
    }
    return literal ? *literal : db::sql_literal(quoting, cursor);
}

} // namespace zeradeza_client::tools::browse
