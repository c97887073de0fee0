// The agent settings through the command table, over a real meta.db: how
// stored values read, what the commands store and answer.
#include "commands/types/mcp_tables.hpp"
#include "mcp/mcp_settings.hpp"
#include "store/meta_store.hpp"
#include "wire/decode.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/command_caller.hpp"
#include "zc_test/msg_builder.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace zeradeza_client::mcp {
namespace {

using zc_test::msg;

// Runs the two settings commands through a command caller against a store in a scratch folder, and
// compares their answers with the raw values kept under mcp.connections and mcp.max_rows. The
// helpers work on two levels: settings() and set() go through the commands, while store() and
// stored() go straight to the store. Both levels share one MetaStore object, so a value planted on
// one side is seen on the other.
class McpSettingsCommands : public ::testing::Test {
protected:
    McpSettingsCommands() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_data_dir = zc_test::scratch_dir(std::string("mcp-settings-") + info->name());
        ::setenv("XDG_DATA_HOME", m_data_dir.c_str(), 1);
        // Made after XDG_DATA_HOME points at the scratch folder, so that each test starts with
        // nothing stored.
        m_store = std::make_shared<store::MetaStore>();
        tirlo::Container container;
        // The commands get the same store object the helpers use, not a second one on the same
        // folder.
        container.bind(m_store);
        m_caller.emplace(std::make_shared<const tirlo::Container>(std::move(container)));
    }

    McpSettings settings() { return m_caller->call_as<McpSettings>("mcp_settings", {}); }

    McpSettings set(const std::vector<std::string>& ids, std::uint32_t max_rows) {
        // The arguments are an array of two: the ids as an inner array, then the cap. For {"a"}
        // and 10 that is arr(2), arr(1), str "a", uint 10, and each length has to match what
        // follows it.
        auto body = msg().arr(2).arr(static_cast<std::uint32_t>(ids.size()));
        for (const auto& id : ids)
            body.str(id);
        body.uint(max_rows);
        return m_caller->call_as<McpSettings>("set_mcp_settings", body);
    }

    // Skips the command and its clamping, so tests can plant values that set_mcp_settings would
    // not write.
    void store(const std::string& key, const std::string& value) {
        auto written = zc_test::run_async(m_store->set_setting({{key, value}}));
        ASSERT_TRUE(written) << written.error();
    }

    std::string stored(const std::string& key) {
        auto all = zc_test::run_async(m_store->settings());
        EXPECT_TRUE(all) << all.error();
        // A failed read also gives "(missing)", but it has already failed the test by then.
        return all && all->contains(key) ? all->at(key) : "(missing)";
    }

    std::string m_data_dir;
    std::shared_ptr<store::MetaStore> m_store;
    std::optional<zc_test::CommandCaller> m_caller;
};

TEST_F(McpSettingsCommands, NothingStoredReadsAsNothingSharedAndAHundredRows) {
    const auto read = settings();
    EXPECT_EQ(read.connections, std::vector<std::string>{});
    EXPECT_EQ(read.max_rows, 100u);
    EXPECT_EQ(read.executable, std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST_F(McpSettingsCommands, StoredRowCapReadsClampedOrAsTheDefault) {
    // A value counts as a number if it is all digits after at most one plus sign and fits 32 bits;
    // it is then clamped to 1..1000. So 4294967295 reads as 1000, but 4294967296 no longer fits
    // and reads as the default 100, as do blanks, signs alone and trailing text.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"0", 1},       {"5000", 1000},      {"+50", 50},          {"007", 7},   {"1000", 1000},
        {"1", 1},       {" 50", 100},        {"-5", 100},          {"+", 100},   {"", 100},
        {"50abc", 100}, {"4294967296", 100}, {"4294967295", 1000}, {"50 ", 100}, {"5.0", 100},
        {"++5", 100},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE("stored: '" + value + "'");
        store("mcp.max_rows", value);
        EXPECT_EQ(settings().max_rows, expected);
    }
}

TEST_F(McpSettingsCommands, StoredIdListReadsOnlyAsAnArrayOfStrings) {
    // The list is taken whole or not at all: ["a",1] reads as empty, not as {"a"}. White space
    // around the JSON is accepted, but a byte order mark or text after the array is not.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {R"(["a","b"])", {"a", "b"}},
        {" [ \"a\" ,\t\"b\"\r\n] \n", {"a", "b"}},
        {"[]", {}},
        {"", {}},
        {"null", {}},
        {R"({"a":"b"})", {}},
        {R"(["a",1])", {}},
        {R"(["a"] x)", {}},
        {R"(["a"]["b"])", {}},
        {R"(["a",])", {}},
        {"\"a\"", {}},
        {"\xEF\xBB\xBF[\"a\"]", {}},
        {R"(["a",1e999])", {}},
        {R"(["a",123456789012345678901234567890])", {}},
        {"[\"a\xff\"]", {}},
        {R"(["\ud800"])", {}},
        {std::string(100'000, '['), {}},
        {std::string(100'000, '[') + std::string(100'000, ']'), {}},
    };
    for (const auto& [value, expected] : cases) {
        // Cut to 80 characters because the nested cases are 100,000 brackets long or more.
        SCOPED_TRACE("stored: '" + value.substr(0, 80) + "'");
        store("mcp.connections", value);
        EXPECT_EQ(settings().connections, expected);
    }
}

TEST_F(McpSettingsCommands, SetStoresTheClampedCapAndAnswersWhatIsStored) {
    // Zero is raised to 1 in the store itself, so the clamp happens on writing as well as on
    // reading.
    auto answer = set({}, 0);
    EXPECT_EQ(stored("mcp.connections"), "[]");
    EXPECT_EQ(stored("mcp.max_rows"), "1");
    EXPECT_EQ(answer.connections, std::vector<std::string>{});
    EXPECT_EQ(answer.max_rows, 1u);
    EXPECT_FALSE(answer.executable.empty());

    answer = set({"only"}, 4294967295u);
    EXPECT_EQ(stored("mcp.max_rows"), "1000");
    EXPECT_EQ(answer.max_rows, 1000u);

    // Order, duplicates and ids that name no saved connection are all kept as given.
    answer = set({"b", "a", "b", "no-such-connection"}, 250);
    EXPECT_EQ(stored("mcp.connections"), R"(["b","a","b","no-such-connection"])");
    EXPECT_EQ(stored("mcp.max_rows"), "250");
    EXPECT_EQ(answer.connections, (std::vector<std::string>{"b", "a", "b", "no-such-connection"}));
    EXPECT_EQ(settings(), answer);
}

TEST_F(McpSettingsCommands, IdsAreStoredEscapedAndReadBackUnchanged) {
    const std::vector<std::string> ids = {"say \"hi\"", "line\nfeed", "tab\tback\\slash", std::string("\x01\x1f", 2),
                                          "caf\xC3\xA9 \xE2\x96\xB8"};
    const auto answer = set(ids, 10);
    EXPECT_EQ(stored("mcp.connections"), R"(["say \"hi\"","line\nfeed","tab\tback\\slash","\u0001\u001f","caf)"
                                         "\xC3\xA9 \xE2\x96\xB8"
                                         R"("])");
    EXPECT_EQ(answer.connections, ids);
}

TEST_F(McpSettingsCommands, MalformedArgumentsChangeNothing) {
    // An outer array of one fails at its length, before anything is stored.
    auto result = m_caller->call("set_mcp_settings", msg().arr(1).arr(0));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(),
              "failed to decode command arguments: invalid length 1, expected a tuple of size 2");
    EXPECT_EQ(stored("mcp.connections"), "(missing)");
}

TEST_F(McpSettingsCommands, AnUnreadableStoreFailsWithItsText) {
    // A file where the store's folder should be: the store cannot open.
    const auto folder = std::filesystem::path(m_data_dir) / "ZeradEZA Client";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command runs.
    std::ofstream(folder) << "not a folder";
    auto result = m_caller->call("mcp_settings", {});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().display().starts_with("command failed: ")) << result.error().display();
    // The loader called directly hands back the failure as an error value.
    auto loaded = zc_test::run_async(load_mcp_settings(*m_store));
    ASSERT_FALSE(loaded);
    EXPECT_FALSE(loaded.error().empty());
}

} // namespace
} // namespace zeradeza_client::mcp
