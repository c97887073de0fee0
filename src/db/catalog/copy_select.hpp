// What the data tools select when they copy or compare a table's rows. They
// create and compare tables from the catalogue's column list, so the rows
// must bring every column of that list; ClickHouse leaves its MATERIALIZED
// and ALIAS columns out of SELECT *, though their values are there to read.
//
// The list is read before the rows, so the table may change in between
// (another session renames, swaps or adds a column, or builds the table
// again): the rows then come with other columns than the list names, and a
// tool that paired the two would take values for the wrong columns. The
// rows name their own columns; changed_columns tells whether those are the
// ones the list promised.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/er_model.hpp"
#include "model/conn_config.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

// Whether SELECT * on `engine` returns `column`: not a MySQL or MariaDB
// column declared INVISIBLE, nor a ClickHouse column of another default kind
// than DEFAULT (MATERIALIZED, ALIAS, EPHEMERAL).
bool in_select_star(model::Engine engine, const ColumnInfo& column);

// "*" when SELECT * returns every column of `columns`; otherwise every
// column by name, quoted for `engine`, in catalogue order: a MySQL or
// MariaDB table with an INVISIBLE column (SELECT * leaves it out, and with
// it audit fields, hidden keys and row tags) and a ClickHouse table with a
// MATERIALIZED or ALIAS column, so those arrive as values. A column of a
// kind that cannot be selected at all then fails the statement on the
// server rather than going missing. Every tool that reads a table's rows to
// copy, compare or key them selects this list.
std::string copy_select_list(model::Engine engine, const std::vector<ColumnInfo>& columns);

// The names of the columns a read by copy_select_list brings, in order:
// every column of `columns`.
std::vector<std::string> copy_select_names(const std::vector<ColumnInfo>& columns);

// The same for a table of the ER model, whose columns carry their INVISIBLE
// mark: what a slice selects of each table it reads.
std::string copy_select_list(model::Engine engine, const std::vector<ErColumn>& columns);
std::vector<std::string> copy_select_names(const std::vector<ErColumn>& columns);

// Nothing when `read`, the names a read of `table`'s rows came with, are
// `listed`, the names its column list led the reader to expect, in that
// order; otherwise the sentence that tells the user the table changed while
// it was being read, naming both.
[[nodiscard]] std::optional<std::string> changed_columns(std::string_view table, const std::vector<std::string>& listed,
                                                         const std::vector<std::string>& read);

} // namespace zeradeza_client::db::catalog
