// The application's name, version and target operating system, fixed when
// the program is built: the about box shows them, the update check compares
// the version.
#pragma once

#include <string_view>

namespace zeradeza_client::support {

inline constexpr std::string_view APP_NAME = "ZeradEZA Client";
inline constexpr std::string_view APP_VERSION = "0.12.0";
inline constexpr std::string_view APP_OS = "linux";

} // namespace zeradeza_client::support
