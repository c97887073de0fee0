// What one JSON-RPC message to the "--mcp" mode means and what is answered:
// the MCP handshake, ping, the catalogue of the five read-only tools and
// tool calls. Tool failures are tool results with isError set, never
// JSON-RPC errors; notifications and the client's own responses get no
// reply at all.
#pragma once

#include "mcp/json_rpc.hpp"
#include "mcp/mcp_context.hpp"
#include "mcp/tool_outcome.hpp"

#include <asio/awaitable.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::mcp {

// Accepted protocol versions, the default first.
inline constexpr std::array<std::string_view, 3> PROTOCOL_VERSIONS = {"2025-06-18", "2025-03-26", "2024-11-05"};

inline constexpr std::string_view SERVER_NAME = "vozuvivo-ruduru";
inline constexpr std::string_view SERVER_TITLE = "ZeradEZA Client";
inline constexpr std::string_view SERVER_VERSION = "0.12.0";

inline constexpr std::string_view SERVER_INSTRUCTIONS =
    "Read-only access to databases the user has shared from ZeradEZA Client. Start with list_connections, then "
    "list_databases / list_tables / describe_table, then run_query with one SELECT. Writes are refused. Results are "
    "capped; aggregate in SQL rather than fetching many rows. Every query is recorded in the user's query history.";

// The reply to one message, or nothing for a notification, a client's
// response or a message that is neither.
asio::awaitable<std::optional<Json>> mcp_handle_message(McpContext& context, Json message);

// The five tool descriptors, in catalogue order.
Json mcp_tool_list();

// Runs the tool of that name (exact, case-sensitive); "Unknown tool: {}"
// for any other name.
asio::awaitable<ToolOutcome> mcp_call_tool(McpContext& context, std::string name, Json arguments);

} // namespace zeradeza_client::mcp
