// The store's connection pool: its limit and wait, the check before a
// connection is reused, retirement, and the wait on another process's lock.
#include "store/sqlite_pool.hpp"
#include "store/sqlite_statement.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::store {
namespace {

using namespace std::chrono_literals;

// Each caller passes a different name, so no two pools share a database file.
std::filesystem::path fresh_file(const std::string& name) {
    return std::filesystem::path(zc_test::scratch_dir("store-pool-" + name)) / "pool.db";
}

// Runs a single statement. Text that does not compile, such as a query on a missing table, fails
// in prepare; a lock met while executing fails in run. Both come back as the error text.
std::expected<void, std::string> exec(sqlite3* db, std::string_view sql) {
    auto statement = SqliteStatement::prepare(db, sql);
    if (!statement) return std::unexpected(statement.error());
    return statement->run();
}

template <typename T> using StoreResult = std::expected<T, std::string>;

TEST(SqlitePoolTest, OpeningFailsWithSqliteText) {
    // SQLite creates a missing database file but not a missing folder, so this open cannot
    // succeed.
    auto pool = SqlitePool::open("/nonexistent-folder-for-store-tests/x.db");
    ASSERT_FALSE(pool);
    EXPECT_EQ(pool.error(), "unable to open database file");
}

TEST(SqlitePoolTest, WaitsUpToTheTimeoutWhenAllConnectionsAreOut) {
    SqlitePoolOptions options;
    // With a single connection allowed, the second acquire cannot be served by opening another.
    options.max_connections = 1;
    options.acquire_timeout = 50ms;
    auto pool = SqlitePool::open(fresh_file("limit"), options);
    ASSERT_TRUE(pool) << pool.error();
    {
        auto held = (*pool)->acquire();
        ASSERT_TRUE(held) << held.error();
        // The lease is held by this same thread, so nothing can return it during the wait and the
        // full 50 ms must pass.
        auto waiting = (*pool)->acquire();
        ASSERT_FALSE(waiting);
        EXPECT_EQ(waiting.error(), "timed out waiting for a connection to meta.db");
    }
    EXPECT_TRUE((*pool)->acquire()) << "a returned connection is handed out again";
}

TEST(SqlitePoolTest, ConnectionLeftInATransactionIsNotReused) {
    SqlitePoolOptions options;
    // The limit of one makes the second acquire deal with the place taken by the abandoned
    // connection.
    options.max_connections = 1;
    const auto file = fresh_file("txn");
    auto pool = SqlitePool::open(file, options);
    ASSERT_TRUE(pool) << pool.error();
    {
        auto lease = (*pool)->acquire();
        ASSERT_TRUE(lease);
        ASSERT_TRUE(exec(lease->db(), "CREATE TABLE t (x)"));
        ASSERT_TRUE(exec(lease->db(), "BEGIN IMMEDIATE"));
        ASSERT_TRUE(exec(lease->db(), "INSERT INTO t VALUES (1)"));
    }
    auto lease = (*pool)->acquire();
    ASSERT_TRUE(lease) << lease.error();
    // SQLite reports nonzero here outside a transaction and zero between BEGIN and its COMMIT or
    // ROLLBACK.
    EXPECT_NE(sqlite3_get_autocommit(lease->db()), 0);
    // The abandoned transaction was rolled back and holds no lock.
    EXPECT_TRUE(exec(lease->db(), "INSERT INTO t VALUES (2)"));
}

TEST(SqlitePoolTest, RetiredConnectionsAreReplaced) {
    struct Case {
        const char* label;
        std::chrono::milliseconds lifetime;
        std::chrono::milliseconds idle;
        bool same_connection;
    };
    // A limit of 0 ms has run out by the next acquire, while minutes cannot pass during the test.
    // Each failing case zeroes one limit and keeps the other long, so the two are checked apart.
    const Case cases[] = {
        {"kept", 30min, 10min, true},
        {"too old", 0ms, 10min, false},
        {"idle too long", 30min, 0ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SqlitePoolOptions options;
        options.max_connections = 1;
        options.max_lifetime = c.lifetime;
        options.idle_timeout = c.idle;
        auto pool = SqlitePool::open(fresh_file(c.label), options);
        ASSERT_TRUE(pool) << pool.error();
        {
            auto lease = (*pool)->acquire();
            ASSERT_TRUE(lease);
            // A temporary table lives only as long as its connection.
            ASSERT_TRUE(exec(lease->db(), "CREATE TEMP TABLE marker (x)"));
        }
        auto lease = (*pool)->acquire();
        ASSERT_TRUE(lease) << lease.error();
        // On a replacement connection the marker table does not exist, so the query fails to
        // compile; success therefore means the same connection came back.
        EXPECT_EQ(exec(lease->db(), "SELECT * FROM temp.marker").has_value(), c.same_connection);
    }
}

TEST(SqlitePoolTest, WriteWaitsForAnotherProcessLockThenFailsBusy) {
    SqlitePoolOptions options;
    // Keeps the wait short, since the blocked insert below has to sit through it before it fails.
    options.busy_timeout = 50ms;
    const auto file = fresh_file("busy");
    auto pool = SqlitePool::open(file, options);
    ASSERT_TRUE(pool) << pool.error();
    auto lease = (*pool)->acquire();
    ASSERT_TRUE(lease);
    ASSERT_TRUE(exec(lease->db(), "CREATE TABLE t (x)"));

    sqlite3* other = nullptr;
    // SQLite's locks are held per connection, so a second connection in this process can play the
    // other process.
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // The table was created outside an explicit transaction, so the lease holds no lock that would
    // refuse this one.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto blocked = exec(lease->db(), "INSERT INTO t VALUES (1)");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "database is locked");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same lease is used again: a busy failure must leave its connection usable once the lock
    // is gone.
    EXPECT_TRUE(exec(lease->db(), "INSERT INTO t VALUES (1)"));
}

} // namespace
} // namespace zeradeza_client::store
