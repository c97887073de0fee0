// The application's name, version and target operating system, as the about
// box shows them. The one command whose behaviour belongs to the command layer.
#pragma once

#include "support/app_version.hpp"
#include "wire/type_table.hpp"

#include <tirlo/container.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>

namespace zeradeza_client::commands {

struct AppInfo {
    std::string name;
    std::string version;
    std::string os;

    bool operator==(const AppInfo&) const = default;
};

AppInfo app_info();

} // namespace zeradeza_client::commands

namespace zeradeza_client::wire {

template <> struct RecordTable<commands::AppInfo> {
    static constexpr std::string_view name = "AppInfo";
    static constexpr std::string_view type_path = "zeradeza_client::commands::AppInfo";
    static constexpr std::string_view doc = "The application's name, version and operating system.";
    static constexpr auto fields = std::tuple{
        field(&commands::AppInfo::name, "name", REQUIRED, "The application's name."),
        field(&commands::AppInfo::version, "version", REQUIRED, "The application's version."),
        field(&commands::AppInfo::os, "os", REQUIRED, "The operating system the program is built for."),
    };
};

} // namespace zeradeza_client::wire

namespace zeradeza_client::commands {

struct AppInfoCommand {
    static constexpr std::string_view NAME = "app_info";
    static constexpr std::array<std::string_view, 0> ARGS{};
    using Args = std::tuple<>;
    using Result = AppInfo;
    [[nodiscard]] static std::expected<AppInfo, std::string> run(tirlo::ContainerRef ctx, Args);
};

} // namespace zeradeza_client::commands
