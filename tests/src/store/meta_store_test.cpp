// Opening meta.db: where it lives, the schema on a new and on an old file,
// failed opens that are retried, settings, and several openers of one file.
#include "store/meta_db_path.hpp"
#include "store_fixture.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <optional>
#include <vector>

namespace zeradeza_client::store {
namespace {

using testing::history_row;
using testing::run;
using testing::StoreTest;

// Sets environment variables for one scope and puts the old values back.
class EnvGuard {
public:
    // A null value removes the variable, which differs from setting it to an empty string. The old
    // value is saved first because setenv replaces it.
    void set(const char* name, const char* value) {
        remember(name);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Goes backwards so that a name set twice ends at its oldest value: with HOME at a, then set
    // to b and to c, the saved values are a and b, and restoring b first and a last leaves a.
    ~EnvGuard() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    // The text is copied because the pointer from getenv may not survive the next setenv or
    // unsetenv. nullopt records that the variable did not exist, so the destructor removes it
    // instead of leaving it empty.
    void remember(const char* name) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    // One entry for each set() in call order, repeated names included; the destructor depends on
    // that order.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Runs one SQL text on the file outside the store, as another tool would.
void exec_on_file(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // Copied before sqlite3_free releases the message. SQLite leaves the pointer null on success,
    // which a std::string must not be built from.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    // Checked after the close, because a failing ASSERT returns at once and would leave the
    // database open. It returns from this helper only; the calling test goes on.
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

std::vector<std::string> columns_of(const std::filesystem::path& file, const std::string& table) {
    sqlite3* db = nullptr;
    std::vector<std::string> names;
    // Read-only, so looking at a file that does not exist cannot create it.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        sqlite3_finalize(stmt);
    }
    // Outside the branch because SQLite normally hands out a handle even when the open fails, and
    // that one needs closing too.
    sqlite3_close(db);
    return names;
}

// The vectors are compared with their order. ALTER TABLE adds columns at the end, so a new file
// and an upgraded one agree only if later columns come last here: the first ten are those of the
// old table in the upgrade test, the other nine, from require_tls on, are added to it.
const std::vector<std::string> CONNECTION_COLUMNS{"id",
                                                  "name",
                                                  "host",
                                                  "port",
                                                  "username",
                                                  "db",
                                                  "environment",
                                                  "read_only",
                                                  "color",
                                                  "sort_order",
                                                  "require_tls",
                                                  "engine",
                                                  "path",
                                                  "ssh_enabled",
                                                  "ssh_host",
                                                  "ssh_port",
                                                  "ssh_username",
                                                  "ssh_key_path",
                                                  "statement_timeout_secs"};
// The old table has the first nine; source is the one added on opening.
const std::vector<std::string> HISTORY_COLUMNS{"id",        "connection_id", "database", "sql",    "status",
                                               "row_count", "elapsed_ms",    "error",    "ran_at", "source"};
// The last two, connection_id and database, are the ones an old file gains.
const std::vector<std::string> SAVED_QUERY_COLUMNS{"id",         "name",          "folder",  "sql",
                                                   "updated_at", "connection_id", "database"};

TEST(MetaDbPathTest, LocationRule) {
    // In xdg and home a null pointer means the variable is unset, while "" means it is set but
    // empty; the rule is checked for both.
    struct Case {
        const char* label;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // With both variables unset the path falls back to the account's home folder. The four
    // parent_path() calls strip meta.db, ZeradEZA Client, share and .local, so
    // /home/u/.local/share/ZeradEZA Client/meta.db gives /home/u. The guard restores the
    // environment when the lambda returns.
    const std::string account_home = [] {
        EnvGuard env;
        env.set("XDG_DATA_HOME", nullptr);
        env.set("HOME", nullptr);
        return meta_db_path().parent_path().parent_path().parent_path().parent_path().string();
    }();
    ASSERT_FALSE(account_home.empty());
    const Case cases[] = {
        {"absolute XDG wins", "/data/x", "/home/u", "/data/x/ZeradEZA Client/meta.db"},
        {"relative XDG is ignored", "rel/x", "/home/u", "/home/u/.local/share/ZeradEZA Client/meta.db"},
        {"empty XDG is ignored", "", "/home/u", "/home/u/.local/share/ZeradEZA Client/meta.db"},
        {"unset XDG", nullptr, "/home/u", "/home/u/.local/share/ZeradEZA Client/meta.db"},
        {"empty HOME uses the account's home", nullptr, "", account_home + "/.local/share/ZeradEZA Client/meta.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew in each round, so no case starts from the variables of the one before.
        EnvGuard env;
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(meta_db_path().string(), c.expected);
    }
}

TEST_F(StoreTest, FirstOpenCreatesPrivateFolderAndFinalSchema) {
    MetaStore store;
    EXPECT_EQ(store.path(), data_home() / "ZeradEZA Client" / "meta.db");
    EXPECT_FALSE(std::filesystem::exists(store.path().parent_path())) << "creating the store touches no file";

    // The first call that needs the file opens it; folder, file and tables come into being here.
    auto settings = run(store.settings());
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_TRUE(settings->empty());

    struct stat info {};
    ASSERT_EQ(::stat(store.path().parent_path().c_str(), &info), 0);
    // The mask leaves the permission bits and drops the file type that st_mode also holds. 0700
    // gives access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(columns_of(store.path(), "connections"), CONNECTION_COLUMNS);
    EXPECT_EQ(columns_of(store.path(), "query_history"), HISTORY_COLUMNS);
    EXPECT_EQ(columns_of(store.path(), "saved_queries"), SAVED_QUERY_COLUMNS);
    EXPECT_EQ(columns_of(store.path(), "settings"), (std::vector<std::string>{"key", "value"}));
}

TEST_F(StoreTest, OldFileGainsColumnsWithDefaultsAndKeepsRows) {
    const auto folder = data_home() / "ZeradEZA Client";
    std::filesystem::create_directories(folder);
    // Builds the file by hand in an older shape, with one row in each table. The rows name few
    // columns, so the remaining values come from the column defaults.
    exec_on_file(folder / "meta.db",
                 "CREATE TABLE connections (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', host TEXT NOT NULL "
                 "DEFAULT '', port INTEGER NOT NULL DEFAULT 0, username TEXT NOT NULL DEFAULT '', db TEXT NOT NULL "
                 "DEFAULT '', environment TEXT NOT NULL DEFAULT 'Dev', read_only INTEGER NOT NULL DEFAULT 0, color "
                 "TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0);"
                 "INSERT INTO connections (id, name, host, port, environment) VALUES ('c1', 'Old', 'h', 3307, "
                 "'Staging');"
                 "CREATE TABLE query_history (id INTEGER PRIMARY KEY AUTOINCREMENT, connection_id TEXT NOT NULL "
                 "DEFAULT '', database TEXT NOT NULL DEFAULT '', sql TEXT NOT NULL DEFAULT '', status TEXT NOT NULL "
                 "DEFAULT 'ok', row_count INTEGER NOT NULL DEFAULT 0, elapsed_ms INTEGER NOT NULL DEFAULT 0, error "
                 "TEXT, ran_at TEXT NOT NULL DEFAULT (datetime('now')));"
                 "INSERT INTO query_history (connection_id, sql) VALUES ('c1', 'SELECT 1');"
                 "CREATE TABLE saved_queries (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL DEFAULT '', "
                 "folder TEXT NOT NULL DEFAULT '', sql TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT "
                 "(datetime('now')));"
                 "INSERT INTO saved_queries (name, sql) VALUES ('q', 'SELECT 2');");

    MetaStore store;
    auto connections = run(store.list_connections());
    ASSERT_TRUE(connections) << connections.error();
    ASSERT_EQ(connections->size(), 1u);
    const auto& c = connections->front();
    EXPECT_EQ(c.name, "Old");
    EXPECT_EQ(c.port, 3307);
    EXPECT_EQ(c.environment, model::Environment::Staging);
    // The old table has no engine column, so this value and the four below come from what the
    // upgrade fills in for existing rows.
    EXPECT_EQ(c.engine, model::Engine::ZeradEza);
    EXPECT_FALSE(c.require_tls);
    EXPECT_FALSE(c.ssh_enabled);
    EXPECT_EQ(c.statement_timeout_secs, 0u);

    auto history = run(store.query_history(std::nullopt, 10));
    ASSERT_TRUE(history) << history.error();
    ASSERT_EQ(history->size(), 1u);
    // An upgraded history row reads as an empty source, the same as a row recorded without one.
    EXPECT_EQ(history->front().source, "");

    auto saved = run(store.saved_queries());
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ(saved->front().connection_id, "");
    EXPECT_EQ(saved->front().database, "");

    // Same columns in the same order as on a new file, so code that reads a row need not know
    // which way the file came about.
    EXPECT_EQ(columns_of(store.path(), "connections"), CONNECTION_COLUMNS);
    EXPECT_EQ(columns_of(store.path(), "query_history"), HISTORY_COLUMNS);
    EXPECT_EQ(columns_of(store.path(), "saved_queries"), SAVED_QUERY_COLUMNS);
}

// The same store object is used throughout: a failed open must be reported by each call but not
// remembered, or the store would stay broken after the cause is gone.
TEST_F(StoreTest, UnopenableFileFailsEveryCallAndIsRetried) {
    MetaStore store;
    // A folder where the file should be cannot be opened as a database.
    std::filesystem::create_directories(store.path());
    auto first = run(store.settings());
    ASSERT_FALSE(first);
    EXPECT_FALSE(first.error().empty());
    auto second = run(store.set_setting({{"a", "1"}}));
    ASSERT_FALSE(second);
    // Reads and writes fail with the same text, as both stop at the open.
    EXPECT_EQ(second.error(), first.error());

    // The folder is empty, so remove() can delete it and free the name for a real file.
    std::filesystem::remove(store.path());
    auto written = run(store.set_setting({{"a", "1"}}));
    ASSERT_TRUE(written) << written.error();
    auto settings = run(store.settings());
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(*settings, (Settings{{"a", "1"}}));
}

TEST_F(StoreTest, AlterFailureOtherThanExistingColumnFailsTheOpen) {
    const auto folder = data_home() / "ZeradEZA Client";
    std::filesystem::create_directories(folder);
    // A view named like the table passes CREATE TABLE IF NOT EXISTS but cannot
    // take a new column; the store must not run on without it.
    exec_on_file(folder / "meta.db", "CREATE VIEW connections AS SELECT 1 AS id");
    MetaStore store;
    auto settings = run(store.settings());
    ASSERT_FALSE(settings);
    // The word comes from SQLite's own complaint about adding a column to a view, which shows that
    // the error was passed on rather than taken for an already existing column.
    EXPECT_NE(settings.error().find("view"), std::string::npos) << settings.error();

    // With the view gone the name is free, and the next call on the same store creates the real
    // table.
    exec_on_file(folder / "meta.db", "DROP VIEW connections");
    auto retried = run(store.settings());
    EXPECT_TRUE(retried) << retried.error();
}

TEST_F(StoreTest, SettingsReplaceAndOrderByKeyBytes) {
    MetaStore store;
    // Writing no settings is a success, not an error.
    auto empty = run(store.set_setting({}));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(std::filesystem::exists(store.path())) << "an empty write still opens the store";

    ASSERT_TRUE(run(store.set_setting({{"mcp.max_rows", "100"}, {"ai.provider", "Gemini"}, {"Z", "upper"}})));
    // Writes an existing key again: the value changes from 100 to 250 and the other two keys stay
    // as they are.
    ASSERT_TRUE(run(store.set_setting({{"mcp.max_rows", "250"}})));
    auto settings = run(store.settings());
    ASSERT_TRUE(settings) << settings.error();
    // Copied into a vector in iteration order so that the comparison covers the order too. By
    // bytes Z (0x5A) comes before a (0x61); an order that ignores case would put it last.
    std::vector<std::pair<std::string, std::string>> rows(settings->begin(), settings->end());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Z", "upper"}, {"ai.provider", "Gemini"}, {"mcp.max_rows", "250"}};
    EXPECT_EQ(rows, expected);
}

TEST_F(StoreTest, SettingsWithNonTextValueFailWithClearText) {
    MetaStore store;
    ASSERT_TRUE(run(store.set_setting({{"k", "v"}})));
    // SQLite's column affinity does not convert blobs, so the value stays binary and cannot be
    // read back as text.
    exec_on_file(store.path(), "UPDATE settings SET value = x'00ff' WHERE key = 'k'");
    auto settings = run(store.settings());
    ASSERT_FALSE(settings);
    // The error must name the column, so that a user can tell which part of the row is bad.
    EXPECT_NE(settings.error().find("value"), std::string::npos) << settings.error();
}

TEST_F(StoreTest, IndependentStoresShareTheFile) {
    // As the window and an agent process would: two stores, one file.
    MetaStore window;
    // Each store opens the file for itself, so the agent meets a file that the window has already
    // created.
    MetaStore agent;
    ASSERT_EQ(window.path(), agent.path());
    ASSERT_TRUE(run(
        window.record_history(history_row("c", "db", "SELECT 1", "ok", 1, 2, std::nullopt), HistoryWrite::Written)));
    ASSERT_TRUE(run(agent.record_history(history_row("c", "db", "SELECT 2", "ok", 1, 2, std::nullopt, "agent"),
                                         HistoryWrite::Written)));
    ASSERT_TRUE(run(agent.set_setting({{"mcp.connections", "[\"c\"]"}})));

    auto history = run(window.query_history(std::nullopt, 10));
    ASSERT_TRUE(history) << history.error();
    ASSERT_EQ(history->size(), 2u);
    // Newest first: the agent wrote second and stands at index 0, the window's row follows with an
    // empty source.
    EXPECT_EQ((*history)[0].source, "agent");
    EXPECT_EQ((*history)[1].source, "");
    auto settings = run(window.settings());
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->at("mcp.connections"), "[\"c\"]");
}

// The store and the error list are held by reference, so both must outlive the coroutine; in the
// test below they live until context.run() has returned.
asio::awaitable<void> record_one(MetaStore& store, int i, std::vector<std::string>& errors) {
    // The row is a temporary that dies at the end of this statement, before the await on the next
    // one. An operation that merely referred to it would then read a dead object.
    auto record = store.record_history(history_row("c", "", "SELECT " + std::to_string(i)), HistoryWrite::Written);
    auto done = co_await std::move(record);
    if (!done) errors.push_back(done.error());
}

TEST_F(StoreTest, ConcurrentFirstCallersShareOneOpen) {
    MetaStore store;
    asio::io_context context;
    std::vector<std::string> errors;
    constexpr int CALLERS = 24;
    for (int i = 0; i < CALLERS; ++i) {
        // Spawning only queues the coroutines. They start inside context.run(), so the callers
        // arrive while the store is still unopened.
        asio::co_spawn(context, record_one(store, i, errors), asio::detached);
    }
    context.run();
    // The message is evaluated only when the check fails, and then the vector has a first element.
    EXPECT_TRUE(errors.empty()) << errors.front();
    auto history = run(store.query_history(std::nullopt, 500));
    ASSERT_TRUE(history) << history.error();
    // 24 rows lie well below the limit of 500, so a smaller count means a lost write and a larger
    // one a repeated write.
    EXPECT_EQ(history->size(), static_cast<std::size_t>(CALLERS));
}

} // namespace
} // namespace zeradeza_client::store
