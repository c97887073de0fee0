// The catalogue tools over the schema readers.
#include "mcp/catalogue_tools.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/object_reader.hpp"
#include "mcp/shared_connections.hpp"

#include <fmt/format.h>

namespace zeradeza_client::mcp {

namespace {

// Keeps a missing value apart from an empty one: a column without a default gives null, one whose
// default is the empty string gives "".
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

} // namespace

// Takes no arguments, so whatever the agent sends is ignored. Only a failed read of the store
// counts as a tool failure.
asio::awaitable<ToolOutcome> list_connections_tool(McpContext& context, Json) {
    auto listing = mcp_shared_connections(context.store());
    auto shared = co_await std::move(listing);
    if (!shared) co_return tool_failure(std::move(shared.error()));
    // Not a failure: the agent is told what the user has to do.
    if (shared->empty()) co_return ToolOutcome{false, std::string(NOTHING_SHARED)};
    Json entries = Json::array();
    for (const auto& config : *shared) {
        // Entries are built field by field, so a field added to the connection's config does not
        // reach the agent unless it is named here.
        entries.push_back(Json{{"default_database", config.database},
                               {"engine", model::engine_display_name(config.engine)},
                               {"environment", model::environment_name(config.environment)},
                               {"id", config.id},
                               {"name", config.name}});
    }
    co_return tool_success(entries);
}

// A missing connection argument is passed on as an empty string, which leaves the decision to the
// lookup; its error text becomes the tool's answer.
asio::awaitable<ToolOutcome> list_databases_tool(McpContext& context, Json arguments) {
    auto opening = mcp_open_shared_connection(context, mcp_connection_arg(arguments).value_or(""));
    auto conn = co_await std::move(opening);
    if (!conn) co_return tool_failure(std::move(conn.error()));
    auto reading = db::catalog::fetch_databases(std::move(*conn));
    auto databases = co_await std::move(reading);
    if (!databases) co_return tool_failure(std::move(databases.error()));
    co_return tool_success(Json(*databases));
}

asio::awaitable<ToolOutcome> list_tables_tool(McpContext& context, Json arguments) {
    auto opening = mcp_open_shared_connection(context, mcp_connection_arg(arguments).value_or(""));
    auto conn = co_await std::move(opening);
    if (!conn) co_return tool_failure(std::move(conn.error()));
    // Has to come before the fetch, which takes `conn` by move. The resolved name is also
    // returned, so an agent that named no database learns which one was read.
    auto database = mcp_default_database(conn->config, arguments);
    auto reading = db::catalog::fetch_objects(std::move(*conn), database);
    auto objects = co_await std::move(reading);
    if (!objects) co_return tool_failure(std::move(objects.error()));
    Json tables = Json::array();
    for (const auto& object : *objects) {
        // An unknown row estimate is sent as null, not 0, which would read as an empty table.
        tables.push_back(Json{{"kind", object.kind},
                              {"name", object.name},
                              {"row_estimate", object.row_estimate ? Json(*object.row_estimate) : Json(nullptr)}});
    }
    co_return tool_success(Json{{"database", database}, {"tables", std::move(tables)}});
}

// Makes two catalogue reads on one connection, first the columns and then the foreign keys, and
// answers only when both succeed.
asio::awaitable<ToolOutcome> describe_table_tool(McpContext& context, Json arguments) {
    auto opening = mcp_open_shared_connection(context, mcp_connection_arg(arguments).value_or(""));
    auto conn = co_await std::move(opening);
    if (!conn) co_return tool_failure(std::move(conn.error()));
    auto database = mcp_default_database(conn->config, arguments);
    auto table = string_argument(arguments, "table").value_or("");
    // Checked after the connection is opened, so a call with a bad connection and no table gets
    // the connection's error first.
    if (table.empty()) co_return tool_failure("`table` is required.");

    // `conn` is not moved here because the foreign key read below still needs it; that second read
    // is its last use.
    auto reading_columns = db::catalog::fetch_columns(*conn, database, table);
    auto columns = co_await std::move(reading_columns);
    if (!columns) co_return tool_failure(std::move(columns.error()));
    // An empty column list is taken to mean that the table does not exist, and the foreign keys
    // are then not asked for.
    if (columns->empty()) co_return tool_failure(fmt::format("No table `{}` in `{}`.", table, database));
    auto reading_keys = db::catalog::fetch_table_foreign_keys(std::move(*conn), database, table);
    auto keys = co_await std::move(reading_keys);
    // Fails the whole call, dropping the columns already read, so the agent does not mistake an
    // unread key list for a table without foreign keys.
    if (!keys) co_return tool_failure(std::move(keys.error()));

    Json column_list = Json::array();
    for (const auto& column : *columns) {
        column_list.push_back(Json{{"default", optional_text(column.default_value)},
                                   {"key", column.key},
                                   {"name", column.name},
                                   {"nullable", column.nullable},
                                   {"type", column.data_type}});
    }
    // Stays an empty array when the table has no foreign keys. A key on customer_id that points to
    // column id of table customers is listed with "references" as "customers.id".
    Json key_list = Json::array();
    for (const auto& key : *keys)
        key_list.push_back(
            Json{{"column", key.column}, {"references", fmt::format("{}.{}", key.ref_table, key.ref_column)}});
    co_return tool_success(Json{{"columns", std::move(column_list)},
                                {"database", database},
                                {"foreign_keys", std::move(key_list)},
                                {"table", table}});
}

} // namespace zeradeza_client::mcp
