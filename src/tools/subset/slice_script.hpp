// A finished slice as a SQL script of INSERT statements, parents first, for a
// database that already has the source's schema. The statement builder also
// fills the tables of the slice's SQLite file.
#pragma once

#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "tools/subset/slice_state.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::subset {

// Rows per INSERT statement of a slice.
inline constexpr std::size_t SLICE_INSERT_ROWS = 200;

// "INSERT INTO `t` (`a`, `b`) VALUES\n  (...),\n  (...)" per block of
// SLICE_INSERT_ROWS of the given rows, in that order, every cell written by
// the writer of its position (a string literal for `quoting` past the
// writers) or NULL; no closing ";". No rows give no statements. Fails when a
// column cannot take a cell, naming the row by its key (by its place among
// the slice's rows of the table when it has none).
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
slice_insert_statements(const db::Quoting& quoting, std::string_view table, const TableSlice& slice,
                        std::span<const std::size_t> rows, std::span<const db::ColumnWriter> writers = {});

// The whole script: three header lines naming the database, the start table
// and the filter as typed, the engine's statement that switches foreign-key
// checks off, each table's rows under a comment line, and the statement that
// switches the checks on again. Names inside comment lines cannot break out
// of them. Each value is written for its column of the source's schema.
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
