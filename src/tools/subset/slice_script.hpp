// A finished slice as a SQL script of INSERT statements, parents first, for a
// database that already has the source's schema. The statement builder also
// fills the tables of the slice's SQLite file.
#pragma once

#include "db/catalog/er_model.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "tools/subset/slice_state.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::subset {

// Rows per INSERT statement of a slice.
inline constexpr std::size_t SLICE_INSERT_ROWS = 200;

// How a slice's INSERT statements are sized: SLICE_INSERT_ROWS rows, and
// `bound` bytes. With a `limit` (the session that runs them), a row whose
// statement alone passes the bound is refused; without one (a file loaded
// elsewhere), it gets a statement of its own.
struct SliceSizing {
    db::InsertBound bound{.rows = SLICE_INSERT_ROWS, .bytes = db::FILE_STATEMENT_BYTES};
    std::optional<db::StatementLimit> limit;
};

// The columns a slice table's INSERT statements name, in order: each by
// its position in the table's `columns`, with the writer of its values at
// the same index (a string literal past the writers).
struct SliceColumns {
    std::vector<std::size_t> positions;
    std::vector<db::ColumnWriter> writers;
};

// Every column of `slice`, in its order, each with the writer of its
// position in `writers`.
SliceColumns every_column(const TableSlice& slice, std::vector<db::ColumnWriter> writers = {});

// The columns a script names for a database that has the source's schema,
// whose columns `described` (the ER model's, none when it has not the
// table) are: every one of `slice` but those it marks generated, whose
// values that database computes itself and refuses from an INSERT; each
// written for its column there.
SliceColumns script_columns(const db::Quoting& quoting, const TableSlice& slice,
                            const std::vector<db::catalog::ErColumn>& described);

// "INSERT INTO `t` (`a`, `b`) VALUES\n  (...),\n  (...)" per block of the
// given rows, in that order, within `sizing`, naming `columns` and writing
// each of their cells by its writer, or NULL; no closing ";". The rows' texts
// came from a source of `read_from` (SliceState::text_encoding). No rows give
// no statements. Fails when a column cannot take a cell, naming the row by
// its key (by its place among the slice's rows of the table when it has
// none), or a row is refused by `sizing`.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
slice_insert_statements(const db::Quoting& quoting, std::string_view table, const TableSlice& slice,
                        std::span<const std::size_t> rows, const SliceColumns& columns, const SliceSizing& sizing = {},
                        support::UnicodeEncoding read_from = support::UnicodeEncoding::Utf8);

// The whole script: three header lines naming the database, the start table
// and the filter as typed, the engine's statement that switches foreign-key
// checks off, each table's rows under a comment line, and the statement that
// switches the checks on again. Names inside comment lines cannot break out
// of them. Each value is written for its column of the source's schema;
// generated columns are left to it (script_columns).
[[nodiscard]] std::expected<std::string, std::string>
slice_script_text(model::Engine engine, std::string_view database, std::string_view start_table,
                  std::string_view filter, const std::vector<std::string>& tables, const SliceState& state);

// Writes slice_script_text into the new file `path`: "{} already exists."
// when the path is taken, "Could not create {}: {}" or "Could not write {}:
// {}" otherwise; a partly written file is removed. A value its column cannot
// take fails before the file is created.
[[nodiscard]] std::expected<void, std::string> write_slice_sql(const std::filesystem::path& path, model::Engine engine,
                                                               std::string_view database, std::string_view start_table,
                                                               std::string_view filter,
                                                               const std::vector<std::string>& tables,
                                                               const SliceState& state);

} // namespace zeradeza_client::tools::subset
