// The slice as it grows: the rows gathered so far for each table, the keys
// already asked for, and what the walk over the foreign keys needs of the
// source database's ER model. One state lives for one extraction.
#pragma once

#include "db/catalog/er_model.hpp"
#include "db/catalog/value_classes.hpp"
#include "db/connection/open_conn.hpp"
#include "model/query_rows.hpp"
#include "support/unicode_encoding.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zeradeza_client::tools::subset {

// Most rows one slice may hold, over all its tables.
inline constexpr std::uint64_t MAX_SLICE_ROWS = 100000;
// Most keys in one IN list of a key query.
inline constexpr std::size_t MAX_KEYS_PER_QUERY = 500;

// How a table first entered the slice.
enum class SliceReason { Start, Referenced, Referencing };

// "start", "referenced" or "referencing".
std::string_view reason_text(SliceReason reason);

using db::catalog::KeyValue;

struct RowHash {
    std::size_t operator()(const model::Row& row) const;
};

struct TableSlice {
    // The column names of the first result that brought rows of the table.
    std::vector<std::string> columns;
    // Only ever appended to, so a position names one row for the whole walk.
    std::vector<model::Row> rows;
    // Positions in `columns` of the primary-key columns; empty when the table
    // has none, and then a row is keyed by all of its cells.
    std::vector<std::size_t> key_positions;
    // Row key to the position of the first row with that key.
    std::unordered_map<model::Row, std::size_t, RowHash> row_index;
    // Keyless tables only: the copies of each distinct row admitted so far.
    std::unordered_map<model::Row, std::size_t, RowHash> copies;
    // Per row, the class of each cell where it was read with the rows;
    // empty rows when none was.
    std::vector<std::vector<std::optional<db::ValueClass>>> classes;
    // Rows whose children are to be followed.
    std::unordered_set<std::size_t> expand;
    SliceReason reason = SliceReason::Start;
};

struct SliceState {
    db::OpenConn source;
    std::string database;
    // The encoding the source stores its text in, so that of every text the
    // slice holds (QueryRows::text_encoding), which the slice's SQLite file
    // is made in and its script written for.
    support::UnicodeEncoding text_encoding = support::UnicodeEncoding::Utf8;
    std::map<std::string, db::catalog::ErTable, std::less<>> tables;
    // Only edges whose two tables are both in `tables`, in the model's order.
    std::vector<db::catalog::FkEdge> edges;
    // Per table, the columns whose classes are read with its rows.
    std::map<std::string, db::catalog::ClassedColumns, std::less<>> classed;
    // Keys already asked for, by (table, column).
    std::map<std::pair<std::string, std::string>, std::set<KeyValue>> requested;
    // By table name, iterated in ascending byte order of the name.
    std::map<std::string, TableSlice, std::less<>> slice;
    std::uint64_t total_rows = 0;
};

// The state for one extraction from the source database's ER model, with an
// empty slice.
SliceState make_slice_state(db::OpenConn source, std::string database, db::catalog::ErModel model);

// What a read of `table`'s rows selects: every column of the ER model's
// table, those SELECT * leaves out too (copy_select_list), then the classes
// of those that keep them (see db/catalog/value_classes.hpp).
std::string slice_select(const SliceState& state, std::string_view table);

// The position of the first column of that exact name, or nothing.
std::optional<std::size_t> column_position(const std::vector<std::string>& columns, std::string_view name);

} // namespace zeradeza_client::tools::subset
