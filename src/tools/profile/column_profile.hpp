// Describes the values of one column: counts, distinct values, the smallest
// and largest value and the ten most frequent. Unless asked for the whole
// column it looks at a sample of the first rows the server returns, and it
// times itself so the user can judge what a whole-column profile costs.
#pragma once

#include "db/connection/broker.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::profile {

// Rows a sampled profile reports; it reads one more to see that there are more.
inline constexpr std::int64_t SAMPLE_LIMIT = 200000;

struct TopValue {
    // Absent for the group of NULLs.
    std::optional<std::string> value;
    std::int64_t count = 0;

    bool operator==(const TopValue&) const = default;
};

struct ColumnProfile {
    std::string column;
    std::int64_t total = 0;
    bool sampled = false;
    std::uint64_t elapsed_ms = 0;
    std::int64_t non_null = 0;
    std::int64_t nulls = 0;
    std::int64_t distinct = 0;
    std::optional<std::string> min;
    std::optional<std::string> max;
    std::vector<TopValue> top;

    bool operator==(const ColumnProfile&) const = default;
};

struct ProfileRequest {
    std::string id;
    std::string database;
    std::string table;
    std::string column;
    bool whole_column = false;
};

// The cell as a signed decimal integer; a missing, null or non-integer cell
// (a count returned as a decimal, say) gives 0.
std::int64_t parse_i64_cell(const model::Row& row, std::size_t index);

// Two read-only queries; either one failing fails the profile with its text.
// On ClickHouse the column's type is read first: a column of aggregation
// states is profiled without a smallest or largest value, which the server
// has none of, and a Variant or Dynamic column (which the server neither
// orders nor groups) is refused in words naming its type.
asio::awaitable<std::expected<ColumnProfile, std::string>> column_profile(db::Broker& broker, ProfileRequest request);

} // namespace zeradeza_client::tools::profile
