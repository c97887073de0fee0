/*
 * Looks up one property of a JSON object and returns its trimmed text as a separate string; a
 * white-space-only value comes back present but empty.
 */
#include "mcp/tool_outcome.hpp"

#include "support/unicode_text.hpp"

namespace zeradeza_client::mcp {

std::optional<std::string> string_argument(const Json& arguments, std::string_view key) {
    if (!arguments.is_object()) return std::nullopt;
    auto found = arguments.find(std::string(key));
    if (found == arguments.end() || !found->is_string()) return std::nullopt;
    return std::string(support::trim_white_space(found->get_ref<const std::string&>()));
}

} // namespace zeradeza_client::mcp
