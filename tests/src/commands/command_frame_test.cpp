// The command frame: decode, work, encode; what each failure becomes; and the
// signatures the commands report for the bindings.
#include "commands/app_info.hpp"
#include "commands/command_args.hpp"
#include "commands/command_frame.hpp"
#include "commands/command_table.hpp"
#include "commands/types/conn_config_table.hpp"
#include "wire/decode.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/msg_builder.hpp"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <gtest/gtest.h>

#include <atomic>

namespace zeradeza_client::commands {
namespace {

using zc_test::Bytes;
using zc_test::msg;

// Drives the command's coroutine to its end and returns the finished result, so the tests can stay
// plain synchronous code. Each call gets a new default-constructed container, so a command tested
// through here must not depend on anything having been put into one.
tirlo::CommandResult call(const tirlo::Command& command, const Bytes& body) {
    return zc_test::run_async(command.call(std::make_shared<const tirlo::Container>(), body));
}

// Counts entries into CancelledCommand::run. The tests that read it share it, so each sets it back
// to 0 before its call.
std::atomic<int> g_runs{0};

// Fails with a marker text after decoding its one text argument.
struct CancelledCommand {
    static constexpr std::string_view NAME = "test_cancelled";
    static constexpr std::array<std::string_view, 1> ARGS = {"id"};
    using Args = ArgsString;
    using Result = wire::Unit;
    static constexpr auto decode = decode_args_string;
    // Plain function that returns its result at once, where EchoCommand::run returns an awaitable;
    // TableCommand accepts both forms.
    static std::expected<Result, std::string> run(tirlo::ContainerRef, Args) {
        // Counted before the failure is returned, so a test can tell work that failed from work
        // that never began.
        ++g_runs;
        return std::unexpected("QUERY_CANCELLED: the query was cancelled.");
    }
};

// Takes the text by value: the coroutine keeps its own copy across the suspension, whatever
// happens to the caller's arguments meanwhile.
asio::awaitable<std::expected<std::optional<std::string>, std::string>> echo_later(std::optional<std::string> text) {
    // Give the runtime a turn, as real work would.
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    co_return text;
}

// Answers its optional text argument after waiting once.
struct EchoCommand {
    static constexpr std::string_view NAME = "test_echo";
    // Names pair with the types in Args by position: "text" with OptString, "config" with
    // ConnConfig.
    static constexpr std::array<std::string_view, 2> ARGS = {"text", "config"};
    using Args = std::tuple<OptString, model::ConnConfig>;
    using Result = std::optional<std::string>;
    static DecodeResult<Args> decode(Body body) { return wire::decode_args<OptString, model::ConnConfig>(body); }
    // Not a coroutine itself: it hands on the awaitable of echo_later, which already holds a copy
    // of the text when args goes away. The config is decoded but plays no part in the answer.
    static asio::awaitable<std::expected<Result, std::string>> run(tirlo::ContainerRef, Args args) {
        return echo_later(std::get<0>(args));
    }
};

// Expected MessagePack answer, a map of three string pairs. Its length adds up as 1 for the map
// head, 5 + 16 for name, 8 + 7 for version and 3 + 6 for os, 46 in all.
const Bytes APP_INFO_BYTES = [] {
    Bytes out = {0x83, 0xa4, 'n', 'a', 'm', 'e', 0xaf};
    for (char c : std::string_view("ZeradEZA Client"))
        out.push_back(static_cast<std::uint8_t>(c));
    // The version literal is split after \xa6 because a hex escape takes in as many hex digits as
    // follow, and the leading 0 of the version would become part of it.
    for (std::string_view part : {std::string_view("\xa7version\xa6"
                                                   "0.12.0"),
                                  std::string_view("\xa2os\xa5linux")}) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}();

TEST(AppInfo, AnswersTheSame46BytesWhateverTheBody) {
    ASSERT_EQ(APP_INFO_BYTES.size(), 46u);
    TableCommand<AppInfoCommand> command;
    // Neither an empty body, surplus arguments nor 0xc1, a byte MessagePack never uses, may turn
    // into a decode error: a command without arguments leaves its body unread.
    for (const Bytes& body : {Bytes{}, Bytes(msg().arr(0)), Bytes(msg().arr(2).uint(1).str("x")), Bytes{0xc1, 0xff}}) {
        auto result = call(command, body);
        ASSERT_TRUE(result) << result.error().display();
        EXPECT_EQ(*result, APP_INFO_BYTES);
    }
}

TEST(CommandFrame, DecodeFailureRunsNothing) {
    g_runs = 0;
    TableCommand<CancelledCommand> command;
    auto result = call(command, msg().arr(0));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), tirlo::FrameworkError::Kind::Decode);
    EXPECT_EQ(result.error().display(),
              "failed to decode command arguments: invalid length 0, expected a tuple of size 1");
    EXPECT_EQ(g_runs, 0);
}

TEST(CommandFrame, WorkFailureKeepsItsMarkerAtTheStart) {
    g_runs = 0;
    TableCommand<CancelledCommand> command;
    // One string satisfies the decoder, so the failure can come from run alone; the count of 1
    // below confirms it was entered once.
    auto result = call(command, msg().arr(1).str("c1"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), tirlo::FrameworkError::Kind::Command);
    EXPECT_EQ(result.error().display(), "command failed: QUERY_CANCELLED: the query was cancelled.");
    EXPECT_EQ(g_runs, 1);
}

TEST(CommandFrame, AwaitedWorkIsEncodedAndAbsentIsNil) {
    TableCommand<EchoCommand> command;
    // The config gives one of its 19 fields, as a map keyed by name, and still decodes, so the
    // other fields may be left out.
    auto absent = call(command, msg().arr(2).nil().map(1).str("id").str("c1"));
    ASSERT_TRUE(absent) << absent.error().display();
    EXPECT_EQ(*absent, Bytes{0xc0});
    // The same config as an array, its fields taken by position; id comes first.
    auto present = call(command, msg().arr(2).str("hi").arr(1).str("c1"));
    ASSERT_TRUE(present) << present.error().display();
    EXPECT_EQ(*present, (Bytes{0xa2, 'h', 'i'}));
}

TEST(CommandSignatures, NamesArgumentsAndRegistersNamedTypesOnce) {
    tirlo::TypeCollection types;
    TableCommand<EchoCommand> echo;
    const auto signature = echo.describe(types);
    EXPECT_EQ(signature.name, "test_echo");
    ASSERT_EQ(signature.args.size(), 2u);
    EXPECT_EQ(signature.args[0].name, "text");
    EXPECT_EQ(signature.args[0].type, tirlo::TypeDesc::optional(tirlo::TypeDesc::string()));
    EXPECT_EQ(signature.args[1].type, tirlo::TypeDesc::named("zeradeza_client::model::ConnConfig"));
    EXPECT_EQ(signature.result, tirlo::TypeDesc::optional(tirlo::TypeDesc::string()));
    // Describing again into the same collection must add nothing, or the count below would grow.
    echo.describe(types);
    EXPECT_EQ(types.size(), 3u); // the record and its two enumerations

    const auto* config = types.find("zeradeza_client::model::ConnConfig");
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->fields.size(), 19u);
    EXPECT_EQ(config->fields[3].name, "port");
    EXPECT_EQ(config->fields[3].type, tirlo::TypeDesc::primitive(tirlo::Primitive::U16));
    EXPECT_EQ(config->fields[11].type, tirlo::TypeDesc::named("zeradeza_client::model::Engine"));
    const auto* engine = types.find("zeradeza_client::model::Engine");
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->variants.size(), 5u);
    EXPECT_EQ(engine->variants[4].name, "ClickHouse");
}

TEST(CommandTable, RegistersAppInfoFirstWithItsSignature) {
    const auto table = command_table();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.front()->name(), "app_info");
    tirlo::TypeCollection types;
    const auto signature = table.front()->describe(types);
    EXPECT_TRUE(signature.args.empty());
    EXPECT_EQ(signature.result, tirlo::TypeDesc::named("zeradeza_client::commands::AppInfo"));
    const auto* info = types.find("zeradeza_client::commands::AppInfo");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->fields.size(), 3u);
    for (const auto& field : info->fields)
        EXPECT_EQ(field.type, tirlo::TypeDesc::string());
}

} // namespace
} // namespace zeradeza_client::commands
