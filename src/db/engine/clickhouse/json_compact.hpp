// Reads ClickHouse's JSONCompact reply into rows of text cells, keeping each
// cell's exact source text so numbers keep the digits the server wrote
// (UInt64 beyond 2^53, decimals with trailing zeros) instead of passing
// through a double.
#pragma once

#include "model/query_rows.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::clickhouse {

// Parses `body` as one envelope ({"meta": [...], "data": [...]} or the
// two-element array form) with JSON white space around it. Rows beyond
// `max_rows` (0 = no cap) are dropped. The error names what was expected and
// the line and column where reading stopped.
[[nodiscard]] std::expected<model::QueryRows, std::string> read_json_compact(std::string_view body,
                                                                             std::uint64_t max_rows);

// Watches a JSONCompact reply as it arrives, for a reader that must read
// no further than `wanted` rows: counts the whole rows of the envelope's
// "data" list and marks where the last wanted one ends. It reads only the
// nesting of brackets and braces outside strings, so a row costs one pass
// over its bytes.
class EnvelopeRows {
public:
    explicit EnvelopeRows(std::uint64_t wanted) : m_wanted(wanted) {}

    // Takes the reply's next bytes; true once the wanted rows are whole
    // (bytes after that are not looked at).
    bool feed(std::string_view bytes);

    // The length of the reply up to the end of the last wanted row, once
    // that row is whole.
    std::optional<std::size_t> wanted_end() const { return m_wanted_end; }

private:
    std::uint64_t m_wanted;
    std::uint64_t m_rows = 0;
    std::size_t m_seen = 0;
    std::optional<std::size_t> m_wanted_end;
    int m_depth = 0;
    bool m_in_string = false;
    bool m_escaped = false;
    // The key being read, and the last key read, of the envelope object;
    // only "data" matters, so a longer key is kept in part.
    std::string m_key;
    std::string m_last_key;
    bool m_in_data = false;
};

// A reply cut right after a row of its "data" list, made a whole envelope
// again: the list and the envelope are closed there.
std::string closed_envelope(std::string_view cut);

// One line of ClickHouse's JSONEachRow output, an object that holds a row's
// cells by column name in column order: its cells, read as in the envelope.
// The names are added to `names` when it is empty (from the first row).
// The error names what was expected and where reading stopped.
[[nodiscard]] std::expected<model::Row, std::string> read_json_row_line(std::string_view line,
                                                                        std::vector<std::string>& names);

// The text of one raw JSON cell: null for "null", the decoded string for a
// JSON string (its raw text when it does not decode), the raw text otherwise.
model::Cell json_cell_text(std::string_view raw);

} // namespace zeradeza_client::db::clickhouse
