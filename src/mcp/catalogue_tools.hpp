// The four catalogue tools of the "--mcp" mode: list_connections,
// list_databases, list_tables and describe_table. Each reads afresh what is
// shared, opens the connection for agents when it needs one and answers its
// JSON result as text, or a failure sentence.
#pragma once

#include "mcp/json_rpc.hpp"
#include "mcp/mcp_context.hpp"
#include "mcp/tool_outcome.hpp"

#include <asio/awaitable.hpp>

#include <string_view>

namespace zeradeza_client::mcp {

asio::awaitable<ToolOutcome> list_connections_tool(McpContext& context, Json arguments);
asio::awaitable<ToolOutcome> list_databases_tool(McpContext& context, Json arguments);
asio::awaitable<ToolOutcome> list_tables_tool(McpContext& context, Json arguments);
asio::awaitable<ToolOutcome> describe_table_tool(McpContext& context, Json arguments);

} // namespace zeradeza_client::mcp
