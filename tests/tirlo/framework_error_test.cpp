/*
 * Checks the texts a FrameworkError makes from its kind and the message it carries. The display
 * form puts a fixed prefix before the unchanged message, while the debug forms write the kind's
 * name around the message as a quoted, escaped literal, on one line or spread over several.
 */
#include "tirlo/framework_error.hpp"

#include <gtest/gtest.h>

namespace {

using tirlo::FrameworkError;
using Kind = FrameworkError::Kind;

struct ErrorCase {
    Kind kind;
    const char* display;
    const char* debug;
};

TEST(FrameworkError, DisplayAndDebugFormsOfEveryKind) {
    const ErrorCase cases[] = {
        {Kind::Decode, "failed to decode command arguments: m", "Decode(\"m\")"},
        {Kind::Encode, "failed to encode command result: m", "Encode(\"m\")"},
        {Kind::UnknownCommand, "unknown command: m", "UnknownCommand(\"m\")"},
        {Kind::Command, "command failed: m", "Command(\"m\")"},
        {Kind::Codegen, "codegen failed: m", "Codegen(\"m\")"},
        {Kind::Io, "io error: m", "Io(\"m\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debug);
        FrameworkError error(c.kind, "m");
        EXPECT_EQ(error.display(), c.display);
        EXPECT_EQ(error.debug(), c.debug);
    }
}

TEST(FrameworkError, CarriedTextIsKeptUnchanged) {
    // Marker prefixes must survive so the interface can recognise them.
    auto error = FrameworkError::command("QUERY_CANCELLED: stopped");
    EXPECT_EQ(error.display(), "command failed: QUERY_CANCELLED: stopped");
    // An empty message still leaves the whole prefix, with its trailing space.
    EXPECT_EQ(FrameworkError::unknown_command("").display(), "unknown command: ");
}

TEST(FrameworkError, DebugFormEscapesTheLiteral) {
    auto error = FrameworkError::io("say \"hi\"\\\n\tend\x01\x7f é");
    EXPECT_EQ(error.debug(), "Io(\"say \\\"hi\\\"\\\\\\n\\tend\\u{1}\\u{7f} é\")");
    // A C1 control character is escaped as the decoding failures escape it.
    EXPECT_EQ(FrameworkError::io("a\xc2\x9b").debug(), "Io(\"a\\u{9b}\")");
}

TEST(FrameworkError, PrettyDebugFormPutsTheLiteralOnItsOwnLine) {
    auto error = FrameworkError::io("No such file or directory (os error 2)");
    // The literal is indented by four spaces and followed by a comma.
    EXPECT_EQ(error.debug_pretty(), "Io(\n    \"No such file or directory (os error 2)\",\n)");
}

} // namespace
