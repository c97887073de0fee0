// The grid's edits of one table as SQL: previewed as text, or applied in one
// transaction after the write guards.
#pragma once

#include "db/connection/broker.hpp"
#include "tools/edit/change_set.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::tools::edit {

// The statements `apply_changes` would run; nothing is written, and no
// write guard applies (the table's columns are read, for the types its
// values are written in and its keys compare in, and on SQLite the edited
// cells' stored values). Fails when the connection is not open, updates or
// deletes come without a key column, an edited cell is shown as a text that
// is not its value (shown_cells.hpp), or a column cannot take a value as the
// grid shows it. More than one statement on a table whose engine cannot
// roll back come after a comment line that says so.
asio::awaitable<std::expected<std::vector<std::string>, std::string>>
preview_changes(db::Broker& broker, std::string id, ChangeSet changes);

// Runs the statements in one transaction and answers the rows they affected.
// Refused on ClickHouse, on a read-only connection and, without
// `confirm_production`, on a production one, before anything is sent (the
// columns, and edited cells shown as another text, are read after the
// guards; such a cell, or a value a column cannot take, fails before the
// transaction opens). Each
// UPDATE and DELETE must touch exactly the one row its key names (an UPDATE
// that leaves its row as it was counts as touching it); any other count, or
// a failing statement, rolls everything back and fails naming the statement.
// A table whose engine cannot roll back keeps the statements that ran
// before, and the failure names the table, its engine and those statements.
// An empty set answers 0 without opening a transaction.
asio::awaitable<std::expected<std::uint64_t, std::string>> apply_changes(db::Broker& broker, std::string id,
                                                                         ChangeSet changes, bool confirm_production);

} // namespace zeradeza_client::tools::edit
