// One SQLite session (an open database file). SQLite calls block, so every
// call runs on the blocking pool while the caller awaits; a wait that is
// abandoned leaves the work to finish on its own thread and the session not
// reusable. Statements are prepared once and cached per session.
#pragma once

#include "db/engine/db_error.hpp"
#include "db/engine/result_status.hpp"
#include "db/engine/sqlite/row.hpp"

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::sqlite {

// The refusal of a text that holds a second statement after the first.
inline constexpr std::string_view MORE_THAN_ONE_STATEMENT =
    "SQLite runs one statement at a time; this text holds more than one.";

enum class SqliteAccess : std::uint8_t { ReadWrite, ReadOnly };

// Whether SQLite refused a statement's write because the session may not
// write: query_only is on, or the file was opened read-only. Only the plain
// result code: its extended forms tell of a file that cannot even be read
// safely.
bool is_read_only_refusal(const DbError& error);

// How long a statement waits for a lock that another connection holds on the
// file before it fails as busy ("database is locked"). The wait ends sooner
// when the progress handler says to stop (a cancel, a deadline passed).
inline constexpr std::chrono::milliseconds BUSY_TIMEOUT{5000};

// Why `path` names no database file SQLite would open as a file, or none
// when it may: an empty name (SQLite's private temporary database),
// ":memory:" (a database held in memory, its own for each session) and any
// name that begins with "file:", which this SQLite reads as a URI (one that
// may ask for a database in memory, or open a file in another way than the
// session's access says).
std::optional<std::string> file_name_refusal(std::string_view path);

class SqliteRowStream;

class SqliteSession {
public:
    using Row = SqliteRow;

    struct Core;

    // Opens an existing database file (never creates one), with a busy wait
    // of BUSY_TIMEOUT and foreign keys enforced, reading no page of it: a
    // hot journal is rolled back, and the shared memory of a file in WAL
    // mode made, only by the first statement that reads the file. A name
    // file_name_refusal refuses fails with its text, kind Other, before
    // SQLite sees it.
    static asio::awaitable<std::expected<std::unique_ptr<SqliteSession>, DbError>>
    open(std::string path, SqliteAccess access, std::size_t statement_cache = 100);

    ~SqliteSession();

    bool reusable() const;

    // Executes one statement and answers the rows it changed (0 for one
    // that is not an INSERT, UPDATE or DELETE).
    asio::awaitable<std::expected<std::uint64_t, DbError>> execute(std::string sql);

    // Reads every row of one statement.
    asio::awaitable<std::expected<std::vector<SqliteRow>, DbError>> fetch_all(std::string sql);

    // A row stream of one statement; nothing runs before its first next().
    SqliteRowStream stream(std::string sql);

    // Runs `work` on the blocking pool, where it may run statements of this
    // session one after another with run_now: one trip there for all of
    // them, rather than one for each. Nothing else uses the session
    // meanwhile; an abandoned wait leaves it not reusable, as any other call.
    asio::awaitable<void> run_here(std::move_only_function<void()> work);
    // Only inside run_here's work, on its thread: runs one statement to its
    // end, reading its first `limit` rows into `rows` (those after them are
    // not read: the statement has made its changes all the same), and tells
    // how it ended. The statement is prepared for this one run, as a
    // script's statements seldom repeat, and takes no place in the cache.
    std::expected<ResultStatus, DbError> run_now(std::string_view sql, std::uint64_t limit,
                                                 std::vector<SqliteRow>& rows);

    // Installs SQLite's progress handler, asked every `instructions`
    // virtual-machine instructions of a running statement on the thread that
    // runs it, which stops the statement with SQLite's "interrupted" error
    // once `cancelled` (when given) is set or `deadline` (when given) has
    // passed. A statement waiting for another connection's lock asks it too
    // between its tries, and a stop ends the wait, the statement then
    // failing as busy. Taking the handle's lock, it never lands while a
    // statement of this session runs. Called again with the same instruction
    // count, it only moves what the installed handler watches, which costs a
    // statement that sets its own deadline no new handler and no allocation.
    void set_interrupt(int instructions, std::shared_ptr<const std::atomic<bool>> cancelled,
                       std::optional<std::chrono::steady_clock::time_point> deadline);

    // Removes the progress handler.
    void clear_progress_handler();
    // Whether a transaction is open (the session is not in autocommit).
    bool in_transaction() const;
    // Nothing when no transaction is open, else whether it has begun
    // writing (to the file or to temporary tables); one that has not holds
    // no change.
    std::optional<bool> open_transaction_writes() const;
    // The rows inserted, updated and deleted on this session since it was
    // opened, those of triggers and foreign-key actions included; nothing
    // once it is closed.
    std::optional<std::int64_t> total_changes() const;
    // Closes the file on the blocking pool, rolling back a transaction left
    // open. The session is then not reusable: its pool drops it and opens a
    // new one when one is needed.
    asio::awaitable<void> close();
    // The longest statement text this session takes, in bytes.
    std::uint64_t sql_length_limit() const;
    // The most columns a table or one result may have on this session.
    std::uint64_t column_limit() const;

private:
    friend class SqliteRowStream;
    explicit SqliteSession(std::shared_ptr<Core> core) : m_core(std::move(core)) {}
    std::shared_ptr<Core> m_core;
};

class SqliteRowStream {
public:
    SqliteRowStream(SqliteRowStream&&) noexcept = default;
    ~SqliteRowStream();

    // The next row; nothing at the end.
    asio::awaitable<std::expected<std::optional<SqliteRow>, DbError>> next();

    // Resets the statement so the session is clean for its next use.
    asio::awaitable<void> finish();

    // The MySQL stream's vocabulary for a statement's results: an SQLite
    // statement has one. end_result() runs the statement when nothing read
    // it yet, drops the rows left and tells how it ended; next_result()
    // does the same and answers that no result follows.
    asio::awaitable<std::expected<ResultStatus, DbError>> end_result();
    asio::awaitable<std::expected<bool, DbError>> next_result();

private:
    friend class SqliteSession;
    SqliteRowStream(std::shared_ptr<SqliteSession::Core> core, std::string sql)
        : m_core(std::move(core)), m_sql(std::move(sql)) {}

    std::shared_ptr<SqliteSession::Core> m_core;
    std::string m_sql;
    std::deque<SqliteRow> m_buffered;
    bool m_started = false;
    bool m_done = false;
    bool m_result_set = false;
    // The connection's total of changes when the statement started, and the
    // rows it changed once done.
    std::int64_t m_total_before = 0;
    std::uint64_t m_changed = 0;
    // The encoding of the statement's texts in the rows read so far.
    support::UnicodeEncoding m_text_encoding = support::UnicodeEncoding::Utf8;
};

} // namespace zeradeza_client::db::sqlite
