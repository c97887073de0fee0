// The update commands through the command table: the check's record on the
// wire, and the refusals of the two opening commands, which need no server.
#include "commands/command_table.hpp"
#include "commands/types/update_tables.hpp"
#include "wire/encode.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/msg_builder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zeradeza_client::commands {
namespace {

using zc_test::Bytes;
using zc_test::msg;

// The comparison is on encoded bytes, so a renamed key, a changed order or another value type
// fails it. Both cases expect a map of 8: a field without a value still sends its key.
TEST(UpdateCheckRecord, FieldsInOrderWithAbsentFileFieldsAsNil) {
    // Size 0 and the empty sha256 are present values here and must travel as 0 and "", not as nil.
    update::UpdateCheck found{"0.12.0", "v0.13.0", true, "a-linux-amd64", "https://h/a-linux-amd64", 0, "", true};
    EXPECT_EQ(wire::encode(found), msg()
                                       .map(8)
                                       .str("current")
                                       .str("0.12.0")
                                       .str("latest")
                                       .str("v0.13.0")
                                       .str("available")
                                       .boolean(true)
                                       .str("filename")
                                       .str("a-linux-amd64")
                                       .str("url")
                                       .str("https://h/a-linux-amd64")
                                       .str("size")
                                       .uint(0)
                                       .str("sha256")
                                       .str("")
                                       .str("signed")
                                       .boolean(true)
                                       .bytes());
    // The four optional file fields are empty and each expects nil after its key, which tells a
    // missing size apart from the 0 above.
    update::UpdateCheck none{"0.12.0", "0.13.0", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
    EXPECT_EQ(wire::encode(none), msg()
                                      .map(8)
                                      .str("current")
                                      .str("0.12.0")
                                      .str("latest")
                                      .str("0.13.0")
                                      .str("available")
                                      .boolean(false)
                                      .str("filename")
                                      .nil()
                                      .str("url")
                                      .nil()
                                      .str("size")
                                      .nil()
                                      .str("sha256")
                                      .nil()
                                      .str("signed")
                                      .boolean(false)
                                      .bytes());
}

class OpenCommands : public testing::Test {
protected:
    OpenCommands() {
        // The key is a copy of the name and the map takes the command over; std::move is only a
        // cast here, so name() still reads a live object.
        for (auto& command : command_table())
            m_commands.emplace(std::string(command->name()), std::move(command));
    }

    // Runs one command to its end and returns its result. A name missing from the table throws
    // from at(). The first argument is null, so this helper suits only calls that finish without
    // using it, such as the refusals below.
    tirlo::CommandResult call(const std::string& name, const Bytes& body) {
        return zc_test::run_async(m_commands.at(name)->call(nullptr, body));
    }

    std::map<std::string, std::unique_ptr<tirlo::Command>> m_commands;
};

// The error prefix tells two stages apart: a text that decodes but is turned down gives "command
// failed: ", while an argument of the wrong type gives the decode error.
TEST_F(OpenCommands, RefusalsAndUndecodableArguments) {
    auto url = call("open_url", msg().arr(1).str("file:///etc/passwd").bytes());
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().display(), "command failed: only http(s) URLs can be opened");

    auto path = call("open_update", msg().arr(1).str("/etc/passwd").bytes());
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().display(), "command failed: that file is not an update this app downloaded");

    // The integer 5 stands where open_url takes a text. Only the prefix of the error is compared,
    // as the rest is the decoder's own detail.
    auto undecodable = call("open_url", msg().arr(1).uint(5).bytes());
    ASSERT_FALSE(undecodable);
    EXPECT_TRUE(undecodable.error().display().starts_with("failed to decode command arguments: "))
        << undecodable.error().display();
}

} // namespace
} // namespace zeradeza_client::commands
