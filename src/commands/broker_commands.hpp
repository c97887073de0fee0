// The commands that open, test and close connections and cancel a running
// script. Each decodes, takes the `Broker` (and the `QueryRegistry`) and
// calls one broker operation.
#pragma once

#include "commands/command_args.hpp"
#include "db/catalog/server_info.hpp"
#include "wire/encode.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::commands {

// Takes the same argument and gives the same result type as ConnectCommand; the two differ only in
// the broker operation that `run` awaits.
struct TestConnectionCommand {
    static constexpr std::string_view NAME = "test_connection";
    // Needs one name for each element of `Args`. TableCommand::describe checks the count at
    // compile time and pairs names with types by position, so a wrong order goes unnoticed.
    static constexpr std::array<std::string_view, 1> ARGS = {"config"};
    using Args = ArgsConfig;
    using Result = db::catalog::ServerInfo;
    // run_table_command calls this before `run`, so a body that fails to decode never gets as far
    // as resolving the broker.
    static constexpr auto decode = decode_args_config;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct ConnectCommand {
    static constexpr std::string_view NAME = "connect";
    static constexpr std::array<std::string_view, 1> ARGS = {"config"};
    using Args = ArgsConfig;
    using Result = db::catalog::ServerInfo;
    static constexpr auto decode = decode_args_config;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// The Unit result is the nil answer, so a caller learns that the call completed and nothing more.
struct DisconnectCommand {
    static constexpr std::string_view NAME = "disconnect";
    static constexpr std::array<std::string_view, 1> ARGS = {"id"};
    using Args = ArgsString;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_string;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Has two kinds of negative outcome: the bool is the operation's own answer, while an error text
// fails the whole command.
struct CancelQueryCommand {
    static constexpr std::string_view NAME = "cancel_query";
    // The order matches the binding in `run`, where the first string is the id and the second the
    // token.
    static constexpr std::array<std::string_view, 2> ARGS = {"id", "token"};
    using Args = ArgsString2;
    using Result = bool;
    static constexpr auto decode = decode_args_string2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
