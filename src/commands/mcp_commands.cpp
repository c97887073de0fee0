/*
 * Reads and stores the MCP settings through the metadata store; both commands resolve the store,
 * await one settings operation and answer with an McpSettings value or an error text.
 */
#include "commands/mcp_commands.hpp"

#include "store/meta_store.hpp"

namespace zeradeza_client::commands {

asio::awaitable<std::expected<mcp::McpSettings, std::string>> McpSettingsCommand::run(tirlo::ContainerRef ctx, Args) {
    auto store = ctx->resolve<store::MetaStore>();
    auto loading = mcp::load_mcp_settings(*store);
    co_return co_await std::move(loading);
}

// Answers with settings rather than Unit, so the caller needs no second request.
asio::awaitable<std::expected<mcp::McpSettings, std::string>> SetMcpSettingsCommand::run(tirlo::ContainerRef ctx,
                                                                                         Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    // The list is moved out of `args`, while the number is simply copied.
    auto& [connections, max_rows] = args;
    auto storing = mcp::set_mcp_settings(*store, std::move(connections), max_rows);
    co_return co_await std::move(storing);
}

} // namespace zeradeza_client::commands
