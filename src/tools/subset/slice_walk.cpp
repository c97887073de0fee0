#include "tools/subset/slice_walk.hpp"

#include "db/catalog/copy_select.hpp"
#include "db/connection/broker.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

namespace zeradeza_client::tools::subset {

namespace {

// A table that enters the slice with its first batch.
[[nodiscard]] std::expected<TableSlice, std::string> new_table_slice(const SliceState& state, std::string_view table,
                                                                     const std::vector<std::string>& columns,
                                                                     SliceReason reason) {
    const auto er = state.tables.find(table);
    if (er == state.tables.end()) return std::unexpected(fmt::format("`{}` is not a table in this database.", table));
    for (const auto& column : er->second.columns) {
        if (const auto kind = db::textless_kind(state.source.config.engine, column.data_type))
            return std::unexpected(fmt::format("`{}` has a {} column (`{}` {}), which a slice read as text "
                                               "cannot carry without corrupting it.",
                                               table, *kind, column.name, column.data_type));
    }
    // The refusals above, the key and the types the file gives each column
    // follow the ER model, read before the rows: rows of a table changed
    // since would be keyed, typed and followed by other columns.
    if (auto changed = db::catalog::changed_columns(table, db::catalog::copy_select_names(er->second.columns), columns))
        return std::unexpected(*changed + " No slice was written; extract it again.");
    TableSlice slice;
    slice.columns = columns;
    for (const auto& column : er->second.columns) {
        if (!column.pk) continue;
        if (auto position = column_position(columns, column.name)) slice.key_positions.push_back(*position);
    }
    slice.reason = reason;
    return slice;
}

// A cell as one value: one byte for the class it is held in where that is
// part of it (another byte where none is known), then its bytes; so no
// text, however it begins, is the value of a blob.
model::Cell value_of(const model::Cell& cell, const std::vector<std::optional<db::ValueClass>>& classes,
                     std::size_t position) {
    if (!cell) return cell;
    const bool known = position < classes.size() && classes[position];
    std::string value(1, known ? static_cast<char>('1' + static_cast<int>(*classes[position])) : '0');
    value += *cell;
    return value;
}

// A row as the values that tell it apart: its key, or every cell.
model::Row row_key(const TableSlice& slice, const model::Row& row,
                   const std::vector<std::optional<db::ValueClass>>& classes) {
    model::Row key;
    if (slice.key_positions.empty()) {
        key.reserve(row.size());
        for (std::size_t position = 0; position < row.size(); ++position)
            key.push_back(value_of(row[position], classes, position));
        return key;
    }
    key.reserve(slice.key_positions.size());
    for (auto position : slice.key_positions)
        key.push_back(value_of(row[position], classes, position));
    return key;
}

std::optional<db::ValueClass> class_at(const TableSlice& slice, std::size_t row, std::size_t column) {
    if (row >= slice.classes.size() || column >= slice.classes[row].size()) return std::nullopt;
    return slice.classes[row][column];
}

// The classes read with rows of `table`, taken off them.
db::catalog::CellClasses take_classes(const SliceState& state, std::string_view table, model::QueryRows& rows) {
    const auto found = state.classed.find(table);
    if (found == state.classed.end()) return {};
    return db::catalog::take_classes(rows, found->second);
}

using WorkList = std::vector<std::pair<std::string, std::vector<std::size_t>>>;

// Parents are read along the edges that leave a table, children along the
// edges that arrive at it. Rows reached as children have their own children
// followed in turn; rows reached as parents do not.
enum class Direction { ToParents, ToChildren };

// Reads the rows that `positions` of `table` reach in one direction and
// pushes each non-empty batch on the parents list, and children also on the
// children list.
asio::awaitable<std::expected<void, std::string>> read_related(SliceState& state, std::string table,
                                                               std::vector<std::size_t> positions, Direction direction,
                                                               WorkList& parents, WorkList& children) {
    const bool to_children = direction == Direction::ToChildren;
    for (const auto& edge : state.edges) {
        if ((to_children ? edge.ref_table : edge.table) != table) continue;
        auto keys = distinct_key_values(state.slice.at(table), to_children ? edge.ref_column : edge.column, positions);
        if (keys.empty()) continue;
        const auto& other = to_children ? edge.table : edge.ref_table;
        ZC_CO_TRY(fetched,
                  fetch_rows_by_keys(state, other, to_children ? edge.column : edge.ref_column, std::move(keys),
                                     to_children ? SliceReason::Referencing : SliceReason::Referenced, to_children));
        if (fetched->empty()) continue;
        if (to_children) children.emplace_back(other, *fetched);
        parents.emplace_back(other, std::move(*fetched));
    }
    co_return std::expected<void, std::string>{};
}

} // namespace

std::string slice_cap_message() {
    return fmt::format("The slice grew past {} rows and was stopped. Narrow the filter, lower the number of starting "
                       "rows, or leave out the rows that reference them.",
                       MAX_SLICE_ROWS);
}

std::expected<BatchPositions, std::string> walk_subset(SliceState& state, std::string_view table,
                                                       const std::vector<std::string>& columns,
                                                       std::vector<model::Row> rows, SliceReason reason,
                                                       bool follow_children, const db::catalog::CellClasses& classes) {
    auto found = state.slice.find(table);
    if (found == state.slice.end()) {
        auto created = new_table_slice(state, table, columns, reason);
        if (!created) return std::unexpected(std::move(created.error()));
        found = state.slice.emplace(std::string(table), std::move(*created)).first;
    }
    auto& slice = found->second;
    if (slice.columns != columns)
        return std::unexpected(fmt::format("`{}` changed shape while it was being read.", table));

    BatchPositions out;
    const bool keyless = slice.key_positions.empty();
    // Keyless tables: how often each distinct row has come in this batch.
    std::unordered_map<model::Row, std::size_t, RowHash> in_batch;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto& row = rows[r];
        auto row_classes = classes.row(r, row.size());
        if (std::none_of(row_classes.begin(), row_classes.end(), [](const auto& c) { return c.has_value(); }))
            row_classes.clear();
        if (keyless) {
            auto whole = row_key(slice, row, row_classes);
            const auto seen = ++in_batch[whole];
            auto copies = slice.copies.find(whole);
            if (copies == slice.copies.end()) {
                slice.copies.emplace(whole, 1);
            } else if (copies->second < seen) {
                // A further identical row: kept, but never listed or followed,
                // since its twin already stands for it.
                copies->second = seen;
                slice.rows.push_back(std::move(row));
                slice.classes.push_back(std::move(row_classes));
                ++state.total_rows;
                continue;
            }
        }
        auto key = row_key(slice, row, row_classes);
        if (const auto present = slice.row_index.find(key); present != slice.row_index.end()) {
            if (follow_children && slice.expand.insert(present->second).second) out.marked.push_back(present->second);
            continue;
        }
        const auto position = slice.rows.size();
        slice.row_index.emplace(std::move(key), position);
        slice.rows.push_back(std::move(row));
        slice.classes.push_back(std::move(row_classes));
        if (follow_children) slice.expand.insert(position);
        out.added.push_back(position);
        ++state.total_rows;
    }
    if (state.total_rows > MAX_SLICE_ROWS) return std::unexpected(slice_cap_message());
    return out;
}

std::expected<std::vector<std::string>, std::string> key_queries(const db::Quoting& quoting, std::string_view database,
                                                                 std::string_view table, const db::ColumnWriter& column,
                                                                 std::vector<KeyValue> keys, std::string_view select) {
    const model::Engine engine = quoting.engine();
    std::sort(keys.begin(), keys.end());
    const auto target = db::qualified_name(engine, database, table);
    const auto quoted_column = db::quote_ident(column.name());
    std::vector<std::string> queries;
    for (std::size_t start = 0; start < keys.size(); start += MAX_KEYS_PER_QUERY) {
        const auto end = std::min(keys.size(), start + MAX_KEYS_PER_QUERY);
        std::string literals;
        for (std::size_t i = start; i < end; ++i) {
            if (i != start) literals += ", ";
            const auto& key = keys[i];
            std::expected<std::vector<std::string>, std::string> equal;
            if (key.held_as) {
                auto literal = column.literal(key.text, db::ValueUse::Compare, key.held_as, quoting.text_encoding());
                if (!literal) return std::unexpected(std::move(literal.error()));
                equal = std::vector<std::string>{std::move(*literal)};
            } else {
                equal = column.equal_literals(key.text, quoting.text_encoding());
            }
            if (!equal) return std::unexpected(std::move(equal.error()));
            for (std::size_t k = 0; k < equal->size(); ++k)
                literals += (k == 0 ? "" : ", ") + (*equal)[k];
        }
        queries.push_back(fmt::format("SELECT {} FROM {} WHERE {} IN ({})", select, target, quoted_column, literals));
    }
    return queries;
}

std::vector<KeyValue> distinct_key_values(const TableSlice& slice, std::string_view column,
                                          std::span<const std::size_t> positions) {
    std::vector<KeyValue> keys;
    const auto at = column_position(slice.columns, column);
    if (!at) return keys;
    std::set<KeyValue> taken;
    for (auto position : positions) {
        const auto& cell = slice.rows[position][*at];
        if (!cell) continue;
        KeyValue key(*cell, class_at(slice, position, *at));
        if (!taken.insert(key).second) continue;
        keys.push_back(std::move(key));
    }
    return keys;
}

asio::awaitable<std::expected<std::vector<std::size_t>, std::string>>
fetch_rows_by_keys(SliceState& state, std::string table, std::string column, std::vector<KeyValue> keys,
                   SliceReason reason, bool follow_children) {
    std::vector<std::size_t> out;
    auto& asked = state.requested[{table, column}];
    std::vector<KeyValue> fresh;
    std::set<KeyValue> old;
    for (auto& key : keys) {
        if (asked.insert(key).second)
            fresh.push_back(std::move(key));
        else
            old.insert(std::move(key));
    }

    // Rows reached before through another parent may now be children of the
    // start rows too; their own children are then to be followed.
    if (follow_children && !old.empty()) {
        if (auto found = state.slice.find(table); found != state.slice.end()) {
            auto& slice = found->second;
            if (auto at = column_position(slice.columns, column)) {
                for (std::size_t position = 0; position < slice.rows.size(); ++position) {
                    const auto& cell = slice.rows[position][*at];
                    if (!cell) continue;
                    // A key read without its class names a number or a text
                    // in either class, never a blob.
                    const auto held = class_at(slice, position, *at);
                    const bool unclassed = held && held != db::ValueClass::Blob && old.contains(KeyValue(*cell));
                    if ((old.contains(KeyValue(*cell, held)) || unclassed) && slice.expand.insert(position).second)
                        out.push_back(position);
                }
            }
        }
    }

    const auto quoting = state.source.quoting().with_text_encoding(state.text_encoding);
    const auto model = state.tables.find(table);
    const auto writer = model == state.tables.end() ? db::ColumnWriter::unknown(quoting, column)
                                                    : db::column_writer(quoting, column, model->second.columns);
    auto queries = key_queries(quoting, state.database, table, writer, std::move(fresh), slice_select(state, table));
    if (!queries) co_return std::unexpected(std::move(queries.error()));
    for (auto& sql : *queries) {
        const auto room = state.total_rows >= MAX_SLICE_ROWS ? 0 : MAX_SLICE_ROWS - state.total_rows;
        ZC_CO_TRY(read, db::Broker::query_capped(state.source, std::move(sql), room, db::CellForm::Stored));
        // The read stops one row past the room left, and that row proves the
        // slice would not fit; admitting the rows read would leave it short.
        if (read->rows.size() > room) co_return std::unexpected(slice_cap_message());
        if (read->rows.empty()) continue;
        const auto classes = take_classes(state, table, *read);
        auto added = walk_subset(state, table, read->columns, std::move(read->rows), reason, follow_children, classes);
        if (!added) co_return std::unexpected(std::move(added.error()));
        out.insert(out.end(), added->added.begin(), added->added.end());
        out.insert(out.end(), added->marked.begin(), added->marked.end());
    }
    co_return out;
}

asio::awaitable<std::expected<void, std::string>> walk_slice(SliceState& state, std::string table,
                                                             model::QueryRows start, bool include_children) {
    const auto classes = take_classes(state, table, start);
    auto first =
        walk_subset(state, table, start.columns, std::move(start.rows), SliceReason::Start, include_children, classes);
    if (!first) co_return std::unexpected(std::move(first.error()));
    WorkList parents;
    WorkList children;
    parents.emplace_back(table, first->added);
    if (include_children) children.emplace_back(table, std::move(first->added));

    // Both lists are stacks; parents are always drained first, so every row
    // reached as a child has its own parents read before the next children.
    while (!parents.empty() || !children.empty()) {
        const bool up = !parents.empty();
        auto& list = up ? parents : children;
        auto [from, positions] = std::move(list.back());
        list.pop_back();
        auto following = read_related(state, std::move(from), std::move(positions),
                                      up ? Direction::ToParents : Direction::ToChildren, parents, children);
        auto followed = co_await std::move(following);
        if (!followed) co_return followed;
    }
    co_return std::expected<void, std::string>{};
}

} // namespace zeradeza_client::tools::subset
