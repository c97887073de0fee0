// What a statement of a user's script hands back to the interface, one
// record per result set it returned (a procedure call may return several,
// each carrying the statement's text) or one for its status: the text, the
// rows (capped at MAX_ROWS), the rows-affected count for the kinds that
// report one, how long it took and the kind the safety rails judged it by.
#pragma once

#include "model/query_rows.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::query {

// The most rows one result set carries; the fetch reads one more so that a
// result of exactly MAX_ROWS rows is told from a longer one.
inline constexpr std::uint64_t MAX_ROWS = 2000;

struct ResultSet {
    std::string statement;
    std::vector<std::string> columns;
    std::vector<std::string> column_types;
    std::vector<model::Row> rows;
    std::optional<std::uint64_t> rows_affected;
    std::uint64_t elapsed_ms = 0;
    bool truncated = false;
    std::string kind;

    bool operator==(const ResultSet&) const = default;
};

} // namespace zeradeza_client::tools::query
