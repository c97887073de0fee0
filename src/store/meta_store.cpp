// Opening the local store and its settings table. The file records no schema
// version: every open runs the same list of CREATE and ALTER statements, and
// an ALTER whose column already exists is the normal case on an existing file.
#include "store/meta_store.hpp"

#include "store/meta_db_path.hpp"
#include "store/sqlite_statement.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"

#include <sys/stat.h>

#include <array>
#include <string_view>

namespace zeradeza_client::store {

namespace {

// Opens the SQLite file on first use, brings its tables up to date and lends the open pool to the
// store's operations. The pool() coroutine answers m_pool when it is set; otherwise it takes the
// single open permit, runs open_pool_blocking off the coroutine's thread and publishes the pool
// only after run_schema has succeeded. The settings operations reach the file through
// run_on_connection, which goes through pool() first, so they need no separate opening step.
// Failures travel as texts in StoreResult.
enum class OnFailure { FailOpen, ColumnMayExist };

struct SchemaStatement {
    std::string_view sql;
    OnFailure on_failure;
};

// Order matters: a table's CREATE comes before its ALTERs. On a new file the CREATE makes the base
// table and the ALTERs add the rest; on an existing file the CREATE does nothing, so a column
// added only to its text would never reach that file. New columns therefore go in as further
// ALTERs. SQLite accepts a NOT NULL column on an existing table only with a non-null default,
// which older rows then show.
constexpr std::array<SchemaStatement, 16> SCHEMA{{
    {"CREATE TABLE IF NOT EXISTS connections (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', host TEXT NOT "
     "NULL DEFAULT '', port INTEGER NOT NULL DEFAULT 0, username TEXT NOT NULL DEFAULT '', db TEXT NOT NULL "
     "DEFAULT '', environment TEXT NOT NULL DEFAULT 'Dev', read_only INTEGER NOT NULL DEFAULT 0, color TEXT NOT "
     "NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0)",
     OnFailure::FailOpen},
    {"ALTER TABLE connections ADD COLUMN require_tls INTEGER NOT NULL DEFAULT 0", OnFailure::ColumnMayExist},
    {"ALTER TABLE connections ADD COLUMN engine TEXT NOT NULL DEFAULT 'ZeradEza'", OnFailure::ColumnMayExist},
    {"ALTER TABLE connections ADD COLUMN path TEXT NOT NULL DEFAULT ''", OnFailure::ColumnMayExist},
    {"ALTER TABLE connections ADD COLUMN ssh_enabled INTEGER NOT NULL DEFAULT 0", OnFailure::ColumnMayExist},
    {"ALTER TABLE connections ADD COLUMN ssh_host TEXT NOT NULL DEFAULT ''", OnFailure::ColumnMayExist},
    {"ALTER TABLE connections ADD COLUMN ssh_port INTEGER NOT NULL DEFAULT 0", OnFailure::ColumnMayExist},
    {"ALTER TABLE connections ADD COLUMN ssh_username TEXT NOT NULL DEFAULT ''", OnFailure::ColumnMayExist},
    {"ALTER TABLE connections ADD COLUMN ssh_key_path TEXT NOT NULL DEFAULT ''", OnFailure::ColumnMayExist},
    {"ALTER TABLE connections ADD COLUMN statement_timeout_secs INTEGER NOT NULL DEFAULT 0", OnFailure::ColumnMayExist},
    {"CREATE TABLE IF NOT EXISTS query_history (id INTEGER PRIMARY KEY AUTOINCREMENT, connection_id TEXT NOT NULL "
     "DEFAULT '', database TEXT NOT NULL DEFAULT '', sql TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT "
     "'ok', row_count INTEGER NOT NULL DEFAULT 0, elapsed_ms INTEGER NOT NULL DEFAULT 0, error TEXT, ran_at TEXT "
     "NOT NULL DEFAULT (datetime('now')))",
     OnFailure::FailOpen},
    {"ALTER TABLE query_history ADD COLUMN source TEXT NOT NULL DEFAULT ''", OnFailure::ColumnMayExist},
    {"CREATE TABLE IF NOT EXISTS saved_queries (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL DEFAULT "
     "'', folder TEXT NOT NULL DEFAULT '', sql TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT "
     "(datetime('now')))",
     OnFailure::FailOpen},
    {"ALTER TABLE saved_queries ADD COLUMN connection_id TEXT NOT NULL DEFAULT ''", OnFailure::ColumnMayExist},
    {"ALTER TABLE saved_queries ADD COLUMN database TEXT NOT NULL DEFAULT ''", OnFailure::ColumnMayExist},
    {"CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')", OnFailure::FailOpen},
}};

// Creates the missing folders of the path, readable by the user alone: the
// history holds statement texts with data values in them. Failures are left
// for the open of the file to report.
void create_private_folders(const std::filesystem::path& folder) {
    // Grows the path one part at a time, since mkdir makes a single level: "/home", then
    // "/home/u", and so on. A folder that already exists makes mkdir fail and keeps the mode it
    // had.
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        ::mkdir(partial.c_str(), 0700);
    }
}

// Opens no transaction of its own around the list. After a failure halfway, the statements already
// run may stay applied; the next open repeats them without harm, because each one tolerates its
// own earlier result.
[[nodiscard]] StoreResult<void> run_schema(sqlite3* db) {
    for (const auto& statement : SCHEMA) {
        auto prepared = SqliteStatement::prepare(db, statement.sql);
        // Folds a failed prepare and a failed run into one outcome, so the duplicate-column check
        // below covers the error whichever step reports it.
        auto outcome = prepared ? prepared->run() : std::unexpected(prepared.error());
        if (outcome) continue;
        // Only an existing column makes an ALTER harmless; anything else would
        // leave the store running without a column it needs.
        if (statement.on_failure == OnFailure::ColumnMayExist &&
            outcome.error().find("duplicate column name") != std::string::npos) {
            continue;
        }
        return std::unexpected(outcome.error());
    }
    return {};
}

} // namespace

MetaStore::MetaStore() : m_path(meta_db_path()) {}

// Answers a copy of the pointer, null while nothing is open. The copy keeps the pool alive for the
// caller after the mutex is released.
std::shared_ptr<SqlitePool> MetaStore::open_pool_now() const {
    std::lock_guard cell(m_cell_mutex);
    return m_pool;
}

// Runs on a blocking thread and leaves m_pool alone, so a failure at any step publishes nothing.
// The folders come first because SQLite creates a missing file but not a missing folder. One lease
// is enough for the schema: tables belong to the file, not to the connection that made them.
StoreResult<std::shared_ptr<SqlitePool>> MetaStore::open_pool_blocking() const {
    create_private_folders(m_path.parent_path());
    auto pool = SqlitePool::open(m_path);
    if (!pool) return std::unexpected(pool.error());
    auto lease = (*pool)->acquire();
    if (!lease) return std::unexpected(lease.error());
    if (auto schema = run_schema(lease->db()); !schema) return std::unexpected(schema.error());
    return *pool;
}

asio::awaitable<StoreResult<std::shared_ptr<SqlitePool>>> MetaStore::pool() {
    if (auto open = open_pool_now()) co_return open;
    // The semaphore is never closed, so the permit always comes.
    auto permit = co_await m_open_permit.acquire();
    // Second look, now holding the permit. If two callers both found no pool, the first opens it
    // while the second waits; without this check the second would then open another pool and
    // replace the first.
    if (auto open = open_pool_now()) co_return open;
    // The job captures this, so the MetaStore has to outlive the opening.
    ZC_CO_TRY(opened, support::run_blocking_job([this] { return open_pool_blocking(); }));
    // Locked only after the last co_await. A std::mutex must be released by the thread that locked
    // it, and a suspended coroutine may resume on another one.
    std::lock_guard cell(m_cell_mutex);
    m_pool = *opened;
    co_return m_pool;
}

asio::awaitable<StoreResult<void>> MetaStore::set_setting(Settings pairs) {
    return run_on_connection([pairs = std::move(pairs)](sqlite3* db) -> StoreResult<void> {
        // An empty map writes nothing and still succeeds, once the store has opened.
        for (const auto& [key, value] : pairs) {
            // The conflict target works because key is the table's primary key. Parameter ?2
            // serves both the insert and the update, so the value is bound once.
            auto statement = SqliteStatement::prepare(
                db, "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
            if (!statement) return std::unexpected(statement.error());
            statement->bind(1, std::string_view(key));
            statement->bind(2, std::string_view(value));
            if (auto done = statement->run(); !done) return done;
        }
        return {};
    });
}

asio::awaitable<StoreResult<Settings>> MetaStore::settings() {
    return run_on_connection([](sqlite3* db) -> StoreResult<Settings> {
        // Needs no ORDER BY, since the map built from the rows sorts them by key.
        auto statement = SqliteStatement::prepare(db, "SELECT key, value FROM settings");
        if (!statement) return std::unexpected(statement.error());
        auto rows =
            read_rows(*statement, [](const SqliteStatement& row) -> StoreResult<std::pair<std::string, std::string>> {
                auto key = row.text(0);
                if (!key) return std::unexpected(key.error());
                auto value = row.text(1);
                if (!value) return std::unexpected(value.error());
                return std::pair{std::move(*key), std::move(*value)};
            });
        if (!rows) return std::unexpected(rows.error());
        return Settings(std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
    });
}

} // namespace zeradeza_client::store
