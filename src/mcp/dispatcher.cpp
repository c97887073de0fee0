// The dispatcher and the tool catalogue.
#include "mcp/dispatcher.hpp"

#include "mcp/agent_query.hpp"
#include "mcp/catalogue_tools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace zeradeza_client::mcp {

namespace {

// Covers string parameters with a description; `max_rows`, an integer, and `table`, which has no
// description, spell out their schemas in mcp_tool_list instead.
Json text_property(std::string_view description) {
    return Json{{"type", "string"}, {"description", description}};
}

// Builds one entry of the tools/list answer. The schema only tells the agent what to send:
// mcp_call_tool passes arguments on without checking them against it, so each tool has to cope
// with missing or wrongly typed values itself.
Json tool(std::string_view name, std::string_view title, std::string_view description, Json properties,
          std::initializer_list<std::string_view> required) {
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    // list_connections passes an empty list and so gets no "required" member at all, rather than
    // an empty array.
    if (required.size() > 0) {
        Json names = Json::array();
        for (auto property : required)
            names.push_back(property);
        schema["required"] = std::move(names);
    }
    Json descriptor = Json::object();
    descriptor["name"] = name;
    descriptor["title"] = title;
    descriptor["description"] = description;
    descriptor["inputSchema"] = std::move(schema);
    // The same hints go on every descriptor, so a tool that changes data could not be built here
    // as it stands. They are only advice to the client; the read-only setting itself is made in
    // agent_connection_config.
    descriptor["annotations"] = Json{{"readOnlyHint", true}, {"destructiveHint", false}, {"openWorldHint", false}};
    return descriptor;
}

// Echoes the client's protocol version when it is a listed one, else offers the first. Asked for
// "2024-11-05" it answers "2024-11-05"; an unlisted version, a non-string or absent params give
// "2025-06-18".
Json initialize_result(const Json& params) {
    std::string_view version = PROTOCOL_VERSIONS.front();
    if (params.is_object()) {
        auto asked = params.find("protocolVersion");
        if (asked != params.end() && asked->is_string()) {
            const auto& text = asked->get_ref<const std::string&>();
            // `version` then views the string inside `params`, which stays valid because the
            // caller keeps `params` alive and the result takes its own copy before returning.
            if (std::find(PROTOCOL_VERSIONS.begin(), PROTOCOL_VERSIONS.end(), text) != PROTOCOL_VERSIONS.end())
                version = text;
        }
    }
    Json result = Json::object();
    result["protocolVersion"] = version;
    // The tool list is built from constants and cannot change while the process runs, so no change
    // notices are promised.
    result["capabilities"] = Json{{"tools", Json{{"listChanged", false}}}};
    result["serverInfo"] = Json{{"name", SERVER_NAME}, {"title", SERVER_TITLE}, {"version", SERVER_VERSION}};
    result["instructions"] = SERVER_INSTRUCTIONS;
    return result;
}

// Success and failure share this shape and differ only in `isError`, so the agent reads a failure
// sentence in the same place as a result.
Json tool_result(const ToolOutcome& outcome) {
    Json content = Json::object();
    content["text"] = outcome.text;
    content["type"] = "text";
    Json result = Json::object();
    result["content"] = Json::array({std::move(content)});
    result["isError"] = outcome.is_error;
    return result;
}

} // namespace

// The names here must match the table in mcp_call_tool: one listed only here would be offered to
// agents and then answered with "Unknown tool".
Json mcp_tool_list() {
    const Json connection = text_property("Connection id or name, from list_connections.");
    // The defaults promised to the agent are those mcp_default_database applies, so the two have
    // to change together.
    const Json database = text_property("Database (schema). Defaults to the connection's own; `main` on SQLite.");
    Json tools = Json::array();
    tools.push_back(tool("list_connections", "List shared connections",
                         "The database connections the user has shared with agents in ZeradEZA Client: id, name, "
                         "engine (ZeradEZA Server, MySQL, MariaDB, SQLite, ClickHouse) and environment.",
                         Json::object(), {}));
    tools.push_back(tool("list_databases", "List databases", "Databases (schemas) on a shared connection.",
                         Json{{"connection", connection}}, {"connection"}));
    tools.push_back(tool("list_tables", "List tables",
                         "Tables and views in a database, with row estimates where the engine has them.",
                         Json{{"connection", connection}, {"database", database}}, {"connection"}));
    tools.push_back(tool("describe_table", "Describe a table",
                         "A table's columns (type, nullability, key, default) and the foreign keys it declares.",
                         Json{{"connection", connection}, {"database", database}, {"table", Json{{"type", "string"}}}},
                         {"connection", "table"}));
    // `max_rows` states a minimum but no maximum, because the upper bound is the user's own
    // setting and not a constant of the catalogue.
    tools.push_back(tool(
        "run_query", "Run a read-only query",
        "Run one read — SELECT, WITH … SELECT, EXPLAIN, DESCRIBE or SHOW — and get the rows back as JSON. Anything "
        "that writes is refused. Rows are capped (see `truncated`); aggregate in SQL instead of fetching many rows.",
        Json{{"connection", connection},
             {"database", database},
             {"sql", text_property("One read-only statement in the connection's dialect.")},
             {"max_rows", Json{{"type", "integer"},
                               {"minimum", 1},
                               {"description", "Fewer rows than the user's cap, if fewer are needed."}}}},
        {"connection", "sql"}));
    return tools;
}

// `name` and `arguments` are taken by value so that they live in the coroutine's frame, while
// `context` is a reference and must outlive the call.
asio::awaitable<ToolOutcome> mcp_call_tool(McpContext& context, std::string name, Json arguments) {
    using Tool = asio::awaitable<ToolOutcome> (*)(McpContext&, Json);
    static constexpr std::array<std::pair<std::string_view, Tool>, 5> TOOLS = {{
        {"list_connections", list_connections_tool},
        {"list_databases", list_databases_tool},
        {"list_tables", list_tables_tool},
        {"describe_table", describe_table_tool},
        {"run_query", run_query_tool},
    }};
    auto found = std::find_if(TOOLS.begin(), TOOLS.end(), [&name](const auto& entry) { return entry.first == name; });
    if (found == TOOLS.end()) co_return tool_failure(fmt::format("Unknown tool: {}", name));
    auto running = found->second(context, std::move(arguments));
    co_return co_await std::move(running);
}

// Sorts a message by shape first and by method name second. Nothing records that "initialize" has
// happened, so the other methods are answered without it.
asio::awaitable<std::optional<Json>> mcp_handle_message(McpContext& context, Json message) {
    const bool is_object = message.is_object() && !message.empty();
    // A copy, so it can be moved into the reply while `message` is still being read. An explicit
    // null id counts as present and is answered; only an absent one makes a notification.
    std::optional<Json> id;
    if (is_object) {
        if (auto found = message.find("id"); found != message.end()) id = *found;
    }
    // For a non-object, end() is just a placeholder: the test below stops at `!is_object` before
    // looking at it. An array of messages therefore ends without a reply, as no id was read from
    // it.
    auto method = is_object ? message.find("method") : message.end();
    if (!is_object || method == message.end() || !method->is_string()) {
        // The client's answer to a request of ours, or a message that is
        // neither a request nor a notification.
        if (is_object && (message.contains("result") || message.contains("error"))) co_return std::nullopt;
        // {"id": 7} or {"id": 7, "method": 5} gets this error with id 7, whereas {"id": 7,
        // "result": {}} has already left without a reply.
        if (id) co_return jsonrpc_error(std::move(*id), INVALID_REQUEST, "Invalid Request: no method");
        co_return std::nullopt;
    }
    // A notification is never answered and runs nothing, whatever it names.
    if (!id) co_return std::nullopt;

    const std::string name = method->get<std::string>();
    // Absent params become null, and the handlers below test is_object(), so null, an array or a
    // plain value all act like params without members.
    Json params = message.contains("params") ? message["params"] : Json(nullptr);
    if (name == "ping") co_return jsonrpc_result(std::move(*id), Json::object());
    if (name == "initialize") co_return jsonrpc_result(std::move(*id), initialize_result(params));
    if (name == "tools/list") co_return jsonrpc_result(std::move(*id), Json{{"tools", mcp_tool_list()}});
    if (name == "tools/call") {
        // A missing or non-string name stays empty, matches no table entry and comes back as an
        // "Unknown tool" result, not as a JSON-RPC error.
        std::string tool_name;
        Json arguments = Json::object();
        if (params.is_object()) {
            if (auto found = params.find("name"); found != params.end() && found->is_string())
                tool_name = found->get<std::string>();
            // Taken over whatever its type, even null; only an absent member leaves the empty
            // object.
            if (auto found = params.find("arguments"); found != params.end()) arguments = *found;
        }
        auto calling = mcp_call_tool(context, std::move(tool_name), std::move(arguments));
        auto outcome = co_await std::move(calling);
        co_return jsonrpc_result(std::move(*id), tool_result(outcome));
    }
    co_return jsonrpc_error(std::move(*id), METHOD_NOT_FOUND, fmt::format("Method not found: {}", name));
}

} // namespace zeradeza_client::mcp
