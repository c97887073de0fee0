// The error-explanation commands: the switch and the key of the settings
// pane, and the explanation of one failed statement.
#pragma once

#include "commands/command_args.hpp"
#include "diagnose/diagnosis.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace zeradeza_client::commands {

// With an empty `Args` the frame compiles its decoding step away, which is why no `decode` is
// declared. The zero-length `ARGS` still has to exist, because `describe` compares its size with
// that of the tuple, 0 and 0.
struct DiagnoseSettingsCommand {
    static constexpr std::string_view NAME = "diagnose_settings";
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = diagnose::DiagnoseSettings;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// Answers with the same record type as `DiagnoseSettingsCommand`, so a caller can handle both
// replies alike.
struct SetDiagnoseSettingsCommand {
    static constexpr std::string_view NAME = "set_diagnose_settings";
    static constexpr std::array<std::string_view, 1> ARGS = {"settings"};
    using Args = ArgsSetDiagnoseSettings;
    using Result = diagnose::DiagnoseSettings;
    static constexpr auto decode = decode_args_set_diagnose_settings;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// The reply is a `bool` and does not carry the key back.
struct SetDiagnoseKeyCommand {
    static constexpr std::string_view NAME = "set_diagnose_key";
    static constexpr std::array<std::string_view, 1> ARGS = {"key"};
    using Args = ArgsString;
    using Result = bool;
    static constexpr auto decode = decode_args_string;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// There are three outcomes to tell apart: an error text, a successful answer holding a diagnosis,
// and a successful answer holding none. An empty optional is therefore not a failure, and the
// frame encodes it like other values.
struct DiagnoseErrorCommand {
    static constexpr std::string_view NAME = "diagnose_error";
    static constexpr std::array<std::string_view, 2> ARGS = {"engine", "message"};
    using Args = ArgsString2;
    using Result = std::optional<diagnose::Diagnosis>;
    static constexpr auto decode = decode_args_string2;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
