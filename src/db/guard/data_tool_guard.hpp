// The guard of the data tools that write into a user's connection
// (transfer, CSV import, test data, data sync, structure sync): it runs on
// the connection that receives the writes before a row is read or a
// statement sent. A source that is only read is never guarded.
#pragma once

#include "db/connection/broker.hpp"
#include "db/connection/open_conn.hpp"
#include "db/connection/run_error.hpp"
#include "model/conn_config.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db {

// How one call of a tool asks to be guarded.
struct GuardRequest {
    // The tool's name in the ClickHouse refusal ("Data generation"); none for
    // a tool that does not refuse ClickHouse itself.
    std::optional<std::string_view> clickhouse_label;
    // Whether this call writes; a sync that only builds its script does not.
    bool writes = true;
    // The user confirmed a write on a production connection.
    bool confirm_production = false;
};

// Refuses, in this order and with the first that applies: a tool with a
// label on ClickHouse (even when it would not write), then a write on a
// read-only connection, then an unconfirmed write on a production one.
[[nodiscard]] std::expected<void, RunError> data_tool_guard(const model::ConnConfig& target,
                                                            const GuardRequest& request);

// `Broker::get` of `id`, then the guard on its record: the open connection,
// or the lookup's or the guard's text.
[[nodiscard]] asio::awaitable<std::expected<OpenConn, std::string>> guarded_connection(Broker& broker, std::string id,
                                                                                       GuardRequest request);

// The two ends of a tool that reads one connection and writes another.
struct GuardedEnds {
    OpenConn source;
    OpenConn target;
};

// The opening of such a tool, with its refusals in the order a user meets
// them: the target guarded as the tool's without writing (so a ClickHouse
// target is refused before the source is looked up), then the source's
// lookup, then the target guarded for this call's writes.
[[nodiscard]] asio::awaitable<std::expected<GuardedEnds, std::string>>
guarded_ends(Broker& broker, std::string source_id, std::string target_id, GuardRequest request);

} // namespace zeradeza_client::db
