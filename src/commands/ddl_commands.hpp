// The pasted-DDL import command: no connection, no stored state; the answer
// is a function of the dialect name and the text.
#pragma once

#include "commands/command_args.hpp"
#include "tools/ddl/ddl_diagram.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::commands {

struct ParseDdlCommand {
    static constexpr std::string_view NAME = "parse_ddl";
    static constexpr std::array<std::string_view, 2> ARGS = {"dialect", "sql"};
    using Args = ArgsString2;
    using Result = tools::ddl::DdlDiagram;
    static constexpr auto decode = decode_args_string2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
