// The data-tool commands: transfer between connections, CSV import, slice
// extraction, test data, structure and data sync, and column profiles. Each decodes, runs one operation of its module
// under src/db and answers its record.
#pragma once

#include "commands/command_args.hpp"
#include "commands/types/data_tool_tables.hpp"
#include "commands/types/subset_tables.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::commands {

// The frame compares the length of `ARGS` with the tuple size of `Args`, here 6 and 6, when the
// command is instantiated. It does not compare the order of the names with the binding in `run`,
// so those two must be changed together.
struct ImportCsvCommand {
    static constexpr std::string_view NAME = "import_csv";
    static constexpr std::array<std::string_view, 6> ARGS = {"id",  "database",   "table",
                                                             "csv", "has_header", "confirm_production"};
    using Args = ArgsString4Flag2;
    using Result = tools::import::ImportResult;
    // Called with the request body before `run`; if it fails, the command ends with a decode error
    // and `run` is not entered.
    static constexpr auto decode = decode_args_string4_flag2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// `spec` counts as a single argument, so new settings inside it leave `ARGS` untouched.
struct ExtractSubsetCommand {
    static constexpr std::string_view NAME = "extract_subset";
    static constexpr std::array<std::string_view, 3> ARGS = {"id", "database", "spec"};
    using Args = ArgsExtractSubset;
    using Result = tools::subset::SubsetReport;
    static constexpr auto decode = decode_args_extract_subset;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Both endpoints are flattened into the first four positions, so `tables` is ARGS[4] and has to
// meet tuple element 4 and the fifth name bound in `run`.
struct TransferDataCommand {
    static constexpr std::string_view NAME = "transfer_data";
    static constexpr std::array<std::string_view, 8> ARGS = {
        "source_id", "source_db",     "target_id",       "target_db",
        "tables",    "create_tables", "truncate_target", "confirm_production"};
    using Args = ArgsTransferData;
    using Result = tools::transfer::TransferReport;
    static constexpr auto decode = decode_args_transfer_data;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// `Result` must equal the value type that `run` returns; the frame asserts this, so a wider or
// narrower count has to change in both places.
struct GenerateDataCommand {
    static constexpr std::string_view NAME = "generate_data";
    static constexpr std::array<std::string_view, 5> ARGS = {"id", "database", "table", "count", "confirm_production"};
    using Args = ArgsGenerateData;
    using Result = std::uint64_t;
    static constexpr auto decode = decode_args_generate_data;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Shares its tuple and decoder with `ImportCsvCommand`, where index 3 is `csv` and not
// `target_db`. A change to that shared layout affects both commands; an argument for one alone
// needs a tuple of its own.
struct StructureSyncCommand {
    static constexpr std::string_view NAME = "structure_sync";
    static constexpr std::array<std::string_view, 6> ARGS = {"source_id", "source_db", "target_id",
                                                             "target_db", "apply",     "confirm_production"};
    using Args = ArgsString4Flag2;
    using Result = tools::sync::SyncResult;
    static constexpr auto decode = decode_args_string4_flag2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// The order differs from the structure sync after the fourth name, hence a separate tuple and
// decoder.
struct DataSyncCommand {
    static constexpr std::string_view NAME = "data_sync";
    static constexpr std::array<std::string_view, 8> ARGS = {
        "source_id", "source_db", "target_id", "target_db", "table", "include_deletes", "apply", "confirm_production"};
    using Args = ArgsDataSync;
    using Result = tools::sync::DataSyncResult;
    static constexpr auto decode = decode_args_data_sync;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Five arguments, the last a flag that `run` copies into the request as it is.
struct ColumnProfileCommand {
    static constexpr std::string_view NAME = "column_profile";
    static constexpr std::array<std::string_view, 5> ARGS = {"id", "database", "table", "column", "whole_column"};
    using Args = ArgsColumnProfile;
    using Result = tools::profile::ColumnProfile;
    static constexpr auto decode = decode_args_column_profile;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
