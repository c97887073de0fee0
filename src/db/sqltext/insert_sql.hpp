// The multi-row INSERT statements the data tools send or write, from tuples
// their columns' writers wrote (db::ColumnWriter), sized by rows and by
// bytes: a statement ends at its row count or before the tuple that would
// take its text past the byte bound of the session (or file) that reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeradeza_client::db {

// The names quoted with `quote_ident` and joined by ", ".
std::string column_list(std::span<const std::string> names);

// How the tuples of one statement are laid out: on one line, or each on a
// line of its own for scripts a person reads.
enum class TupleLayout { Inline, OnePerLine };

// The longest statement a session takes, in bytes of its text, and the
// server setting that sets it ("max_allowed_packet"), which a user can
// raise; no setting where the engine fixes the bound (SQLite's SQL length).
struct StatementLimit {
    std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
    std::string_view setting;

    bool operator==(const StatementLimit&) const = default;
};

// What the MySQL protocol spends of a statement's packet besides its text
// (the command byte), with room to spare.
inline constexpr std::size_t STATEMENT_PACKET_ROOM = 1024;

// Statements of a file meant to be loaded elsewhere stay near this size, as
// mariadb-dump keeps them under its net_buffer_length, so the file loads on a
// server at its default settings.
inline constexpr std::size_t FILE_STATEMENT_BYTES = 1024 * 1024;

// The most one statement may hold: `rows` tuples (positive), and `bytes` of
// text, the statement's own words included.
struct InsertBound {
    std::size_t rows = 1;
    std::size_t bytes = std::numeric_limits<std::size_t>::max();

    // The bound for a session whose limit is `limit`, leaving the packet's room.
    static InsertBound for_session(std::size_t rows, const StatementLimit& limit);
};

// "INSERT INTO {target} ({columns}) VALUES t1, t2, ..." per consecutive run
// of tuples within `bound`; no tuples give no statements. One per line reads
// "VALUES\n  t1,\n  t2". A tuple too long for the byte bound even alone gets
// a statement of its own: where that bound is a hard limit, the caller has
// refused it first (first_oversized).
std::vector<std::string> batch_insert_statements(std::span<const std::string> tuples, const InsertBound& bound,
                                                 std::string_view target, std::string_view columns,
                                                 TupleLayout layout = TupleLayout::Inline);

// The statements of batch_insert_statements made one tuple at a time, for a
// tool that writes its rows one by one: each row's text is then held once,
// in its statement, and not first as a tuple of its own.
class InsertStatements {
public:
    InsertStatements(const InsertBound& bound, std::string_view target, std::string_view columns,
                     TupleLayout layout = TupleLayout::Inline);

    // Adds the next tuple to the last statement, or to a new one when the
    // last holds its most rows or the tuple would take it past the byte
    // bound. A tuple that passes the byte bound even alone goes alone, and
    // the answer is the size of its statement, for the caller to refuse
    // where that bound is a hard limit.
    std::optional<std::size_t> add(std::string_view tuple);

    // The statements made so far; none are left.
    std::vector<std::string> take() { return std::exchange(m_statements, {}); }

private:
    InsertBound m_bound;
    // "INSERT INTO {target} ({columns}) VALUES ", which opens every statement.
    std::string m_words;
    std::string_view m_separator;
    std::vector<std::string> m_statements;
    // The tuples in the last statement.
    std::size_t m_rows = 0;
};

// The first tuple whose statement alone would pass the byte bound, with the
// size of that statement.
struct OversizedTuple {
    std::size_t position = 0;
    std::size_t statement_bytes = 0;
};
std::optional<OversizedTuple> first_oversized(std::span<const std::string> tuples, const InsertBound& bound,
                                              std::string_view target, std::string_view columns,
                                              TupleLayout layout = TupleLayout::Inline);

// What became of the rows written before a refusal: undone by the rollback
// that follows it (or none were written), or kept by a table whose engine
// cannot roll back, which the refusal must not deny.
enum class EarlierRows : std::uint8_t { Undone, Kept };

// The refusal of one row too large for the session: "In `{table}`, {row}
// makes a statement of {size} bytes, too large for …", naming the session's
// limit and the setting that raises it, and, unless `earlier` rows are
// kept, that nothing of the table was written. `row` tells the row ("the row
// whose `id` is '42'").
std::string oversized_row_text(std::string_view table, std::string_view row, std::size_t size,
                               const StatementLimit& limit, EarlierRows earlier = EarlierRows::Undone);

// How a row is named in a refusal by its one key column (row_by_key): "the
// row whose `{column}` is '{value}'", a long value cut short.
std::string row_with_key(std::string_view column, std::string_view value);

// batch_insert_statements for a session whose limit is `limit`, after
// refusing (oversized_row_text, with `earlier`) the first tuple whose
// statement alone passes `bound`, so nothing of these tuples is sent;
// `row_of(position)` tells its row.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
sized_insert_statements(std::span<const std::string> tuples, const InsertBound& bound, const StatementLimit& limit,
                        std::string_view table, const std::function<std::string(std::size_t)>& row_of,
                        std::string_view target, std::string_view columns, TupleLayout layout = TupleLayout::Inline,
                        EarlierRows earlier = EarlierRows::Undone);

} // namespace zeradeza_client::db
