// The write-impact command: counts and samples what each write of a script
// would touch, for the confirmation shown before a production write.
#pragma once

#include "commands/command_args.hpp"
#include "commands/types/impact_tables.hpp"
#include "tools/impact/write_impact.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::commands {

struct WriteImpactCommand {
    static constexpr std::string_view NAME = "write_impact";
    static constexpr std::array<std::string_view, 3> ARGS = {"id", "sql", "database"};
    using Args = ArgsString3;
    using Result = std::vector<tools::impact::WriteImpact>;
    static constexpr auto decode = decode_args_string3;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
