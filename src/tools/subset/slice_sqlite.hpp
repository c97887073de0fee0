// A finished slice as a new SQLite database file: one table per slice table
// with column types, NOT NULL, its primary key and the foreign keys SQLite can
// enforce, filled with the slice's rows in one transaction. A generated
// column of the source is a plain column here, holding the values the
// source computed, so the file keeps the data exactly as it was read. The
// file is written through a broker connection of its own, which is gone
// again when the writer returns.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/connection/broker.hpp"
#include "model/conn_config.hpp"
#include "tools/subset/slice_state.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::subset {

// The column type to declare in a SQLite slice of a SQLite database: a
// plain type ("varchar(255)", "decimal(10, 2)", "int unsigned") stays as it
// is, and so does none (a column without a type keeps each value's class);
// anything else falls back to the family SQLite reads from its name:
// INTEGER, TEXT, REAL or NUMERIC. A slice of another engine declares each
// type as `target_column_type` gives it for SQLite.
std::string sqlite_type_family(std::string_view type);

// The record the slice file is opened under: id "__slice__:{path}", name
// "slice", a writable Dev connection with nothing else set.
model::ConnConfig slice_file_record(const std::filesystem::path& path);

// The columns of one slice table as the file declares them: named as the
// slice's result names them, typed from the ER model (TEXT for a column it
// does not describe). Fails with the first column whose type has no
// faithful form in SQLite.
[[nodiscard]] std::expected<std::vector<db::catalog::ColumnInfo>, std::string>
slice_file_columns(std::string_view table, const TableSlice& slice, const SliceState& state);

// "CREATE TABLE `t` (...)" for one slice table: its columns typed from the
// ER model, its primary key, a UNIQUE clause for each column that a written
// foreign key anchors on through a unique index of the source (SQLite refuses
// a foreign key whose parent column is neither), and a FOREIGN KEY clause for
// each edge to a slice table whose referenced column can anchor one. Fails
// with the first column whose type has no faithful form in SQLite.
[[nodiscard]] std::expected<std::string, std::string> slice_table_sql(std::string_view table, const TableSlice& slice,
                                                                      const SliceState& state);

// Creates `path` and writes the slice into it, tables in the given order.
// "{} already exists." when the path is taken, "Could not create {}: {}"
// when it cannot be created; any later failure is the failed call's or
// statement's text, and leaves neither the file nor the connection behind.
asio::awaitable<std::expected<void, std::string>> write_slice_sqlite(db::Broker& broker, std::filesystem::path path,
                                                                     const std::vector<std::string>& tables,
                                                                     const SliceState& state);

} // namespace zeradeza_client::tools::subset
