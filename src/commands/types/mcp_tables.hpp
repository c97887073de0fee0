// Wire description of the agent settings.
#pragma once

#include "mcp/mcp_settings.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Gives the settings for agent access their wire form: what is shared, how much a query may
// return, and how to start the server.
template <> struct RecordTable<mcp::McpSettings> {
    using R = mcp::McpSettings;
    static constexpr std::string_view name = "McpSettings";
    static constexpr std::string_view type_path = "zeradeza_client::mcp::McpSettings";
    static constexpr std::string_view doc = "What the user has shared with agents, plus how to start the server.";
    // connections holds profile ids rather than names, so a renamed profile keeps its sharing.
    // max_rows limits each query and not a whole session.
    static constexpr auto fields = std::tuple{
        field(&R::connections, "connections", REQUIRED, "Ids of the connections agents may use."),
        field(&R::max_rows, "max_rows", REQUIRED, "Most rows returned to an agent per query."),
        field(&R::executable, "executable", REQUIRED, "This binary's path — what an MCP client has to be told to run."),
    };
};

} // namespace zeradeza_client::wire
