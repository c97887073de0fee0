// What the user shares with outside agents: the saved connections an agent
// may reach through the "--mcp" mode and the most rows one agent query
// returns. The window writes these two settings and the "--mcp" process
// reads them; neither caches them, so a change reaches the agent at its next
// tool call.
#pragma once

#include "store/meta_store.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::mcp {

inline constexpr std::string_view MCP_CONNECTIONS_KEY = "mcp.connections";
inline constexpr std::string_view MCP_MAX_ROWS_KEY = "mcp.max_rows";

inline constexpr std::uint32_t DEFAULT_MAX_ROWS = 100;
inline constexpr std::uint32_t MOST_MAX_ROWS = 1000;

struct McpSettings {
    // Saved-connection ids as stored: order, duplicates and unknown ids kept.
    std::vector<std::string> connections;
    // Between 1 and MOST_MAX_ROWS.
    std::uint32_t max_rows = DEFAULT_MAX_ROWS;
    // The running executable's path, which an MCP client has to be told to
    // start; empty when the system cannot tell it.
    std::string executable;

    bool operator==(const McpSettings&) const = default;
};

// The stored "mcp.connections" value: a JSON array of strings, JSON white
// space allowed around the tokens. Anything else (missing, empty, another
// JSON value, a non-string element, trailing text) reads as no ids.
std::vector<std::string> read_shared_ids(std::optional<std::string_view> stored);

// The ids as a compact JSON array, standard JSON string escaping, non-ASCII
// kept as it is.
std::string write_shared_ids(const std::vector<std::string>& ids);

// The stored "mcp.max_rows" value: an optional "+" and decimal digits that
// fit in 32 bits, clamped to 1..MOST_MAX_ROWS; anything else (missing, a
// sign alone, blanks, a minus, other characters, an overflow) reads as
// DEFAULT_MAX_ROWS.
std::uint32_t read_max_rows(std::optional<std::string_view> stored);

// `max_rows` held between 1 and MOST_MAX_ROWS.
std::uint32_t clamp_max_rows(std::uint32_t max_rows);

// The path of the running executable, invalid UTF-8 replaced by U+FFFD;
// empty when it cannot be read.
std::string running_executable();

// The settings from one read of the settings table; the store's text when
// the table cannot be read. Bad stored values never fail: they read as the
// defaults.
asio::awaitable<std::expected<McpSettings, std::string>> load_mcp_settings(store::MetaStore& store);

// Stores the ids exactly as given and the clamped row cap (ids first; a
// failed second write leaves the first in place), then answers the settings
// read back.
asio::awaitable<std::expected<McpSettings, std::string>>
set_mcp_settings(store::MetaStore& store, std::vector<std::string> connections, std::uint32_t max_rows);

} // namespace zeradeza_client::mcp
