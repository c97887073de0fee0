// The run_query tool: one read of an agent on a shared connection, within
// the user's row cap and the connection's statement time, inside a
// read-only transaction on the MySQL family, its long cells cut, and one row
// in the user's query history for every attempt that got past the
// connection lookup.
#pragma once

#include "mcp/json_rpc.hpp"
#include "mcp/mcp_context.hpp"
#include "mcp/tool_outcome.hpp"
#include "model/query_rows.hpp"
#include "sql/quoting.hpp"
#include "store/meta_store.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::mcp {

// The longest cell an agent gets, in Unicode scalar values, and what ends a
// cell that was cut.
inline constexpr std::size_t AGENT_CELL_LIMIT = 500;
inline constexpr std::string_view CUT_MARKER = "…";

struct AgentResult {
    std::vector<std::string> columns;
    std::vector<std::string> column_types;
    std::vector<model::Row> rows;
    std::uint64_t elapsed_ms = 0;
    // The statement returned more rows than the cap.
    bool truncated = false;
    // At least one cell was cut.
    bool cells_cut = false;

    bool operator==(const AgentResult&) const = default;
};

// The rows kept under `cap` (truncated when there were more) with every
// cell longer than AGENT_CELL_LIMIT cut to that length plus CUT_MARKER.
AgentResult agent_result(model::QueryRows rows, std::uint32_t cap, std::uint64_t elapsed_ms);

// The tool's JSON result: row_count, truncated and the rest always; the
// "note" only when truncated, "cells_cut" only when a cell was cut.
Json agent_result_json(const AgentResult& result);

// The row cap of one call: the settings' cap, or the "max_rows" argument
// when it is a non-negative JSON integer (its low 32 bits, held to
// 1..settings_cap).
std::uint32_t agent_row_cap(const Json& arguments, std::uint32_t settings_cap);

// "Stopped after {}s. Narrow the query, or ask for less."
std::string agent_time_limit_text(std::uint32_t seconds);

// The outcome of an attempt as the history records it.
struct AgentRun {
    std::uint64_t row_count = 0;
    std::uint64_t elapsed_ms = 0;
};

// Writes the attempt's history row with the source "agent": the SQL with its
// secrets redacted as the session reads it, "ok" with the counts or "error"
// with the failure text. A failed write is ignored.
asio::awaitable<void> record_agent_history(store::MetaStore& store, std::string connection_id, std::string database,
                                           std::string sql, sql::SessionReading reading,
                                           std::expected<AgentRun, std::string> outcome);

asio::awaitable<ToolOutcome> run_query_tool(McpContext& context, Json arguments);

} // namespace zeradeza_client::mcp
