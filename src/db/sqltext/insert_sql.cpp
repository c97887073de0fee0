/*
 * Builds multi-row INSERT text from tuples already written as SQL, cutting it into statements by
 * row count and by bytes. One size formula serves both the building of statements and the check
 * that can be made before it, so the two agree on what fits. The building itself refuses no tuple;
 * the sized variant checks the tuples first and answers with an error text instead of statements
 * when one is too large.
 */
#include "db/sqltext/insert_sql.hpp"

#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zeradeza_client::db {

namespace {

// Both views point at string literals, so a separator copied from here stays valid after the
// Layout is gone.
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
    // Each term mirrors one append in the InsertStatements constructor, so the opening words must
    // change in both places. A target and a column list of 3 bytes each, laid out inline, give 12
    // + 3 + 2 + 3 + 9 = 29 bytes.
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
    // Subtracting here would wrap the unsigned value round to a huge bound. With 0 bytes every
    // tuple counts as oversized, since the opening words alone are longer.
    if (limit.bytes <= STATEMENT_PACKET_ROOM) {
        bound.bytes = 0;
    } else {
        // The minimum is taken in 64 bits before the cast, so a narrower size_t caps the bound
        // instead of losing its high bits. A limit of 16777216 leaves 16776192.
        bound.bytes = static_cast<std::size_t>(
            std::min<std::uint64_t>(limit.bytes - STATEMENT_PACKET_ROOM, std::numeric_limits<std::size_t>::max()));
    }
    return bound;
}

InsertStatements::InsertStatements(const InsertBound& bound, std::string_view target, std::string_view columns,
                                   TupleLayout layout)
    : m_bound(bound) {
    const auto parts = layout_of(layout);
    m_words.reserve(statement_words(target, columns, parts));
    m_words += "INSERT INTO ";
    m_words += target;
    m_words += " (";
    m_words += columns;
    m_words += parts.opening;
    m_separator = parts.separator;
    m_bound.rows = std::max<std::size_t>(m_bound.rows, 1);
}

// With 29 bytes of opening words, the inline layout and a bound of 40, a first tuple (1) makes 32
// bytes, a second (2) joins with its separator at 37, and a third (3) would reach 42, so it opens
// a new statement of 32.
std::optional<std::size_t> InsertStatements::add(std::string_view tuple) {
    const auto alone = m_words.size() + tuple.size();
    // The first tuple always goes in, so every tuple lands somewhere.
    if (m_rows > 0 && m_rows < m_bound.rows &&
        m_statements.back().size() + m_separator.size() + tuple.size() <= m_bound.bytes) {
        m_statements.back() += m_separator;
        m_statements.back() += tuple;
        ++m_rows;
        return std::nullopt;
    }
    std::string sql;
    // A statement is about as long as the one before it, one alone past the
    // byte bound aside.
    const auto before = m_statements.empty() ? std::size_t{0} : m_statements.back().size();
    // The earlier size is capped at the bound so that one oversized statement does not inflate the
    // next reservation.
    sql.reserve(std::max(alone, std::min(before, m_bound.bytes)));
    sql += m_words;
    sql += tuple;
    m_statements.push_back(std::move(sql));
    m_rows = 1;
    if (alone > m_bound.bytes) return alone;
    return std::nullopt;
}

std::vector<std::string> batch_insert_statements(std::span<const std::string> tuples, const InsertBound& bound,
                                                 std::string_view target, std::string_view columns,
                                                 TupleLayout layout) {
    InsertStatements statements(bound, target, columns, layout);
    for (const auto& tuple : tuples)
        statements.add(tuple);
    return statements.take();
}

// A statement of exactly the bound passes, as it does in add().
std::optional<OversizedTuple> first_oversized(std::span<const std::string> tuples, const InsertBound& bound,
                                              std::string_view target, std::string_view columns, TupleLayout layout) {
    const auto words = statement_words(target, columns, layout_of(layout));
    for (std::size_t i = 0; i < tuples.size(); ++i)
        if (words + tuples[i].size() > bound.bytes)
            return OversizedTuple{.position = i, .statement_bytes = words + tuples[i].size()};
    return std::nullopt;
}

std::string oversized_row_text(std::string_view table, std::string_view row, std::size_t size,
                               const StatementLimit& limit, EarlierRows earlier) {
    // The text brings its own semicolon so that it fits before the full stop of either message; it
    // is empty when earlier rows were kept.
    const auto outcome =
        earlier == EarlierRows::Undone ? fmt::format("; nothing of `{}` was written", table) : std::string();
    if (limit.setting.empty())
        return fmt::format(
            "In `{}`, {} makes a statement of {} bytes, too large for the target, which takes at most {} "
            "bytes in one statement{}.",
            table, row, size, limit.bytes, outcome);
    return fmt::format("In `{}`, {} makes a statement of {} bytes, too large for the target server, which takes at "
                       "most {} bytes in one statement (its {}){}. Raise {} on the server to carry this row.",
                       table, row, size, limit.bytes, limit.setting, outcome, limit.setting);
}

// Makes a row of one cell whose key is position 0, and answers an empty string when row_by_key
// gives no text.
std::string row_with_key(std::string_view column, std::string_view value) {
    const std::string names[] = {std::string(column)};
    const model::Cell cells[] = {std::string(value)};
    const std::size_t key[] = {0};
    return row_by_key(names, cells, key).value_or(std::string());
}

std::expected<std::vector<std::string>, std::string>
sized_insert_statements(std::span<const std::string> tuples, const InsertBound& bound, const StatementLimit& limit,
                        std::string_view table, const std::function<std::string(std::size_t)>& row_of,
                        std::string_view target, std::string_view columns, TupleLayout layout, EarlierRows earlier) {
    // The check runs before any statement is built, with the same target, columns and layout, so
    // the sizes it compares are those of the statements built below. row_of is called only for the
    // refused tuple.
    if (const auto oversized = first_oversized(tuples, bound, target, columns, layout))
        return std::unexpected(
            oversized_row_text(table, row_of(oversized->position), oversized->statement_bytes, limit, earlier));
    return batch_insert_statements(tuples, bound, target, columns, layout);
}

} // namespace zeradeza_client::db
