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

// The cursor as the bare number a comparison with a key of `key_type` (as
// the MySQL-protocol catalogue spells it) is written with: see
// db::ColumnWriter::compared_number. Nothing when the key does not compare
// numbers or the cursor is not one: the caller then quotes the cursor as a
// string literal.
std::optional<std::string> cursor_literal(std::string_view key_type, std::string_view cursor);

// Where a keyset page's next cursor comes from and how it is compared.
enum class CursorForm {
    // The key's cell, compared through cursor_literal or as a string literal.
    Cell,
    // SQLite: the key as quote() writes it (a text holding NUL by its bytes),
    // which keeps its storage class. A column can hold integers, reals, text
    // and blobs side by side (always when it has no declared type), ordered
    // by class first, so the text of an integer key would compare after every
    // integer.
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

// A value as cursor_select names it: as SQLite's quote() writes it (a number,
// a text between single quotes with inner quotes doubled, a blob as X'…' in
// hex digits) or, for a text holding a NUL byte or one that is not ASCII, as
// CAST(X'…' AS TEXT) of its bytes in the file's encoding; written again as a
// literal for the file `quoting` reads (Quoting::text_encoding), a text that
// is valid there and holds no NUL as the quoted text a user reads; nothing
// for any other text.
std::optional<std::string> stored_value_literal(const db::Quoting& quoting, std::string_view value);

// The right-hand side of "key > …" for a cursor handed back by the interface,
// for a session that reads literals by `quoting`. A cursor not of its form's
// shape, which only a hand-made one can be, is compared as a string literal
// and never reaches the statement as SQL.
std::string cursor_operand(const db::Quoting& quoting, CursorForm form, std::string_view key_type,
                           std::string_view cursor);

} // namespace zeradeza_client::tools::browse
