// The grid's edits of cells whose shown text is not their stored value. A
// SQLite cell shows a blob in a column of any type but BLOB as the text its
// bytes read as, and a text that is not UTF-8 with U+FFFD in place of its bad
// bytes; an edit made from what such a cell shows would store that text, or
// one made from it, in place of the value. Such an edit is refused before
// anything is written, as the value writer refuses a binary value's "[N
// bytes]". A text of a file of UTF-16 text that is not valid UTF-16 (a
// lone surrogate) is shown and refused alike.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/connection/broker.hpp"
#include "tools/edit/change_set.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::tools::edit {

// Reads the stored values of the cells the updates of `changes` set, by each
// row's key (as `quoting`, that of the file, names it), and fails naming the
// row, the column and the value when one is shown as another text
// (db::sqlite_shows_other_text). Only on SQLite, whose cells alone may show
// such a text, and only for a key column and edited columns among the
// table's `columns`; a key that names no row is left to the statements.
// Fails with the read's error when a row cannot be read.
asio::awaitable<std::expected<void, std::string>>
refuse_edits_of_other_text(db::OpenConn conn, db::Quoting quoting, ChangeSet changes,
                           std::vector<db::catalog::ColumnInfo> columns);

} // namespace zeradeza_client::tools::edit
