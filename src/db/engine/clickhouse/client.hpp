// Statements to ClickHouse over its HTTP interface: one POST per statement,
// credentials in headers, per-statement settings in the URL, the result as
// JSONCompact text cells. Everything here blocks except
// run_clickhouse_blocking, which moves the work to the blocking pool.
#pragma once

#include "db/engine/clickhouse/endpoint.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db::clickhouse {

// Sends one statement and answers the reply body, or the user's text for the
// failure: a status of 400 or above maps to its fixed text followed by the
// server's own words, a transport failure to "Could not reach ClickHouse:
// ...". Redirects are never followed, since the credentials travel in
// headers.
//
// Settings the endpoint's account refuses are kept here instead: a
// statement timeout ends the request when it runs out, kills the statement
// by its query id (one is made when none is given) and fails with the
// timeout text of status 408; a row cap (with `format_rows`) stops reading
// the reply once `max_rows` rows have come, so the reply holds no more than
// a server-side cap would have let through.
[[nodiscard]] std::expected<std::string, std::string> clickhouse_post(const ClickHouseEndpoint& endpoint,
                                                                      std::string_view sql,
                                                                      const std::optional<std::string>& query_id,
                                                                      bool format_rows, std::uint64_t max_rows);

// Sends a row statement and reads the JSONCompact reply; an empty body gives
// empty rows, a reply that is not a result set a descriptive error.
[[nodiscard]] std::expected<model::QueryRows, std::string> clickhouse_query(const ClickHouseEndpoint& endpoint,
                                                                            std::string_view sql,
                                                                            const std::optional<std::string>& query_id,
                                                                            std::uint64_t max_rows);

// Connects as the endpoint's account and learns which settings it lets a
// request name (the endpoint's own `accepts` is not used), with one read
// that names none. An account the server keeps from system.settings is asked
// for the version instead and taken to accept none. Fails as a statement
// would: credentials, an unknown database or no answer.
[[nodiscard]] std::expected<AccountSettings, std::string>
clickhouse_account_settings(const ClickHouseEndpoint& endpoint);

// The server's version text ("" when the first cell is null or missing).
[[nodiscard]] std::expected<std::string, std::string> clickhouse_version(const ClickHouseEndpoint& endpoint);

// Asks the server to stop the statement running under `query_id`; true when
// the kill statement was accepted. Never fails otherwise.
bool clickhouse_kill_query(const ClickHouseEndpoint& endpoint, std::string_view query_id);

// The blocking calls above moved to the blocking pool, for coroutines. A job
// that throws gives the exception's description as the error text.

// clickhouse_query on the blocking pool.
asio::awaitable<std::expected<model::QueryRows, std::string>>
run_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string sql, std::optional<std::string> query_id,
                        std::uint64_t max_rows);

// clickhouse_post of a statement whose reply is not wanted.
asio::awaitable<std::expected<void, std::string>>
execute_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string sql, std::optional<std::string> query_id);

// clickhouse_kill_query; false when the job throws.
asio::awaitable<bool> kill_clickhouse_blocking(ClickHouseEndpoint endpoint, std::string query_id);

} // namespace zeradeza_client::db::clickhouse
