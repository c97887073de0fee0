#include "db/sqltext/insert_sql.hpp"

#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zeradeza_client::db {

namespace {

struct Layout {
    std::string_view opening;
    std::string_view separator;
};

Layout layout_of(TupleLayout layout) {
    if (layout == TupleLayout::OnePerLine) return {") VALUES\n  ", ",\n  "};
    return {") VALUES ", ", "};
}

// "INSERT INTO " target " (" columns opening: every statement's words.
std::size_t statement_words(std::string_view target, std::string_view columns, const Layout& layout) {
    return std::string_view("INSERT INTO ").size() + target.size() + std::string_view(" (").size() + columns.size() +
           layout.opening.size();
}

} // namespace

std::string column_list(std::span<const std::string> names) {
    std::string list;
    for (const auto& name : names) {
        if (!list.empty()) list += ", ";
        list += quote_ident(name);
    }
    return list;
}

InsertBound InsertBound::for_session(std::size_t rows, const StatementLimit& limit) {
    InsertBound bound{.rows = rows};
    // A session that sets no limit leaves the rows alone to bound a statement.
    if (limit.bytes == std::numeric_limits<std::uint64_t>::max()) return bound;
    if (limit.bytes <= STATEMENT_PACKET_ROOM) {
        bound.bytes = 0;
    } else {
        bound.bytes = static_cast<std::size_t>(
            std::min<std::uint64_t>(limit.bytes - STATEMENT_PACKET_ROOM, std::numeric_limits<std::size_t>::max()));
    }
    return bound;
}

std::vector<std::string> batch_insert_statements(std::span<const std::string> tuples, const InsertBound& bound,
                                                 std::string_view target, std::string_view columns,
                                                 TupleLayout layout) {
    const auto parts = layout_of(layout);
    const auto words = statement_words(target, columns, parts);
    const auto most_rows = std::max<std::size_t>(bound.rows, 1);
    std::vector<std::string> statements;
    std::size_t start = 0;
    while (start < tuples.size()) {
        // The first tuple always goes in, so every tuple lands somewhere.
        std::size_t size = words + tuples[start].size();
        std::size_t end = start + 1;
        while (end < tuples.size() && end - start < most_rows) {
            const auto grown = size + parts.separator.size() + tuples[end].size();
            if (grown > bound.bytes) break;
            size = grown;
            ++end;
        }
        std::string sql;
        sql.reserve(size);
        sql += "INSERT INTO ";
        sql += target;
        sql += " (";
        sql += columns;
        sql += parts.opening;
        for (std::size_t i = start; i < end; ++i) {
            if (i != start) sql += parts.separator;
            sql += tuples[i];
        }
        statements.push_back(std::move(sql));
        start = end;
    }
    return statements;
}

std::optional<OversizedTuple> first_oversized(std::span<const std::string> tuples, const InsertBound& bound,
                                              std::string_view target, std::string_view columns, TupleLayout layout) {
    const auto words = statement_words(target, columns, layout_of(layout));
    for (std::size_t i = 0; i < tuples.size(); ++i)
        if (words + tuples[i].size() > bound.bytes)
            return OversizedTuple{.position = i, .statement_bytes = words + tuples[i].size()};
    return std::nullopt;
}

std::string oversized_row_text(std::string_view table, std::string_view row, std::size_t size,
                               const StatementLimit& limit) {
    if (limit.setting.empty())
        return fmt::format(
            "In `{}`, {} makes a statement of {} bytes, too large for the target, which takes at most {} "
            "bytes in one statement; nothing of `{}` was written.",
            table, row, size, limit.bytes, table);
    return fmt::format("In `{}`, {} makes a statement of {} bytes, too large for the target server, which takes at "
                       "most {} bytes in one statement (its {}); nothing of `{}` was written. Raise {} on the server "
                       "to carry this row.",
                       table, row, size, limit.bytes, limit.setting, table, limit.setting);
}

std::string row_with_key(std::string_view column, std::string_view value) {
    const std::string names[] = {std::string(column)};
    const model::Cell cells[] = {std::string(value)};
    const std::size_t key[] = {0};
    return row_by_key(names, cells, key).value_or(std::string());
}

std::expected<std::vector<std::string>, std::string>
sized_insert_statements(std::span<const std::string> tuples, const InsertBound& bound, const StatementLimit& limit,
                        std::string_view table, const std::function<std::string(std::size_t)>& row_of,
                        std::string_view target, std::string_view columns, TupleLayout layout) {
    if (const auto oversized = first_oversized(tuples, bound, target, columns, layout))
        return std::unexpected(
            oversized_row_text(table, row_of(oversized->position), oversized->statement_bytes, limit));
    return batch_insert_statements(tuples, bound, target, columns, layout);
}

} // namespace zeradeza_client::db
