// The local store's commands through the command frame: arguments in, the
// store's answer encoded out, store failures as command failures.
#include "commands/command_frame.hpp"
#include "commands/command_table.hpp"
#include "commands/store_commands.hpp"
#include "store/keychain.hpp"
#include "store/meta_store.hpp"
#include "wire/decode.hpp"
#include "zc_test/msg_builder.hpp"
#include "zc_test/test_env.hpp"

#include <sqlite3.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace zeradeza_client::commands {
namespace {

using zc_test::Bytes;
using zc_test::msg;

const Bytes NIL = {0xc0};

// Decodes one result value with the same decoder that reads arguments.
template <class T> T decode_result(const Bytes& bytes) {
    Bytes wrapped = {0x91};
    wrapped.insert(wrapped.end(), bytes.begin(), bytes.end());
    auto decoded = wire::decode_args<T>(wrapped);
    EXPECT_TRUE(decoded) << decoded.error();
    return decoded ? std::get<0>(*decoded) : T{};
}

class StoreCommandsTest : public ::testing::Test {
protected:
    StoreCommandsTest() {
        m_data_home = zc_test::scratch_dir("store-commands");
        ::setenv("XDG_DATA_HOME", m_data_home.c_str(), 1);
        m_store = std::make_shared<store::MetaStore>();
        tirlo::Container container;
        container.bind(m_store);
        m_ctx = std::make_shared<const tirlo::Container>(std::move(container));
    }

    template <class Def> tirlo::CommandResult call(const Bytes& body) {
        TableCommand<Def> command;
        asio::io_context io;
        auto future = asio::co_spawn(io, command.call(m_ctx, body), asio::use_future);
        io.run();
        return future.get();
    }

    template <class Def> Bytes call_ok(const Bytes& body) {
        auto result = call<Def>(body);
        EXPECT_TRUE(result) << (result ? "" : result.error().display());
        return result.value_or(Bytes{});
    }

    std::filesystem::path m_data_home;
    std::shared_ptr<store::MetaStore> m_store;
    tirlo::ContainerRef m_ctx;
};

TEST(StoreCommandTable, RegistersTheStoreCommandsInTableOrder) {
    std::vector<std::string> names;
    for (const auto& command : command_table())
        names.emplace_back(command->name());
    const std::vector<std::string> expected{
        "er_layout",     "save_er_layout", "save_connection", "list_connections", "delete_connection",
        "query_history", "clear_history",  "save_query",      "saved_queries",    "delete_saved_query"};
    std::vector<std::string> ours;
    for (const auto& name : names) {
        if (std::find(expected.begin(), expected.end(), name) != expected.end()) ours.push_back(name);
    }
    EXPECT_EQ(ours, expected);
}

TEST(StoreCommandTable, DescribesTheStoreRecords) {
    tirlo::TypeCollection types;
    const auto history = TableCommand<QueryHistoryCommand>().describe(types);
    ASSERT_EQ(history.args.size(), 2u);
    EXPECT_EQ(history.args[0].name, "search");
    EXPECT_EQ(history.args[0].type, tirlo::TypeDesc::optional(tirlo::TypeDesc::string()));
    EXPECT_EQ(history.args[1].type, tirlo::TypeDesc::primitive(tirlo::Primitive::U32));
    const auto* entry = types.find("zeradeza_client::store::HistoryEntry");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->fields.size(), 10u);
    EXPECT_EQ(entry->fields[7].name, "error");
    EXPECT_EQ(entry->fields[7].type, tirlo::TypeDesc::optional(tirlo::TypeDesc::string()));

    const auto save = TableCommand<SaveQueryCommand>().describe(types);
    EXPECT_EQ(save.args[0].type, tirlo::TypeDesc::optional(tirlo::TypeDesc::primitive(tirlo::Primitive::I32)));
    EXPECT_EQ(save.result, tirlo::TypeDesc::primitive(tirlo::Primitive::I32));
    TableCommand<SavedQueriesCommand>().describe(types);
    const auto* saved = types.find("zeradeza_client::store::SavedQuery");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->fields.size(), 7u);
}

TEST_F(StoreCommandsTest, BadArgumentsFailBeforeTheStoreIsTouched) {
    auto result = call<SaveQueryCommand>(msg().arr(1).nil());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), tirlo::FrameworkError::Kind::Decode);
    EXPECT_FALSE(std::filesystem::exists(m_store->path()));
}

TEST_F(StoreCommandsTest, StoreFailureIsTheCommandFailure) {
    std::filesystem::create_directories(m_store->path());
    auto result = call<SavedQueriesCommand>(msg().arr(0));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), tirlo::FrameworkError::Kind::Command);
    EXPECT_EQ(result.error().message(), "unable to open database file");
}

TEST_F(StoreCommandsTest, SavedQueriesRoundTrip) {
    const Bytes first =
        call_ok<SaveQueryCommand>(msg().arr(6).nil().str("Top").str("").str("SELECT 1").str("c").str("d"));
    const auto id = decode_result<std::int32_t>(first);
    EXPECT_GT(id, 0);
    // The no-argument command never reads its body.
    auto listed = decode_result<std::vector<store::SavedQuery>>(call_ok<SavedQueriesCommand>({0xc1, 0xff}));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, id);
    EXPECT_EQ(listed[0].name, "Top");

    const Bytes again =
        call_ok<SaveQueryCommand>(msg().arr(6).sint(id).str("Renamed").str("F").str("SELECT 2").str("").str(""));
    EXPECT_EQ(decode_result<std::int32_t>(again), id);
    EXPECT_EQ(call_ok<DeleteSavedQueryCommand>(msg().arr(1).sint(id)), NIL);
    EXPECT_TRUE(decode_result<std::vector<store::SavedQuery>>(call_ok<SavedQueriesCommand>({})).empty());
}

TEST_F(StoreCommandsTest, SaveQueryRefusesARowIdBeyondThirtyTwoBits) {
    // Another tool moved the id sequence beyond what the interface carries.
    {
        asio::io_context io;
        auto pool = asio::co_spawn(io, m_store->pool(), asio::use_future);
        io.run();
        auto opened = pool.get();
        ASSERT_TRUE(opened);
        auto lease = (*opened)->acquire();
        ASSERT_TRUE(lease);
        ASSERT_EQ(
            sqlite3_exec(lease->db(), "INSERT INTO saved_queries (id) VALUES (4294967296)", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    auto result = call<SaveQueryCommand>(msg().arr(6).nil().str("x").str("").str("").str("").str(""));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), tirlo::FrameworkError::Kind::Command);
    EXPECT_NE(result.error().message().find("4294967297"), std::string::npos) << result.error().message();
}

TEST_F(StoreCommandsTest, HistoryListsClampedAndClears) {
    for (const char* sql : {"SELECT 1", "SELECT 2"}) {
        asio::io_context io;
        auto done =
            asio::co_spawn(io, m_store->record_history("c", "d", sql, "ok", 1, 2, std::nullopt), asio::use_future);
        io.run();
        ASSERT_TRUE(done.get());
    }
    auto one =
        decode_result<std::vector<store::HistoryEntry>>(call_ok<QueryHistoryCommand>(msg().arr(2).nil().uint(0)));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].sql, "SELECT 2");
    EXPECT_EQ(one[0].error, std::nullopt);
    auto found =
        decode_result<std::vector<store::HistoryEntry>>(call_ok<QueryHistoryCommand>(msg().arr(2).str("1").uint(50)));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].sql, "SELECT 1");

    EXPECT_EQ(call_ok<ClearHistoryCommand>(msg().arr(3)), NIL);
    EXPECT_TRUE(
        decode_result<std::vector<store::HistoryEntry>>(call_ok<QueryHistoryCommand>(msg().arr(2).nil().uint(9)))
            .empty());
}

TEST_F(StoreCommandsTest, ErLayoutsSaveReadAndRefuseOversize) {
    EXPECT_EQ(decode_result<std::string>(call_ok<ErLayoutCommand>(msg().arr(2).str("c").str("db"))), "");
    EXPECT_EQ(call_ok<SaveErLayoutCommand>(msg().arr(3).str("c").str("db").str("{\"x\":1}")), NIL);
    EXPECT_EQ(decode_result<std::string>(call_ok<ErLayoutCommand>(msg().arr(2).str("c").str("db"))), "{\"x\":1}");
    auto big = call<SaveErLayoutCommand>(msg().arr(3).str("c").str("db").str(std::string(2'000'001, ' ')));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().display(), "command failed: That layout is too large to store.");
}

TEST_F(StoreCommandsTest, ConnectionsSaveListAndDelete) {
    ZC_REQUIRE_ENV(bus, "DBUS_SESSION_BUS_ADDRESS");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    const std::string id = "store-commands-" + std::to_string(::getpid());
    const Bytes saved = call_ok<SaveConnectionCommand>(
        msg().arr(1).map(3).str("id").str(id).str("name").str("Prod DB").str("password").str("pw"));
    const auto config = decode_result<db::config::ConnConfig>(saved);
    EXPECT_EQ(config.id, id);
    EXPECT_EQ(config.password, "");
    EXPECT_EQ(store::keychain_get(id).value_or(std::nullopt), std::optional<std::string>("pw"));

    const auto listed = decode_result<std::vector<db::config::ConnConfig>>(call_ok<ListConnectionsCommand>({}));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], config);

    EXPECT_EQ(call_ok<DeleteConnectionCommand>(msg().arr(1).str(id)), NIL);
    EXPECT_TRUE(decode_result<std::vector<db::config::ConnConfig>>(call_ok<ListConnectionsCommand>({})).empty());
    EXPECT_EQ(store::keychain_get(id).value_or("error"), std::nullopt);
}

} // namespace
} // namespace zeradeza_client::commands
