// Columns whose values the server writes on its own, as the catalogue marks
// them: a tool that writes rows must never assign a generated column, and
// must assign a column the server stamps on UPDATE whenever it means the
// row to hold a given value, or the server puts the time of the write there.
// Also the columns that SELECT * leaves out, which a read of a table's rows
// never brings, and the ROW START and ROW END columns of a MariaDB table
// WITH SYSTEM VERSIONING, which the catalogue marks as it marks a generated
// column but which have no expression.
#pragma once

#include "db/catalog/column_info.hpp"
#include "model/conn_config.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

// The `extra` the SQLite catalogue gives a generated column, in the words
// MariaDB uses for its own.
inline constexpr std::string_view SQLITE_VIRTUAL_GENERATED = "VIRTUAL GENERATED";
inline constexpr std::string_view SQLITE_STORED_GENERATED = "STORED GENERATED";

// The `extra` of a SQLite column whose pragma_table_xinfo `hidden` value
// is the given text: 2 a VIRTUAL generated column, 3 a STORED one, and
// nothing for any other (1 is a virtual table's hidden column, which no
// reader asks for).
std::string sqlite_generated_extra(std::string_view hidden);

// A generated column (VIRTUAL, STORED or PERSISTENT) of a MySQL, MariaDB or
// SQLite table, which the server refuses any value for. ClickHouse tables
// take no UPDATE. A system-versioning column counts too (the server refuses
// its values alike), though it has no expression: is_system_time tells it.
bool is_generated(model::Engine engine, const ColumnInfo& column);

// A generated column whose values are stored with the row (STORED, or
// MariaDB's PERSISTENT) rather than computed as they are read.
bool is_stored_generated(model::Engine engine, const ColumnInfo& column);

// By position in `names`: the column of that name among `columns` (the
// table a row write goes to, on `engine`) is generated, so no INSERT or
// UPDATE may name it. A name not among them is not.
std::vector<bool> generated_by_name(model::Engine engine, std::span<const std::string> names,
                                    const std::vector<ColumnInfo>& columns);

// The ROW START or ROW END column of a MariaDB system-versioned table,
// which the server stamps with the time each row version began or ended.
// It is no generated column whose expression is missing: a message names
// it by system_time_label, and a table that has it is WITH SYSTEM
// VERSIONING, its PERIOD FOR SYSTEM_TIME over the two.
bool is_system_time(const ColumnInfo& column);

// A generated column declared by an expression, which the table's CREATE
// statement holds: is_generated, but no system-versioning column.
bool has_generation_expression(model::Engine engine, const ColumnInfo& column);

// "GENERATED ALWAYS AS ROW START" or "GENERATED ALWAYS AS ROW END", as
// MariaDB declares the column after its type; empty for any other column.
std::string system_time_clause(const ColumnInfo& column);

// A server on which a table can be declared WITH SYSTEM VERSIONING:
// MariaDB's. Elsewhere such a column is an ordinary one holding its values.
bool declares_system_versioning(model::Engine engine);

// How a message names a system-versioning column: "system-versioning
// column `rs` (GENERATED ALWAYS AS ROW START)".
std::string system_time_label(const ColumnInfo& column);

// A MySQL or MariaDB column declared INVISIBLE, which SELECT * leaves out.
bool is_invisible(model::Engine engine, std::string_view extra);

// A MySQL or MariaDB column declared AUTO_INCREMENT: the server numbers
// each row an INSERT leaves it out of.
bool is_auto_increment(model::Engine engine, const ColumnInfo& column);

// A MariaDB column declared WITHOUT SYSTEM VERSIONING in a system-versioned
// table: a change to it alone makes no new row version.
bool excluded_from_versioning(model::Engine engine, const ColumnInfo& column);

// A MySQL or MariaDB column declared ON UPDATE CURRENT_TIMESTAMP: an UPDATE
// that changes the row and leaves it unassigned sets it to the current time.
bool is_stamped_on_update(model::Engine engine, const ColumnInfo& column);

} // namespace zeradeza_client::db::catalog
