// Reading rows by key from a real SQLite file: keys asked for once per
// (table, column), rows already in the slice marked for their children when
// their key comes again, and a failed key query passed on.
#include "tools/subset/slice_walk.hpp"

#include "zc_test/broker_fixture.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace zeradeza_client::tools::subset {
namespace {

using Positions = std::vector<std::size_t>;

class FetchRowsByKeys : public db::BrokerTest {
protected:
    void SetUp() override {
        const auto path = zc_test::scratch_dir("fetch-keys-" + std::to_string(::getpid())) + "/data.db";
        sqlite3* file = nullptr;
        sqlite3_open(path.c_str(), &file);
        ASSERT_EQ(
            sqlite3_exec(file,
                         "DROP TABLE IF EXISTS t; CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT);"
                         "INSERT INTO t VALUES ('1', 'a'), ('2', 'b'), ('', 'empty'), ('it''s', 'q'), ('ab', 'text'), "
                         "(X'6162', 'blob');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(file);
        model::ConnConfig record;
        record.id = "lite";
        record.engine = model::Engine::Sqlite;
        record.path = path;
        auto conn = run(zc_test::open_connection(*m_broker, record));
        db::catalog::ErModel model;
        model.tables = {{"t", {{"id", "TEXT", false, true, false}, {"v", "TEXT", true, false, false}}},
                        {"gone", {{"id", "TEXT", false, true, false}}}};
        m_state = make_slice_state(std::move(conn), "main", std::move(model));
    }

    std::expected<Positions, std::string> fetch(std::string table, std::vector<KeyValue> keys, bool children) {
        return run(
            fetch_rows_by_keys(m_state, std::move(table), "id", std::move(keys), SliceReason::Referencing, children));
    }

    SliceState m_state;
};

TEST_F(FetchRowsByKeys, KeysAreAskedOnceAndOldKeysMarkPresentRows) {
    // Row '1' arrives as a parent: present, but not followed.
    auto parents = run(fetch_rows_by_keys(m_state, "t", "id", {"1"}, SliceReason::Referenced, false));
    ASSERT_TRUE(parents) << parents.error();
    EXPECT_EQ(*parents, Positions{0});
    EXPECT_TRUE(m_state.slice.at("t").expand.empty());

    // Asked again as a child together with new keys: '1' is not read again
    // but now marked; the empty text and a quoted key are keys like others.
    auto children = fetch("t", {"1", "it's", "", "missing"}, true);
    ASSERT_TRUE(children) << children.error();
    EXPECT_EQ(*children, (Positions{0, 1, 2}));
    const auto& slice = m_state.slice.at("t");
    // Read in ascending key order: '' before "it's".
    EXPECT_EQ(slice.rows[1], (model::Row{"", "empty"}));
    EXPECT_EQ(slice.rows[2], (model::Row{"it's", "q"}));
    EXPECT_EQ(slice.expand, (std::unordered_set<std::size_t>{0, 1, 2}));
    EXPECT_EQ(slice.reason, SliceReason::Referenced);
    EXPECT_EQ(m_state.total_rows, 3u);
    const std::set<KeyValue> asked = {"1", "it's", "", "missing"};
    EXPECT_EQ(m_state.requested.at({"t", "id"}), asked);

    // Everything asked before and already marked: nothing to do.
    auto again = fetch("t", {"1", "missing"}, true);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->empty());
}

// A blob key and the text of the same bytes are two keys, each reading its
// own row, and each marks only its own row when it comes again as a child's:
// a key read without its class (from a typed column) is a text, never a blob.
TEST_F(FetchRowsByKeys, ABlobKeyAndATextKeyReachTheirOwnRows) {
    const KeyValue blob("ab", db::ValueClass::Blob);
    auto parents = run(fetch_rows_by_keys(m_state, "t", "id", {blob, "ab"}, SliceReason::Referenced, false));
    ASSERT_TRUE(parents) << parents.error();
    EXPECT_EQ(*parents, (Positions{0, 1}));
    const auto& slice = m_state.slice.at("t");
    EXPECT_EQ(slice.rows, (std::vector<model::Row>{{"ab", "text"}, {"ab", "blob"}}));
    for (const auto& [key, marked] : std::vector<std::pair<KeyValue, Positions>>{{"ab", {0}}, {blob, {1}}}) {
        SCOPED_TRACE(key.held_as ? "blob" : "text");
        auto children = fetch("t", {key}, true);
        ASSERT_TRUE(children) << children.error();
        EXPECT_EQ(*children, marked);
    }
    EXPECT_EQ(m_state.total_rows, 2u);
}

TEST_F(FetchRowsByKeys, FailedQueryIsPassedOn) {
    auto failed = fetch("gone", {"1"}, false);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("no such table: gone"), std::string::npos) << failed.error();
}

} // namespace
} // namespace zeradeza_client::tools::subset
