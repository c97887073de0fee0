// What a tool hands back to the dispatcher, and the lenient reading of tool
// arguments that every tool shares: a property that is missing or of the
// wrong JSON type counts as not given, and arguments that are not an object
// count as an empty object.
#pragma once

#include "mcp/json_rpc.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::mcp {

struct ToolOutcome {
    // The tool failed or refused.
    bool is_error = false;
    // A sentence for the agent, or the tool's JSON result as json_text.
    std::string text;

    bool operator==(const ToolOutcome&) const = default;
};

inline ToolOutcome tool_failure(std::string text) {
    return ToolOutcome{true, std::move(text)};
}

inline ToolOutcome tool_success(const Json& result) {
    return ToolOutcome{false, json_text(result)};
}

// The string property `key` trimmed of white space; nothing when it is
// missing or not a string.
std::optional<std::string> string_argument(const Json& arguments, std::string_view key);

} // namespace zeradeza_client::mcp
