// The start-up modes of the real executable: which argument chooses which
// mode, and what each reports on standard error with which exit status.
#include "app/start_mode.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::app {
namespace {

// Tests the choice of mode at two levels. First choose_start_mode is called in this process on
// whole argument lists with the program name at index 0. Then run_program starts the real
// executable, which puts the program path in front by itself, so those lists begin at argument 1.
// There the exit status and the exact text on standard error are compared.
TEST(StartMode, OnlyAnExactFirstArgumentLeavesWindowMode) {
    const std::vector<std::pair<std::vector<std::string>, StartMode>> cases = {
        {{"prog"}, StartMode::Window},
        {{"prog", "--mcp"}, StartMode::Mcp},
        {{"prog", "--mcp", "x", "--apply-update"}, StartMode::Mcp},
        {{"prog", "--MCP"}, StartMode::Window},
        {{"prog", "-mcp"}, StartMode::Window},
        {{"prog", "--mcp=1"}, StartMode::Window},
        {{"prog", "x", "--mcp"}, StartMode::Window},
        {{"prog", "--apply-update"}, StartMode::ApplyUpdate},
        {{"prog", "--apply-update", "1", "a", "b"}, StartMode::ApplyUpdate},
        {{"prog", "--apply-updates"}, StartMode::Window},
        {{"prog", ""}, StartMode::Window},
    };
    for (const auto& [args, mode] : cases) {
        // The bare {"prog"} case has no args[1], so the size is checked before the label is read.
        SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
        EXPECT_EQ(choose_start_mode(args), mode);
    }
}

TEST(ProgramStart, ArgumentThatIsNotUtf8StartsNoMode) {
    // The byte 0xff occurs in no valid UTF-8 text, so the argument is refused although it begins
    // with --mcp.
    const auto run = zc_test::run_program({"--mcp\xff"});
    // The status is empty when the program was killed at the time limit or ended by a signal, so
    // this must hold before it is dereferenced.
    ASSERT_TRUE(run.status);
    EXPECT_EQ(*run.status, 2);
    EXPECT_EQ(run.err, "vozuvivo-ruduru: argument 1 is not valid UTF-8\n");
}

TEST(ProgramStart, ModesWhoseSubsystemIsMissingSayItAndFail) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--mcp", "extra"}, "vozuvivo-ruduru: the MCP server (--mcp) is not part of this build\n"},
        {{"--apply-update"}, "vozuvivo-ruduru: the update helper (--apply-update) is not part of this build\n"},
    };
    for (const auto& [args, err] : cases) {
        SCOPED_TRACE(args[0]);
        const auto run = zc_test::run_program(args);
        ASSERT_TRUE(run.status);
        EXPECT_EQ(*run.status, 1);
        EXPECT_EQ(run.err, err);
    }
}

} // namespace
} // namespace zeradeza_client::app
