// The `export_data` command: writes rows the interface already holds to a
// file in the Downloads folder and answers with the file's path.
#pragma once

#include "commands/command_args.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::commands {

struct ExportDataCommand {
    static constexpr std::string_view NAME = "export_data";
    static constexpr std::array<std::string_view, 5> ARGS = {"format", "table", "columns", "rows", "column_types"};
    using Args = ArgsExportData;
    using Result = std::string;
    static constexpr auto decode = decode_args_export_data;
    // Runs the export on the blocking pool; a job that throws fails the
    // command with the exception's text.
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
