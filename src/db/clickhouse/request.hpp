// The pieces of one ClickHouse HTTP request that do not need the network:
// the URL with its per-statement parameters, the body with the output-format
// rule, and the user texts of failed statuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db::clickhouse {

struct ClickHouseEndpoint;

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~ as %XX (upper-case
// hex); a space becomes %20.
std::string percent_encode_query_value(std::string_view text);

// The request URL: base_url, "/?default_format=JSONCompact" with non-finite
// floats quoted ("inf", "-inf", "nan" as JSON strings), then database,
// query_id, max_execution_time, readonly=2 and the row cap, each only when it
// applies, in that order.
std::string clickhouse_url(const ClickHouseEndpoint& endpoint, const std::optional<std::string>& query_id,
                           std::uint64_t max_rows);

// The request body. With `format_rows` the statement gets "\nFORMAT
// JSONCompact" appended unless its last 64 characters (after trailing white
// space and semicolons) already name a format.
std::string clickhouse_body(std::string_view sql, bool format_rows);

// The user's text for an HTTP status of 400 or above.
std::string clickhouse_status_text(long status);

} // namespace zeradeza_client::db::clickhouse
