// SQLite set up at start-up keeps no count of its memory. The library takes
// the setting only before its first use, so the case runs in a process of
// its own that has used SQLite for nothing else.
#include "app/sqlite_library.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

namespace zeradeza_client::app {
namespace {

// Opens a database in memory, writes a few rows and answers the memory
// SQLite counts in use meanwhile; the process ends with 0 when it counted
// none.
[[noreturn]] void exit_with_counted_memory() {
    skip_sqlite_memory_count();
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::_Exit(2);
    if (sqlite3_exec(db, "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('one'), ('two'), ('three');", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        std::_Exit(3);
    const sqlite3_int64 counted = sqlite3_memory_used();
    sqlite3_close(db);
    std::_Exit(counted == 0 ? 0 : 1);
}

TEST(SqliteLibrary, CountsNoMemoryOnceSetUpFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_with_counted_memory(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zeradeza_client::app
