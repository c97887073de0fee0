// The command that runs the user's scripts. It decodes, takes the `Broker`,
// the `QueryRegistry` and the `MetaStore` and calls the query module's
// run_query.
#pragma once

#include "commands/command_args.hpp"
#include "db/connection/run_error.hpp"
#include "tools/query/result_set.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::commands {

struct RunQueryCommand {
    static constexpr std::string_view NAME = "run_query";
    static constexpr std::array<std::string_view, 5> ARGS = {"id", "sql", "database", "allow_writes", "token"};
    using Args = ArgsRunQuery;
    using Result = std::vector<tools::query::ResultSet>;
    static constexpr auto decode = decode_args_run_query;
    static asio::awaitable<std::expected<Result, db::RunError>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
