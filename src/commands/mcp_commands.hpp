// The agent settings of the window: which saved connections the "--mcp"
// mode shares and the row cap of agent queries.
#pragma once

#include "commands/command_args.hpp"
#include "mcp/mcp_settings.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>

namespace zeradeza_client::commands {

struct McpSettingsCommand {
    static constexpr std::string_view NAME = "mcp_settings";
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = mcp::McpSettings;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct SetMcpSettingsCommand {
    static constexpr std::string_view NAME = "set_mcp_settings";
    static constexpr std::array<std::string_view, 2> ARGS = {"connections", "max_rows"};
    using Args = ArgsSetMcpSettings;
    using Result = mcp::McpSettings;
    static constexpr auto decode = decode_args_set_mcp_settings;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
