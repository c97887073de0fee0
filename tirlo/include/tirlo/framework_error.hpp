// The error kinds of the framework. Every kind carries one text; the display
// text is what the web interface receives in a failed answer, the debug forms
// are what the program prints when `App::run` fails.
#pragma once

#include "tirlo/quoted_literal.hpp"

#include <string>
#include <string_view>

namespace tirlo {

class FrameworkError {
public:
    // Variants in their fixed order.
    enum class Kind { Decode, Encode, UnknownCommand, Command, Codegen, Io };

    FrameworkError(Kind kind, std::string message) : m_kind(kind), m_message(std::move(message)) {}

    static FrameworkError decode(std::string message) { return {Kind::Decode, std::move(message)}; }
    static FrameworkError encode(std::string message) { return {Kind::Encode, std::move(message)}; }
    static FrameworkError unknown_command(std::string name) { return {Kind::UnknownCommand, std::move(name)}; }
    static FrameworkError command(std::string message) { return {Kind::Command, std::move(message)}; }
    static FrameworkError codegen(std::string message) { return {Kind::Codegen, std::move(message)}; }
    static FrameworkError io(std::string message) { return {Kind::Io, std::move(message)}; }

    Kind kind() const { return m_kind; }
    // The carried text, unchanged.
    const std::string& message() const { return m_message; }

    // "command failed: {}" and its siblings, the carried text in place of the placeholder.
    std::string display() const;
    // `Command("text")`: the variant name and the text as a quoted, escaped literal.
    std::string debug() const;
    // The same on several lines: the literal on its own line, indented by four
    // blanks and followed by a comma, then the closing parenthesis.
    std::string debug_pretty() const;

    friend bool operator==(const FrameworkError&, const FrameworkError&) = default;

private:
    Kind m_kind;
    std::string m_message;
};

// The variant's name, for example "UnknownCommand".
std::string_view kind_name(FrameworkError::Kind kind);

} // namespace tirlo
