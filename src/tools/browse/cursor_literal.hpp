// The keyset cursor: taken from the last row of a page and written back into
// the next page's condition. The condition must compare in exactly the order
// the page's ORDER BY sorts the key, or rows repeat or go missing between
// pages, so each key is compared in the type it is stored in.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::browse {

// The cursor as a bare SQL number when the key column's type is numeric or
// BIT and the cursor, trimmed, is a decimal number (sign, digits, fraction
// and exponent allowed): its exact value in plain decimal, without plus
// sign, leading zeros, trailing fraction zeros or exponent ("+007" gives 7,
// "4.50" gives 4.5, "1e3" gives 1000). The digits are never rounded, so keys
// beyond a double's precision (BIGINT UNSIGNED, long DECIMAL) page without
// skipping or repeating rows. FLOAT, DOUBLE and REAL keys of the
// MySQL-protocol engines are written as the shortest double literal with an
// exponent, which the server reads as a double whatever its size (its plain
// digits of 1e300 or 1e-300 it does not), and a FLOAT as the double the
// server widens it to (0.1 gives 1.0000000149011612e-01): the text it shows
// is below the stored value, so the key itself would come again. Nothing
// otherwise: the caller then quotes the cursor as a string literal.
std::optional<std::string> cursor_literal(std::string_view key_type, std::string_view cursor);

// Where a keyset page's next cursor comes from and how it is compared.
enum class CursorForm {
    // The key's cell, compared through cursor_literal or as a string literal.
    Cell,
    // SQLite: the key as quote() writes it, which keeps its storage class. A
    // column can hold integers, reals, text and blobs side by side (always
    // when it has no declared type), ordered by class first, so the text of
    // an integer key would compare after every integer.
    StoredValue,
    // ENUM and SET: the member number (the key + 0). They sort in the order
    // of their definition, not in the order of their text.
    MemberNumber,
};

CursorForm cursor_form(model::Engine engine, std::string_view key_type);

// How keyset pages walk one table's key.
struct KeyOrder {
    CursorForm form = CursorForm::Cell;
    std::string key_type;
    // The key column's name, quoted.
    std::string key_ref;
    // SQLite lets the key of a rowid table hold NULLs (all but an INTEGER
    // PRIMARY KEY, which is the row id), and they sort first, all equal: the
    // row id, quoted, orders them among themselves, so a page can end on one
    // and the next go on after it. Empty where the key cannot hold NULL.
    std::string row_id_ref;
};

// The order of `key`, one of `columns`. Nothing for a SQLite key that may
// hold NULL in a table whose columns take every name of the row id (rowid,
// _rowid_ and oid): its NULL rows have no order to page by.
std::optional<KeyOrder> key_order(model::Engine engine, const db::catalog::ColumnInfo& key,
                                  const std::vector<db::catalog::ColumnInfo>& columns);

// The ORDER BY items of keyset pages: the key ascending, then the row id.
std::string order_items(const KeyOrder& order);

// What the page statement selects after the table's columns to learn the
// next cursor; nothing for the Cell form, whose cursor is the key's cell.
// A NULL key's cursor is "NULL " and its row id.
std::optional<std::string> cursor_select(const KeyOrder& order);

// The condition on the rows after `cursor`: the key greater than the
// cursor_operand, or after a NULL key the rows of a later row id and every
// row with a key.
std::string cursor_condition(const db::Quoting& quoting, const KeyOrder& order, std::string_view cursor);

// A value as SQLite's quote() writes it (a number, a text between single
// quotes with inner quotes doubled, a blob as X'…' in hex digits), written
// again as a literal; nothing for any other text.
std::optional<std::string> stored_value_literal(std::string_view value);

// The right-hand side of "key > …" for a cursor handed back by the interface,
// for a session that reads literals by `quoting`. A cursor not of its form's
// shape, which only a hand-made one can be, is compared as a string literal
// and never reaches the statement as SQL.
std::string cursor_operand(const db::Quoting& quoting, CursorForm form, std::string_view key_type,
                           std::string_view cursor);

} // namespace zeradeza_client::tools::browse
