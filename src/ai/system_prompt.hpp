// The system instruction sent with every question: what the assistant is,
// which dialect to write, where the user stands, whether writes are allowed
// and which tables exist, the table listing bounded in size.
#pragma once

#include "ai/ai_request.hpp"

#include <cstddef>
#include <string>

namespace zeradeza_client::ai {

// The most bytes the table lines of the schema listing may take together.
inline constexpr std::size_t SCHEMA_BUDGET_BYTES = 60000;

// The prompt for `context`; `settings_read_only` is the user's own
// read-only preference, which asks for reads as the connection's flag does.
std::string build_system_prompt(const AiContext& context, bool settings_read_only);

} // namespace zeradeza_client::ai
