// The SQL of a change set: every INSERT, then every UPDATE, then every DELETE,
// each row addressed by its single key column. Names are quoted and every
// value is written by its column's writer (db::ColumnWriter), so no cell text
// is read as SQL and each lands as the value the grid shows; a key is
// compared in its stored type (browse/row_key.hpp).
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "tools/edit/change_set.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::edit {

inline constexpr std::string_view NO_SINGLE_KEY =
    "This table has no single-column primary key; updates and deletes are disabled.";

// One statement of a change set. An UPDATE or DELETE targets one row by its
// key; `key_count_sql` counts the rows that key matches.
struct ChangeStatement {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Insert;
    std::string sql;
    std::string key_count_sql;
};

// The statements of `change_statements` with what checking each one needs.
[[nodiscard]] std::expected<std::vector<ChangeStatement>, std::string>
plan_changes(const ChangeSet& changes, const db::Quoting& quoting,
             const std::vector<db::catalog::ColumnInfo>& columns = {});

// One statement per non-empty insert, non-empty update and delete, in that
// order, each group in list order; columns in the maps' (byte) order. Values
// and keys are written for the table's `columns` (empty when unknown: every
// value is then a string literal for `quoting`, and a key on SQLite a number
// when it reads as one). Keys are row keys of a page of the table. Fails,
// naming the column and the value, when a column cannot take a value as the
// grid shows it, or naming the column, when a value is given for a column
// the table generates.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
change_statements(const ChangeSet& changes, const db::Quoting& quoting,
                  const std::vector<db::catalog::ColumnInfo>& columns = {});

// Fails when the set updates or deletes rows (even with empty updates) but
// names no key column: when the table's `columns` hold one primary-key
// column of a binary type, whose cells show their values only by their size
// (so a page names no row by it), saying so; otherwise NO_SINGLE_KEY.
[[nodiscard]] std::expected<void, std::string>
check_key_column(const ChangeSet& changes, const std::vector<db::catalog::ColumnInfo>& columns = {});

} // namespace zeradeza_client::tools::edit
