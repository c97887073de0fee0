// The self-update commands: check, download, install, and opening a
// downloaded package or a web link with the desktop.
#pragma once

#include "commands/command_args.hpp"
#include "commands/types/update_tables.hpp"
#include "wire/encode.hpp"

#include <tirlo/container.hpp>

#include <asio/awaitable.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>

namespace zeradeza_client::commands {

// Declares the self-update commands as stateless types that share one shape: a wire name, the
// argument names, the argument and result types, and a static run. The three that check, download
// and install are coroutines and resolve the update source from the container, so one must be
// registered there. The two that open something are plain functions that take one string and
// release the container before they start. All of them report failure as text in the expected's
// error.
struct CheckUpdateCommand {
    static constexpr std::string_view NAME = "check_update";
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = update::UpdateCheck;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args);
};

// The string answered on success is the one download_update yields, passed on unchanged.
struct DownloadUpdateCommand {
    static constexpr std::string_view NAME = "download_update";
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = std::string;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args);
};

// Success answers the fixed word "installing", which says that the installation was started, not
// that it was seen to finish.
struct InstallUpdateCommand {
    static constexpr std::string_view NAME = "install_update";
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = std::string;
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef ctx, Args);
};

struct OpenUpdateCommand {
    static constexpr std::string_view NAME = "open_update";
    // The names line up by position with Args: "path" is the string run reads with std::get<0>.
    static constexpr std::array<std::string_view, 1> ARGS = {"path"};
    using Args = ArgsString;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_string;
    [[nodiscard]] static std::expected<Result, std::string> run(tirlo::ContainerRef ctx, Args args);
};

struct OpenUrlCommand {
    static constexpr std::string_view NAME = "open_url";
    static constexpr std::array<std::string_view, 1> ARGS = {"url"};
    using Args = ArgsString;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_string;
    [[nodiscard]] static std::expected<Result, std::string> run(tirlo::ContainerRef ctx, Args args);
};

} // namespace zeradeza_client::commands
