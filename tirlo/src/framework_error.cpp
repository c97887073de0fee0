// Display and debug texts of the framework's errors.
#include "tirlo/framework_error.hpp"

#include <fmt/format.h>

namespace tirlo {

// Renders an error's kind and message as text in two styles. `display` puts a readable prefix
// before the raw message, while `debug` and `debug_pretty` wrap the message, as a quoted literal,
// in the name that this function returns for the kind. A new kind needs a case both here and in
// `display`, or it falls through to the generic text after the switch.
std::string_view kind_name(FrameworkError::Kind kind) {
    switch (kind) {
    case FrameworkError::Kind::Decode:
        return "Decode";
    case FrameworkError::Kind::Encode:
        return "Encode";
    case FrameworkError::Kind::UnknownCommand:
        return "UnknownCommand";
    case FrameworkError::Kind::Command:
        return "Command";
    case FrameworkError::Kind::Codegen:
        return "Codegen";
    case FrameworkError::Kind::Io:
        return "Io";
    }
    return "Unknown";
}

std::string FrameworkError::display() const {
    switch (m_kind) {
    case Kind::Decode:
        return "failed to decode command arguments: " + m_message;
    case Kind::Encode:
        return "failed to encode command result: " + m_message;
    case Kind::UnknownCommand:
        return "unknown command: " + m_message;
    case Kind::Command:
        return "command failed: " + m_message;
    case Kind::Codegen:
        return "codegen failed: " + m_message;
    case Kind::Io:
        return "io error: " + m_message;
    }
    // Reached only by a kind without a case above; the message then stands without a prefix.
    return m_message;
}

std::string FrameworkError::debug() const {
    return fmt::format("{}({})", kind_name(m_kind), quoted_literal(m_message));
}

std::string FrameworkError::debug_pretty() const {
    // Spreads over three lines, with the literal indented by four spaces and followed by a comma.
    return fmt::format("{}(\n    {},\n)", kind_name(m_kind), quoted_literal(m_message));
}

} // namespace tirlo
