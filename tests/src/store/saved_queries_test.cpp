// Saved queries: insert, replace, order by folder and name, delete.
#include "store_fixture.hpp"

#include <sqlite3.h>

namespace zeradeza_client::store {
namespace {

using testing::run;
using testing::StoreTest;

// Inserts and updates go through the same store call, so the tests tell them apart by whether an
// id is passed and by the rows read back.
class SavedQueriesTest : public StoreTest {
protected:
    // No id inserts a row; an id updates that row. A failed save is recorded without stopping the
    // test and gives -1.
    std::int64_t save(std::optional<std::int64_t> id, const std::string& name, const std::string& folder,
                      const std::string& sql = "SELECT 1") {
        auto saved = run(m_store.save_query(id, name, folder, sql, "conn", "db"));
        EXPECT_TRUE(saved) << saved.error();
        return saved.value_or(-1);
    }
    // A failed read also gives an empty vector, so a test must assert the size before it indexes
    // the rows.
    std::vector<SavedQuery> list() {
        auto rows = run(m_store.saved_queries());
        EXPECT_TRUE(rows) << rows.error();
        return rows.value_or(std::vector<SavedQuery>{});
    }

    // Bases are constructed before members, so XDG_DATA_HOME is already set when the store is
    // built.
    MetaStore m_store;
};

TEST_F(SavedQueriesTest, InsertsEvenEmptyAndRepeatedNames) {
    const auto first = save(std::nullopt, "", "");
    const auto second = save(std::nullopt, "Report", "");
    const auto third = save(std::nullopt, "Report", "");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    const auto rows = list();
    ASSERT_EQ(rows.size(), 3u);
    // All three rows share the empty folder, so the name decides, and "" sorts before "Report".
    EXPECT_EQ(rows[0].name, "");
    EXPECT_EQ(rows[0].connection_id, "conn");
    EXPECT_EQ(rows[0].database, "db");
    // A stamp such as "2000-01-01 00:00:00" has 10 + 1 + 8 = 19 characters.
    EXPECT_EQ(rows[0].updated_at.size(), 19u);
}

TEST_F(SavedQueriesTest, UpdateReplacesTextsAndAnswersTheIdEvenWhenMissing) {
    const auto id = save(std::nullopt, "old", "f", "SELECT 1");
    // Move the stamp back so the refresh shows.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_store.path().c_str(), &db), SQLITE_OK);
    // Stamps count whole seconds, so an insert and an update within one second would otherwise
    // look the same.
    sqlite3_exec(db, "UPDATE saved_queries SET updated_at = '2000-01-01 00:00:00'", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    auto updated = run(m_store.save_query(id, "new", "g", "SELECT 2", "conn-2", "db-2"));
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(*updated, id);
    auto rows = list();
    ASSERT_EQ(rows.size(), 1u);
    // The row's own stamp is copied into the expected value, which leaves the stamp to the next
    // check.
    EXPECT_EQ(rows[0], (SavedQuery{id, "new", "g", "SELECT 2", rows[0].updated_at, "conn-2", "db-2"}));
    // Comparing as text works because the fields have fixed widths and run from year to second.
    EXPECT_GT(rows[0].updated_at, "2000-01-01 00:00:00");

    // The returned id only echoes the argument; the row count shows whether anything was written.
    EXPECT_EQ(save(id + 100, "ghost", "g"), id + 100);
    EXPECT_EQ(list().size(), 1u) << "an update of a missing id creates nothing";
}

TEST_F(SavedQueriesTest, ListsByFolderThenNameInByteOrder) {
    save(std::nullopt, "b", "Work");
    save(std::nullopt, "a", "work");
    save(std::nullopt, "zeta", "");
    save(std::nullopt, "beta", "Work");
    save(std::nullopt, "Zulu", "Work");
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& q : list())
        order.emplace_back(q.folder, q.name);
    // Uppercase bytes come before lowercase ones: "Work" (W is 0x57) precedes "work" (w is 0x77),
    // and "Zulu" precedes "b". A prefix comes first, so "b" precedes "beta".
    const std::vector<std::pair<std::string, std::string>> expected{
        {"", "zeta"}, {"Work", "Zulu"}, {"Work", "b"}, {"Work", "beta"}, {"work", "a"}};
    EXPECT_EQ(order, expected);
}

TEST_F(SavedQueriesTest, DeleteRemovesOneAndIdsAreNotReused) {
    const auto low = save(std::nullopt, "a", "");
    const auto high = save(std::nullopt, "b", "");
    // The highest id is the one to delete: SQLite's default choice is the largest rowid present
    // plus one, which would hand this id out again.
    ASSERT_TRUE(run(m_store.delete_saved_query(high)));
    auto missing = run(m_store.delete_saved_query(high + 50));
    EXPECT_TRUE(missing) << missing.error();
    const auto rows = list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, low);
    EXPECT_GT(save(std::nullopt, "c", ""), high);
}

} // namespace
} // namespace zeradeza_client::store

namespace zeradeza_client::store {
namespace {

TEST(SavedQueryInterfaceIdTest, RefusesIdsBeyondThirtyTwoBits) {
    // The cases sit on both sides of each limit of a signed 32-bit integer, -2147483648 and
    // 2147483647.
    const std::pair<std::int64_t, bool> cases[] = {
        {0, true},
        {1, true},
        {2147483647, true},
        {-2147483648LL, true},
        {2147483648LL, false},
        {4294967297LL, false}, // would read as 1 if cut to its low 32 bits
        {-2147483649LL, false},
    };
    for (const auto& [id, fits] : cases) {
        SCOPED_TRACE(id);
        const auto narrowed = saved_query_interface_id(id);
        ASSERT_EQ(narrowed.has_value(), fits);
        if (fits) {
            EXPECT_EQ(*narrowed, id);
        } else {
            EXPECT_NE(narrowed.error().find(std::to_string(id)), std::string::npos) << narrowed.error();
        }
    }
}

} // namespace
} // namespace zeradeza_client::store
