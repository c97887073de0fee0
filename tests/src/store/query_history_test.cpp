// The query history: newest first, limit clamping, LIKE search, clearing.
#include "store_fixture.hpp"

#include <sqlite3.h>

#include <set>
#include <utility>

namespace zeradeza_client::store {
namespace {

using testing::history_row;
using testing::run;
using testing::StoreTest;

// Gives each test its own store and wraps the awaitable calls in plain functions. A failed call is
// recorded as a test failure inside the helper, so the tests deal with rows only.
class QueryHistoryTest : public StoreTest {
protected:
    void record(const std::string& sql, std::optional<std::string> error = std::nullopt) {
        // Worked out before error is moved from in the next statement. A row has status "error"
        // exactly when an error text is given.
        const std::string status = error ? "error" : "ok";
        auto done = run(m_store.record_history(history_row("conn-1", "shop", sql, status, 3, 7, std::move(error)),
                                               HistoryWrite::Written));
        // A failing ASSERT leaves only this helper; the calling test continues, already marked as
        // failed.
        ASSERT_TRUE(done) << done.error();
    }
    std::vector<HistoryEntry> list(std::optional<std::string> search, std::uint32_t limit) {
        auto rows = run(m_store.query_history(std::move(search), limit));
        EXPECT_TRUE(rows) << rows.error();
        // After a failure the caller gets an empty vector and need not check for one, though it
        // must test the size before it indexes.
        return rows ? *rows : std::vector<HistoryEntry>{};
    }
    // A set drops order and duplicates, so a search test states which texts match and not where
    // they stand.
    static std::set<std::string> sqls(const std::vector<HistoryEntry>& rows) {
        std::set<std::string> out;
        for (const auto& row : rows)
            out.insert(row.sql);
        return out;
    }

    // A member of the derived class, so it is built after the StoreTest part and destroyed before
    // it.
    MetaStore m_store;
};

TEST_F(QueryHistoryTest, RecordsNewestFirstWithAllFields) {
    record("SELECT 1");
    record("SELECT broken", "no such column");
    auto agent = run(m_store.record_history(
        history_row("conn-2", "", "SHOW TABLES", "ok", 12, 40, std::nullopt, "agent"), HistoryWrite::Written));
    ASSERT_TRUE(agent) << agent.error();

    const auto rows = list(std::nullopt, 200);
    ASSERT_EQ(rows.size(), 3u);
    // Ids grow with each insert, so newest first means falling ids.
    EXPECT_GT(rows[0].id, rows[1].id);
    EXPECT_GT(rows[1].id, rows[2].id);

    EXPECT_EQ(rows[0].connection_id, "conn-2");
    EXPECT_EQ(rows[0].source, "agent");
    EXPECT_EQ(rows[0].row_count, 12);
    EXPECT_EQ(rows[0].elapsed_ms, 40);
    EXPECT_EQ(rows[1].status, "error");
    EXPECT_EQ(rows[1].error, std::optional<std::string>("no such column"));
    EXPECT_EQ(rows[2].sql, "SELECT 1");
    EXPECT_EQ(rows[2].database, "shop");
    EXPECT_EQ(rows[2].status, "ok");
    EXPECT_EQ(rows[2].error, std::nullopt);
    EXPECT_EQ(rows[2].source, "");
    // The file stamps the row: UTC in "YYYY-MM-DD HH:MM:SS".
    ASSERT_EQ(rows[2].ran_at.size(), 19u);
    EXPECT_EQ(rows[2].ran_at[10], ' ');
}

TEST_F(QueryHistoryTest, LimitIsClamped) {
    // 505 rows are five more than the cap, so a result of 500 comes from the clamp and not from
    // running out of rows.
    for (int i = 0; i < 505; ++i) {
        ASSERT_TRUE(run(m_store.record_history(
            history_row("c", "", "SELECT " + std::to_string(i), "ok", 0, 0, std::nullopt), HistoryWrite::Written)));
    }
    // Pairs of requested limit and returned rows: 0 is raised to 1, 100000 is lowered to 500, and
    // values between pass unchanged.
    const std::pair<std::uint32_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {200, 200}, {500, 500}, {100000, 500}};
    for (const auto& [limit, expected] : cases) {
        SCOPED_TRACE(limit);
        const auto rows = list(std::nullopt, limit);
        ASSERT_EQ(rows.size(), expected);
        EXPECT_EQ(rows.front().sql, "SELECT 504");
    }
}

TEST_F(QueryHistoryTest, SearchIsLikeWithWildcards) {
    record("SELECT * FROM users");
    record("select name from Orders");
    // The empty text separates the wildcards: % matches zero or more characters and finds it, _
    // needs one character and does not.
    record("");
    record("UPDATE t SET a = 1");
    struct Case {
        std::optional<std::string> search;
        std::set<std::string> expected;
    };
    // The search text may stand anywhere in the statement and goes into the pattern unescaped, so
    // % and _ keep their LIKE meaning. SQLite's LIKE ignores case for ASCII letters, so orders
    // finds Orders. No search and an empty one both return everything.
    const Case cases[] = {
        {std::nullopt, {"SELECT * FROM users", "select name from Orders", "", "UPDATE t SET a = 1"}},
        {"", {"SELECT * FROM users", "select name from Orders", "", "UPDATE t SET a = 1"}},
        {"%", {"SELECT * FROM users", "select name from Orders", "", "UPDATE t SET a = 1"}},
        {"_", {"SELECT * FROM users", "select name from Orders", "UPDATE t SET a = 1"}},
        {" ", {"SELECT * FROM users", "select name from Orders", "UPDATE t SET a = 1"}},
        {"orders", {"select name from Orders"}},
        {"SELECT", {"SELECT * FROM users", "select name from Orders"}},
        {"a = 1", {"UPDATE t SET a = 1"}},
        {"missing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search.value_or("<nil>"));
        EXPECT_EQ(sqls(list(c.search, 200)), c.expected);
    }
}

TEST_F(QueryHistoryTest, ClearKeepsTheIdSequence) {
    record("SELECT 1");
    record("SELECT 2");
    const auto before = list(std::nullopt, 10);
    ASSERT_EQ(before.size(), 2u);
    auto cleared = run(m_store.clear_history());
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_TRUE(list(std::nullopt, 10).empty());
    record("SELECT 3");
    const auto after = list(std::nullopt, 10);
    ASSERT_EQ(after.size(), 1u);
    // Compares with the newest id from before the clearing. A plain rowid key would start again at
    // 1 in the emptied table, so this holds only while the table remembers its highest id.
    EXPECT_GT(after[0].id, before[0].id);
}

// Another connection holds the file's write lock, so queued rows wait in
// SQLite's busy handler while the test goes on; reads are not blocked.
class HeldWriteLock {
public:
    explicit HeldWriteLock(const std::filesystem::path& file) {
        sqlite3_open(file.c_str(), &m_db);
        // BEGIN IMMEDIATE takes the write lock at once, whereas a plain BEGIN would wait for the
        // first write. A constructor cannot use ASSERT, so the outcome is kept for the test to
        // check through held().
        m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldWriteLock() {
        // Ends the transaction before the close, also when a test returns early on a failed
        // ASSERT.
        release();
        sqlite3_close(m_db);
    }
    bool held() const { return m_held; }
    void release() {
        // exchange() clears the flag as it reads it, so an explicit release followed by the
        // destructor rolls back once.
        if (std::exchange(m_held, false)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

TEST_F(QueryHistoryTest, QueuedRowsAreWrittenInOrderBeforeAnyLaterRead) {
    list(std::nullopt, 1); // creates the file
    HeldWriteLock lock(m_store.path());
    ASSERT_TRUE(lock.held());
    // Queuing answers while the rows cannot be written yet.
    for (int i = 1; i <= 3; ++i) {
        // Success for a queued row means it was accepted; with the lock held it cannot be in the
        // file yet.
        auto queued = run(m_store.record_history(
            history_row("c", "", "SELECT " + std::to_string(i), "ok", i, 0, std::nullopt), HistoryWrite::Queued));
        ASSERT_TRUE(queued) << queued.error();
    }
    lock.release();
    // The writer is still backing off in the busy handler; the read waits
    // for it rather than racing it.
    const auto rows = list(std::nullopt, 10);
    // All three rows are there, and newest first turns the writing order 1, 2, 3 into 3, 2, 1.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].sql, "SELECT 3");
    EXPECT_EQ(rows[1].sql, "SELECT 2");
    EXPECT_EQ(rows[2].sql, "SELECT 1");
}

TEST_F(QueryHistoryTest, ClearRemovesRowsQueuedBeforeIt) {
    // The folder and tables must exist before the lock is taken: sqlite3_open creates no folders,
    // and the store could not set up its schema against a held lock.
    list(std::nullopt, 1);
    HeldWriteLock lock(m_store.path());
    ASSERT_TRUE(lock.held());
    auto queued =
        run(m_store.record_history(history_row("c", "", "SELECT 1", "ok", 1, 0, std::nullopt), HistoryWrite::Queued));
    ASSERT_TRUE(queued) << queued.error();
    lock.release();
    auto cleared = run(m_store.clear_history());
    ASSERT_TRUE(cleared) << cleared.error();
    // Written once every row queued before it is: the queued row, had the
    // clearing not waited for it, is in by then.
    record("SELECT 2");
    const auto rows = list(std::nullopt, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sql, "SELECT 2");
}

TEST_F(QueryHistoryTest, FailsWithTheStoreTextWhenTheFileCannotOpen) {
    // A folder in the place of the file makes each open fail.
    std::filesystem::create_directories(m_store.path());
    auto rows = run(m_store.query_history(std::nullopt, 10));
    ASSERT_FALSE(rows);
    auto recorded =
        run(m_store.record_history(history_row("c", "", "SELECT 1", "ok", 0, 0, std::nullopt), HistoryWrite::Written));
    ASSERT_FALSE(recorded);
    EXPECT_EQ(recorded.error(), rows.error());
    // Queuing must not hide a failed open: the caller gets the same text as for a direct write.
    auto queued =
        run(m_store.record_history(history_row("c", "", "SELECT 1", "ok", 0, 0, std::nullopt), HistoryWrite::Queued));
    ASSERT_FALSE(queued);
    EXPECT_EQ(queued.error(), rows.error());
}

} // namespace
} // namespace zeradeza_client::store
