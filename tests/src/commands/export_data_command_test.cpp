// The `export_data` command end to end: a MessagePack request in, the file in
// a scratch Downloads folder, the path as a MessagePack string out.
#include "commands/command_frame.hpp"
#include "commands/command_table.hpp"
#include "commands/export_data.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "wire/decode.hpp"

#include "zc_test/async_run.hpp"
#include "zc_test/msg_builder.hpp"
#include "zc_test/scoped_env.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using zc_test::Bytes;
using zc_test::msg;

// Decodes and runs the command in one step: `body` is the raw MessagePack argument array, and the
// container is empty, so these calls get by without any registered service. The wrapper turns both
// decoding and command failures into the error side of the result, which lets the tests below
// check either through the same call.
tirlo::CommandResult call_export(const Bytes& body) {
    TableCommand<ExportDataCommand> command;
    return zc_test::run_async(command.call(std::make_shared<const tirlo::Container>(), body));
}

class ExportDataCommandTest : public testing::Test {
protected:
    void SetUp() override {
        m_root = zc_test::scratch_dir("export-command");
        fs::create_directories(m_root / "home" / "Downloads");
        fs::create_directories(m_root / "config");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a command reads it. `$HOME` is written literally, which is why HOME is set as well.
        std::ofstream(m_root / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
        m_env.set("HOME", (m_root / "home").string()).set("XDG_CONFIG_HOME", (m_root / "config").string());
    }

    fs::path downloads() const { return m_root / "home" / "Downloads"; }

private:
    fs::path m_root;
    zc_test::ScopedEnv m_env;
};

TEST_F(ExportDataCommandTest, WritesTheFileAndAnswersItsPath) {
    // Four elements are enough although the signature has five: the trailing `column_types` is
    // left out here. The nil cell must come out as an unquoted NULL, and the quote in O'Brien as
    // two.
    const Bytes body =
        msg().arr(4).str("SQL").str("people").arr(2).str("id").str("name").arr(2).arr(2).str("1").nil().arr(1).str(
            "O'Brien");
    auto result = call_export(body);
    ASSERT_TRUE(result) << result.error().display();

    // The answer is one MessagePack string; read it as a one-element array.
    Bytes wrapped{0x91};
    wrapped.insert(wrapped.end(), result->begin(), result->end());
    // 0x91 is the MessagePack header for an array of one element, so the decoder sees an argument
    // list holding just the path.
    auto path = wire::decode_args<std::string>(wrapped);
    ASSERT_TRUE(path) << path.error();
    const fs::path written(std::get<0>(*path));
    EXPECT_EQ(written.parent_path(), downloads());
    EXPECT_TRUE(written.filename().string().starts_with("people-"));

    // Binary mode keeps line endings as written, since the whole file is compared byte for byte.
    std::ifstream in(written, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string opening(db::loading_session_opening(model::Engine::MariaDb));
    const std::string closing(db::loading_session_closing(model::Engine::MariaDb));
    EXPECT_EQ(text.str(), opening +
                              "INSERT INTO `people` (`id`, `name`) VALUES ('1', NULL);\n"
                              "INSERT INTO `people` (`id`, `name`) VALUES ('O''Brien');\n" +
                              closing);
}

TEST_F(ExportDataCommandTest, FailuresReachTheInterfaceAndWriteNothing) {
    // The first body decodes and is refused by the command itself, which names the format in lower
    // case; the second has too few elements and fails before the command runs.
    struct Case {
        Bytes body;
        tirlo::FrameworkError::Kind kind;
        std::string display;
    };
    const Case cases[] = {
        {msg().arr(4).str("PDF").str("t").arr(0).arr(0), tirlo::FrameworkError::Kind::Command,
         "command failed: Unsupported export format: pdf"},
        {msg().arr(3).str("csv").str("t").arr(0), tirlo::FrameworkError::Kind::Decode,
         "failed to decode command arguments: invalid length 3, expected a tuple of size 5"},
    };
    for (const auto& c : cases) {
        auto result = call_export(c.body);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), c.kind);
        EXPECT_EQ(result.error().display(), c.display);
    }
    // Checked after the loop, so a file left by either case fails the test.
    EXPECT_TRUE(fs::is_empty(downloads()));
}

TEST(ExportDataRegistration, InTheCommandTableWithItsSignature) {
    const auto table = command_table();
    auto found = std::find_if(table.begin(), table.end(), [](const auto& c) { return c->name() == "export_data"; });
    // Stops here if the name is absent, because the iterator is dereferenced below.
    ASSERT_NE(found, table.end());
    tirlo::TypeCollection types;
    const auto signature = (*found)->describe(types);
    ASSERT_EQ(signature.args.size(), 5u);
    EXPECT_EQ(signature.args[3].name, "rows");
    // Cells are optional strings, which is what lets a row carry nil for NULL.
    EXPECT_EQ(signature.args[3].type,
              tirlo::TypeDesc::list(tirlo::TypeDesc::list(tirlo::TypeDesc::optional(tirlo::TypeDesc::string()))));
    EXPECT_EQ(signature.args[4].name, "column_types");
    EXPECT_EQ(signature.args[4].type, tirlo::TypeDesc::list(tirlo::TypeDesc::string()));
    EXPECT_EQ(signature.result, tirlo::TypeDesc::string());
}

} // namespace
} // namespace zeradeza_client::commands
