// The `save_diagram` command: writes a diagram that the ER diagram tab
// exported into a new file in the Downloads folder and answers with its path.
#pragma once

#include "commands/command_args.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::commands {

struct SaveDiagramCommand {
    static constexpr std::string_view NAME = "save_diagram";
    static constexpr std::array<std::string_view, 3> ARGS = {"name", "ext", "data"};
    using Args = ArgsString3;
    using Result = std::string;
    static constexpr auto decode = decode_args_string3;
    // Runs on the blocking pool; a job that throws fails the command with
    // the exception's text.
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
