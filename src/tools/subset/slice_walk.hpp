// The walk that grows the start rows of a slice into a piece of the database
// that is consistent under its foreign keys: the parents of every row in the
// slice are read and added, and on request the children of the start rows,
// then their children in turn, each with their own parents. Rows are read by
// key with IN lists, kept once per primary key, and the slice is capped at
// MAX_SLICE_ROWS rows.
#pragma once

#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"
#include "tools/subset/slice_state.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::subset {

// Row positions of one table that a batch touched.
struct BatchPositions {
    // Rows appended by this batch (further copies of a keyless row excluded).
    std::vector<std::size_t> added;
    // Rows already present that this batch newly marked for following children.
    std::vector<std::size_t> marked;
};

// Adds one batch of fetched rows of `table` to the slice. Fails when the
// table is not in the model, has a binary or spatial column, comes back with other
// columns than its first result, or when the slice is past its cap after the
// batch. What was added before a failure stays; a failure ends the walk.
// `classes` are the classes read with the rows: a row is the same row as
// another only where its cells are held in the same classes too.
[[nodiscard]] std::expected<BatchPositions, std::string> walk_subset(SliceState& state, std::string_view table,
                                                                     const std::vector<std::string>& columns,
                                                                     std::vector<model::Row> rows, SliceReason reason,
                                                                     bool follow_children,
                                                                     const db::catalog::CellClasses& classes = {});

// The distinct non-NULL values of `column` in the given rows, with the
// classes read with them, in the order first met; empty when the table has
// no such column.
std::vector<KeyValue> distinct_key_values(const TableSlice& slice, std::string_view column,
                                          std::span<const std::size_t> positions);

// "SELECT {select} FROM {table} WHERE {column} IN (...)" over `keys` sorted
// in ascending byte order, at most MAX_KEYS_PER_QUERY keys per statement,
// every key as `column`'s writer compares it: in the class it was read in
// where that is known, else in each class the column may hold it in
// (ColumnWriter::equal_literals). The keys were read from the database that
// `quoting` reads, so a text of them that is not UTF-8 is one of the kind its
// encoding holds. Fails when the column cannot be compared with a key.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
key_queries(const db::Quoting& quoting, std::string_view database, std::string_view table,
            const db::ColumnWriter& column, std::vector<KeyValue> keys, std::string_view select = "*");

// Reads the rows of `table` whose `column` holds one of `keys` that was not
// asked for with that pair before, in sorted IN lists of at most
// MAX_KEYS_PER_QUERY keys, and adds them with walk_subset. With
// `follow_children`, rows already present that hold one of the keys asked for
// earlier are marked too. The answer lists the rows added or newly marked.
// A key query that reaches its read limit fails with the cap message rather
// than leave the slice short of rows.
asio::awaitable<std::expected<std::vector<std::size_t>, std::string>>
fetch_rows_by_keys(SliceState& state, std::string table, std::string column, std::vector<KeyValue> keys,
                   SliceReason reason, bool follow_children);

// Adds the start rows of `table` (read with slice_select, so with the
// classes that go with them) and follows the foreign keys until nothing new
// is reached; the first failure ends the walk with its text.
asio::awaitable<std::expected<void, std::string>> walk_slice(SliceState& state, std::string table,
                                                             model::QueryRows start, bool include_children);

// "The slice grew past 100000 rows and was stopped. ..."
std::string slice_cap_message();

} // namespace zeradeza_client::tools::subset
