// The privilege tier of a server account.
#pragma once

#include <cstdint>

namespace zeradeza_client::tools::admin {

enum class Role : std::uint8_t { Read, Write, Admin };

} // namespace zeradeza_client::tools::admin
