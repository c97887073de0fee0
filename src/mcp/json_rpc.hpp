// The JSON side of the "--mcp" mode: the JSON-RPC 2.0 reply messages and the
// two ways JSON is written, one compact line per protocol message and the
// indented text in which tools hand their results to the agent. Objects keep
// their members in ascending byte order of the key (the JSON object type is
// an ordered map), so replies are the same bytes for the same answer.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace zeradeza_client::mcp {

using Json = nlohmann::json;

// JSON-RPC error codes of the mode.
inline constexpr std::int64_t PARSE_ERROR = -32700;
inline constexpr std::int64_t INVALID_REQUEST = -32600;
inline constexpr std::int64_t METHOD_NOT_FOUND = -32601;

// {"id": id, "jsonrpc": "2.0", "result": result}
Json jsonrpc_result(Json id, Json result);

// {"error": {"code": code, "message": message}, "id": id, "jsonrpc": "2.0"}
Json jsonrpc_error(Json id, std::int64_t code, std::string message);

// One protocol line's content: compact, no line break inside. Text that is
// not UTF-8 (a database cell, say) is written with U+FFFD in its place.
std::string json_line(const Json& value);

// A tool's JSON result as the agent reads it: two-space indentation, one
// member or element per line, ": " after a key, no final line feed.
std::string json_text(const Json& value);

// Reads one line as a JSON value: the value, or the reader's error text for
// whatever it refuses (a syntax error, text that is not UTF-8, a number
// beyond the range of a double). Integers of up to 64 bits are held exactly,
// other numbers as the nearest double (one too small for it as zero).
// Nesting deeper than MAX_JSON_DEPTH is refused instead of read.
inline constexpr int MAX_JSON_DEPTH = 128;
struct JsonRead {
    Json value;
    std::string error;
    bool ok() const { return error.empty(); }
};
JsonRead read_json(std::string_view text);

} // namespace zeradeza_client::mcp
