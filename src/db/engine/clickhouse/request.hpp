// The pieces of one ClickHouse HTTP request that do not need the network:
// the URL with its per-statement parameters, the body with the output-format
// rule, and the user texts of failed statuses.
#pragma once

#include "http/http_client.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db::clickhouse {

struct ClickHouseEndpoint;

// The request URL: base_url, "/?default_format=JSONCompact" with non-finite
// floats quoted ("inf", "-inf", "nan" as JSON strings), then database,
// query_id, max_execution_time, readonly=2 and the row cap, each only when it
// applies, in that order. A setting the account does not accept is left out.
std::string clickhouse_url(const ClickHouseEndpoint& endpoint, const std::optional<std::string>& query_id,
                           std::uint64_t max_rows);

// The request body. With `format_rows` the statement gets "\nFORMAT
// JSONCompact" appended unless its last 64 characters (after trailing white
// space and semicolons) already name a format.
std::string clickhouse_body(std::string_view sql, bool format_rows);

// The user's text for an HTTP status of 400 or above.
std::string clickhouse_status_text(long status);

// The user's text for a failed exchange: a status by clickhouse_status_text,
// followed on the next line by the server's own words when its reply said
// any (see clickhouse_server_words); no answer as "Could not reach
// ClickHouse: ...", a broken body as "Could not read the ClickHouse
// response: ...".
std::string clickhouse_failure_text(const http::HttpFailure& failure, std::string_view password);

// What of a failed reply's body the user reads: its first line, at most 1000
// characters, with every echo of the account's password masked and control
// characters made blanks. Empty when the body holds no text or is not UTF-8
// (apart from a character the client's bound cut in two at its end).
std::string clickhouse_server_words(std::string_view body, std::string_view password);

// True when `text` is the failure text of a reply with `status`, whether or
// not the server's words follow it.
bool is_clickhouse_status_failure(std::string_view text, long status);

// The server's own error code in a failure text whose words begin with
// "Code: N" (every server version writes its exceptions so); nothing when
// the text carries no such words.
std::optional<int> clickhouse_server_code(std::string_view text);

// The POST of `body` to the endpoint (URL as clickhouse_url builds it),
// credentials in headers; refused when a user or password holds a line
// break, which would end its header and could start another.
[[nodiscard]] std::expected<http::HttpRequest, std::string>
clickhouse_request(const ClickHouseEndpoint& endpoint, std::string body, const std::optional<std::string>& query_id,
                   std::uint64_t max_rows);

} // namespace zeradeza_client::db::clickhouse
