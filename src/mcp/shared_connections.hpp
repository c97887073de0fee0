// Which saved connections an agent may reach, how a tool's "connection"
// argument picks one of them, and how the "--mcp" process opens it for
// agents: read-only, with a statement limit of 1 to 30 seconds, kept open in
// the process's broker across calls until the saved connection changes.
#pragma once

#include "db/connection/open_conn.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/mcp_context.hpp"
#include "model/conn_config.hpp"
#include "store/meta_store.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::mcp {

inline constexpr std::string_view NOTHING_SHARED =
    "No connections are shared with agents yet. In ZeradEZA Client, open Settings ▸ Agents and tick the connections "
    "an agent may read.";

// The longest statement time an agent gets, and what a connection saved
// without a timeout gets.
inline constexpr std::uint32_t AGENT_STATEMENT_LIMIT_SECS = 30;

// The saved connections whose ids the settings list, in saved order, each
// once; listed ids without a saved connection are ignored. Read afresh on
// every call; the store's text on failure.
asio::awaitable<std::expected<std::vector<model::ConnConfig>, std::string>>
mcp_shared_connections(store::MetaStore& store);

// The "connection" argument trimmed; nothing when it is missing or not a
// string.
std::optional<std::string> mcp_connection_arg(const Json& arguments);

// The shared connection the argument names: the first whose id is exactly
// the argument, else the only one whose name equals it without regard to
// ASCII case. The refusal text when nothing is shared, or no name or
// several names match.
[[nodiscard]] std::expected<model::ConnConfig, std::string>
pick_shared_connection(const std::vector<model::ConnConfig>& shared, std::string_view argument);

// The saved record as agents get it: read-only, and a statement limit of 1
// to AGENT_STATEMENT_LIMIT_SECS seconds (none saved, or a longer one, gives
// the most).
model::ConnConfig agent_connection_config(model::ConnConfig saved);

// The open connection for the argument: resolved among the shared
// connections, opened for agents (password from the keychain) unless this
// process already opened the same configuration. Failures are the texts of
// the store, of the resolution and of the broker.
asio::awaitable<std::expected<db::OpenConn, std::string>> mcp_open_shared_connection(McpContext& context,
                                                                                     std::string argument);

// The database a tool works on: the "database" argument trimmed when it is
// a non-blank string, else "main" on SQLite, else the saved connection's
// database (possibly empty).
std::string mcp_default_database(const model::ConnConfig& config, const Json& arguments);

} // namespace zeradeza_client::mcp
