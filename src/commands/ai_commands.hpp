// The assistant's commands: its settings and keys, the model list and the
// question whose answer arrives as events. Each decodes, takes its services
// and calls one operation of the assistant.
#pragma once

#include "commands/command_args.hpp"
#include "wire/encode.hpp"

#include <tirlo/app.hpp>
#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zeradeza_client::commands {

struct AiSettingsCommand {
    static constexpr std::string_view NAME = "ai_settings";
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = ai::AiSettings;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct SetAiSettingsCommand {
    static constexpr std::string_view NAME = "set_ai_settings";
    static constexpr std::array<std::string_view, 1> ARGS = {"settings"};
    using Args = ArgsSetAiSettings;
    using Result = ai::AiSettings;
    static constexpr auto decode = decode_args_set_ai_settings;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct SetAiKeyCommand {
    static constexpr std::string_view NAME = "set_ai_key";
    static constexpr std::array<std::string_view, 2> ARGS = {"provider", "key"};
    using Args = ArgsSetAiKey;
    using Result = bool;
    static constexpr auto decode = decode_args_set_ai_key;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

struct AiModelsCommand {
    static constexpr std::string_view NAME = "ai_models";
    static constexpr std::array<std::string_view, 1> ARGS = {"provider"};
    using Args = ArgsAiModels;
    using Result = std::vector<std::string>;
    static constexpr auto decode = decode_args_ai_models;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

// The events an answer arrives as: its pieces, then exactly one of done and
// error.
inline constexpr std::string_view AI_DELTA_EVENT = "ai:delta";
inline constexpr std::string_view AI_DONE_EVENT = "ai:done";
inline constexpr std::string_view AI_ERROR_EVENT = "ai:error";

// Declares the three events with their payload types, for the bindings.
void declare_ai_events(tirlo::App& app);

struct AiAskCommand {
    static constexpr std::string_view NAME = "ai_ask";
    static constexpr std::array<std::string_view, 4> ARGS = {"id", "mode", "history", "context"};
    using Args = ArgsAiAsk;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_ai_ask;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
