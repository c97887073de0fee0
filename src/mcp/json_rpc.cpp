// JSON-RPC replies and JSON writing.
#include "mcp/json_rpc.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace zeradeza_client::mcp {

namespace {

// Raised by the reader's callback when a value nests too deep; writing such
// a value back (as an id, say) would recurse once per level.
struct TooDeep : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

Json jsonrpc_result(Json id, Json result) {
    Json message = Json::object();
    message["id"] = std::move(id);
    message["jsonrpc"] = "2.0";
    message["result"] = std::move(result);
    return message;
}

Json jsonrpc_error(Json id, std::int64_t code, std::string message) {
    Json error = Json::object();
    error["code"] = code;
    error["message"] = std::move(message);
    Json reply = Json::object();
    reply["error"] = std::move(error);
    reply["id"] = std::move(id);
    reply["jsonrpc"] = "2.0";
    return reply;
}

std::string json_line(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_text(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

JsonRead read_json(std::string_view text) {
    auto limit_depth = [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= MAX_JSON_DEPTH)
            throw TooDeep(fmt::format("nesting deeper than {} levels", MAX_JSON_DEPTH));
        return true;
    };
    // Whatever the reader refuses is the line's fault and a parse error to
    // the client, also a number beyond the range of a double (1e999), which
    // the reader raises as out of range rather than as a parse error.
    try {
        return JsonRead{Json::parse(text, limit_depth), {}};
    } catch (const Json::exception& error) {
        return JsonRead{Json(), error.what()};
    } catch (const TooDeep& error) {
        return JsonRead{Json(), error.what()};
    }
}

} // namespace zeradeza_client::mcp
