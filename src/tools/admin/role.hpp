// The privilege tier of a server account.
#pragma once

#include <cstdint>

namespace zeradeza_client::db::admin {

enum class Role : std::uint8_t { Read, Write, Admin };

} // namespace zeradeza_client::db::admin
