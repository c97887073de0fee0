// Reads ClickHouse's JSONCompact reply into rows of text cells, keeping each
// cell's exact source text so numbers keep the digits the server wrote
// (UInt64 beyond 2^53, decimals with trailing zeros) instead of passing
// through a double.
#pragma once

#include "model/query_rows.hpp"

#include <cstdint>
#include <expected>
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
