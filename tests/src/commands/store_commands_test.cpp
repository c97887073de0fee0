// The store commands through the command table against a real meta.db:
// arguments decoded, the one `MetaStore` found, results encoded.
#include "commands/command_table.hpp"
#include "commands/types/conn_config_table.hpp"
#include "commands/types/store_tables.hpp"
#include "store/meta_store.hpp"
#include "wire/decode.hpp"
#include "zc_test/command_caller.hpp"
#include "zc_test/msg_builder.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

namespace zeradeza_client::commands {
namespace {

using zc_test::Bytes;
using zc_test::msg;

// Each test starts with an empty store of its own and reaches it in two ways: through the command
// table, or by resolving the `MetaStore` from the same container to prepare state that no command
// would create.
class StoreCommands : public testing::Test {
protected:
    StoreCommands() {
        // ctest runs every test in its own process, in parallel: one folder each.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        ::setenv("XDG_DATA_HOME", zc_test::scratch_dir(std::string("cmdlayer-") + info->name()).c_str(), 1);
        // The data folder is set before the store is created. The container is filled while it can
        // still be changed, then moved into a shared const one, so every binding has to be made
        // before that move.
        tirlo::Container container;
        container.bind(std::make_shared<store::MetaStore>());
        m_ctx = std::make_shared<const tirlo::Container>(std::move(container));
        m_caller.emplace(m_ctx);
    }

    // Gives the plain result, for tests that look at an error or at the exact bytes; `call_as`
    // decodes the answer into a type.
    tirlo::CommandResult call(const std::string& name, const Bytes& body) { return m_caller->call(name, body); }
    template <class T> T call_as(const std::string& name, const Bytes& body) {
        return m_caller->call_as<T>(name, body);
    }

    // Declared before the caller that is built from it, so it is also destroyed after it.
    tirlo::ContainerRef m_ctx;
    // Optional because the caller needs the container, which is ready only at the end of the
    // constructor body.
    std::optional<zc_test::CommandCaller> m_caller;
};

TEST_F(StoreCommands, ConnectionsSaveListAndDelete) {
    using model::ConnConfig;
    EXPECT_TRUE(call_as<std::vector<ConnConfig>>("list_connections", {}).empty());

    // One argument, itself a map of four named fields. The engine travels as a number, and 3 must
    // come back as `Sqlite`.
    auto saved = call_as<ConnConfig>("save_connection", msg()
                                                            .arr(1)
                                                            .map(4)
                                                            .str("id")
                                                            .str("cmdlayer-c1")
                                                            .str("name")
                                                            .str("Reports")
                                                            .str("engine")
                                                            .uint(3)
                                                            .str("path")
                                                            .str("/tmp/x.db"));
    EXPECT_EQ(saved.id, "cmdlayer-c1");
    EXPECT_EQ(saved.engine, model::Engine::Sqlite);

    // A body of garbage is no matter for a command without arguments.
    const auto listed = call_as<std::vector<ConnConfig>>("list_connections", {0xc1, 0x00});
    ASSERT_EQ(listed.size(), 1u);
    // The list must return exactly what the save answered, field for field.
    EXPECT_EQ(listed[0], saved);

    auto deleted = call("delete_connection", msg().arr(1).str("cmdlayer-c1"));
    ASSERT_TRUE(deleted) << deleted.error().display();
    // 0xc0 is nil in MessagePack, the answer of a command that has nothing to return.
    EXPECT_EQ(*deleted, Bytes{0xc0});
    EXPECT_TRUE(call_as<std::vector<ConnConfig>>("list_connections", msg().arr(0)).empty());
}

TEST_F(StoreCommands, SavedQueriesAnswerTheirInterfaceId) {
    // A nil id asks for a new row, and the answer is the id it was given.
    const auto id = call_as<std::int32_t>(
        "save_query", msg().arr(6).nil().str("Top").str("reports").str("select 1").str("c1").str("db"));
    EXPECT_GT(id, 0);
    // Passing that id back changes the row in place: the id stays the same, and the list below
    // holds one query with the new name, not two.
    const auto again = call_as<std::int32_t>(
        "save_query", msg().arr(6).sint(id).str("Top 2").str("reports").str("select 2").str("c1").str("db"));
    EXPECT_EQ(again, id);

    const auto queries = call_as<std::vector<store::SavedQuery>>("saved_queries", {});
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].name, "Top 2");
    EXPECT_EQ(queries[0].id, id);

    auto deleted = call("delete_saved_query", msg().arr(1).sint(id));
    ASSERT_TRUE(deleted) << deleted.error().display();
    EXPECT_EQ(*deleted, Bytes{0xc0});
    EXPECT_TRUE(call_as<std::vector<store::SavedQuery>>("saved_queries", {}).empty());
}

TEST_F(StoreCommands, HistoryListsAndClears) {
    // The row is written straight to the store, because the commands under test here only read and
    // clear the history.
    auto store = m_ctx->resolve<store::MetaStore>();
    store::HistoryEntry row;
    row.connection_id = "c1";
    row.database = "db";
    row.sql = "select 1";
    row.status = "ok";
    row.row_count = 1;
    row.elapsed_ms = 2;
    ASSERT_TRUE(zc_test::run_async(store->record_history(std::move(row), store::HistoryWrite::Written)));

    // The first argument is nil here and "sel" after the clearing. As "sel" occurs in the stored
    // SQL, the empty list at the end is not due to a text that the row lacks.
    const auto entries = call_as<std::vector<store::HistoryEntry>>("query_history", msg().arr(2).nil().uint(10));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sql, "select 1");
    EXPECT_EQ(entries[0].error, std::nullopt);

    // 0x93 announces an array of three and nothing follows it. The command takes no arguments, so
    // the broken body does not stop it.
    auto cleared = call("clear_history", {0x93});
    ASSERT_TRUE(cleared) << cleared.error().display();
    EXPECT_EQ(*cleared, Bytes{0xc0});
    EXPECT_TRUE(call_as<std::vector<store::HistoryEntry>>("query_history", msg().arr(2).str("sel").uint(10)).empty());
}

TEST_F(StoreCommands, ErLayoutsRoundTripAndRefuseOversizedOnes) {
    // A layout that was never saved reads as an empty string, not as an error.
    EXPECT_EQ(call_as<std::string>("er_layout", msg().arr(2).str("c1").str("db")), "");
    auto saved = call("save_er_layout", msg().arr(3).str("c1").str("db").str("{\"t\":[1,2]}"));
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(*saved, Bytes{0xc0});
    // The text comes back unchanged, byte for byte.
    EXPECT_EQ(call_as<std::string>("er_layout", msg().arr(2).str("c1").str("db")), "{\"t\":[1,2]}");

    // One character more than two million. The refusal is an ordinary command failure with a
    // message of its own.
    auto too_large = call("save_er_layout", msg().arr(3).str("c1").str("db").str(std::string(2'000'001, 'x')));
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().display(), "command failed: That layout is too large to store.");
}

TEST_F(StoreCommands, UndecodableArgumentsNeverReachTheStore) {
    // Five values where six are expected: the last one is left out. Decoding fails as a whole, and
    // the list below shows that no partial row was stored.
    auto refused = call("save_query", msg().arr(5).nil().str("n").str("f").str("s").str("c"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "failed to decode command arguments: invalid length 5, expected a tuple of size 6");
    EXPECT_TRUE(call_as<std::vector<store::SavedQuery>>("saved_queries", {}).empty());
}

// The folder is made before the first command of the test, so the first opening of the store
// already fails. SQLite's own error text then reaches the caller behind the usual prefix.
TEST_F(StoreCommands, StoreFailuresBecomeCommandFailures) {
    // A folder where the file belongs cannot be opened as a database.
    std::filesystem::create_directories(m_ctx->resolve<store::MetaStore>()->path());
    auto listed = call("list_connections", {});
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().display(), "command failed: unable to open database file");
}

TEST_F(StoreCommands, SaveQueryRefusesARowIdBeyondThirtyTwoBits) {
    // The row has to go in by plain SQL through the store's own pool, as ids sent through the
    // interface have 32 bits.
    auto store = m_ctx->resolve<store::MetaStore>();
    auto pool = zc_test::run_async(store->pool());
    ASSERT_TRUE(pool) << pool.error();
    {
        // Another tool moved the id sequence past what the interface carries.
        auto lease = (*pool)->acquire();
        // The lease lives only inside this block, so it is given up before `save_query` runs.
        ASSERT_TRUE(lease);
        // 4294967296 is 2 to the power of 32. The next id SQLite hands out is one higher,
        // 4294967297, which no 32-bit integer can hold.
        ASSERT_EQ(
            sqlite3_exec(lease->db(), "INSERT INTO saved_queries (id) VALUES (4294967296)", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    auto saved = call("save_query", msg().arr(6).nil().str("n").str("").str("select 1").str("").str(""));
    ASSERT_FALSE(saved);
    // The arguments were fine, so this is a command failure and not a decoding one.
    EXPECT_EQ(saved.error().kind(), tirlo::FrameworkError::Kind::Command);
    // The message must show the full id. Cut down to 32 bits it would be 1, which looks like a
    // valid id but names another row.
    EXPECT_NE(saved.error().message().find("4294967297"), std::string::npos) << saved.error().message();
}

} // namespace
} // namespace zeradeza_client::commands
