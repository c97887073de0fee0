// One database session kept for one job from start to end, so the selected
// database and session settings hold from one statement to the next and the
// server-side id of the session is known while a statement runs. A held
// session ends by release (the session goes back to its pool as a new one
// starts, or a new one takes its place) or by discard after a cancel or a
// timeout, when its state is uncertain.
#pragma once

#include "db/connection/query_registry.hpp"
#include "db/connection/run_error.hpp"
#include "db/engine/cell_form.hpp"
#include "db/engine/clickhouse/endpoint.hpp"
#include "db/engine/mysql/pool.hpp"
#include "db/engine/sqlite/pool.hpp"
#include "db/engine/transaction_writes.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zeradeza_client::db {

// One result of a statement: the rows of a result set, or a status. A
// statement gives one; a procedure call one per result set it selected,
// then its status.
struct StatementResult {
    // A result set's columns, types and rows, at most the asked limit + 1
    // rows; nothing for a status. A result set without rows has no columns
    // either, as every fetch reports it.
    std::optional<model::QueryRows> rows;
    // The rows the server reported changed; 0 where it reported none.
    std::uint64_t affected = 0;
    // When the result had arrived, rows read and dropped included.
    std::chrono::steady_clock::time_point arrived;
    // The rows an UPDATE found, changed or not, where the reply says.
    std::optional<std::uint64_t> matched;
};

// Whether a ClickHouse statement is asked for rows or sent for a count: its
// reply over HTTP does not tell. The other engines' replies do.
enum class ClickHouseReply : std::uint8_t { Rows, Count };

// A transaction open on a held session, as its engine reports it.
enum class OpenTransaction : std::uint8_t {
    None,
    // Open without a change that would outlast the session: SQLite has not
    // begun writing, or a MySQL-protocol transaction was started READ ONLY
    // (it may write only temporary tables, which go when the session is
    // given back).
    Unwritten,
    // Open, and it may hold changes.
    MayHoldChanges,
};

// What a held session ran, which decides what giving it back takes.
enum class HeldRun : std::uint8_t {
    // A user's or an agent's statements, of any kind.
    Statements,
    // One query the program built around a condition the user wrote (a
    // slice's filter): an expression, which may still take a lock or set a
    // variable on a MySQL-protocol session.
    Condition,
};

class HeldConnection {
public:
    struct MySql {
        std::uint64_t session_id = 0;
        mysql::MySqlPooledSession session;
        // keep_from_writing made the session READ ONLY for this hold.
        bool kept_from_writing = false;
    };
    struct Sqlite {
        sqlite::SqlitePooledSession session;
        // query_only was switched on by keep_from_writing.
        bool kept_from_writing = false;
    };
    struct ClickHouse {
        clickhouse::ClickHouseEndpoint endpoint;
        std::uint64_t query_id = 0;
    };
    using Variant = std::variant<MySql, Sqlite, ClickHouse>;

    explicit HeldConnection(Variant held) : m_held(std::move(held)) {}
    HeldConnection(HeldConnection&&) noexcept = default;
    HeldConnection& operator=(HeldConnection&&) noexcept = default;

    const Variant& held() const { return m_held; }
    // The MySQL connection id, the ClickHouse query id, 0 for SQLite.
    std::uint64_t server_session_id() const;
    // How this session reads quoted text now, from its server's last reply
    // (a statement of the job may have changed its sql_mode): the SQL built
    // for it writes its literals by this.
    Quoting quoting() const;

    // Selects the database (trimmed; a blank name does nothing). MySQL
    // protocol: a plain-text USE; ClickHouse: later requests name it.
    asio::awaitable<std::expected<void, std::string>> use_database(std::string name);
    // Keeps the engine from writing for the rest of this hold, whatever is
    // sent on it: a MySQL-protocol session is made READ ONLY (one of a
    // read-only connection is so from its set-up), and made so again by run
    // after a statement that changed the session's state, which a stored
    // function can do behind a read; SQLite's query_only is switched on; and
    // every later ClickHouse request carries the readonly setting where the
    // account accepts it (one with a readonly profile is read-only already).
    // Giving the session back undoes it (see release). A statement that
    // would then write fails with refused_by_engine set, on the MySQL
    // protocol and SQLite; ClickHouse's refusal comes back as any failed
    // request's text, with the server's words.
    asio::awaitable<std::expected<void, std::string>> keep_from_writing();
    // SQLite only: installs a progress handler that stops the running
    // statement once the query is cancelled or the deadline has passed.
    // With neither given an earlier handler stays.
    void set_interrupt(const std::shared_ptr<RunningQuery>& running,
                       std::optional<std::chrono::steady_clock::time_point> deadline);
    void clear_interrupt();
    // The transaction open on the session as its engine last reported it;
    // nothing on ClickHouse, whose statements each stand alone.
    std::optional<OpenTransaction> open_transaction() const;
    // Brings open_transaction() up to date after a failed statement: a
    // MySQL-protocol error reply carries no status, and the statement may
    // have committed before it failed (DDL commits first), so the server is
    // asked in one round trip. False when it could not be asked.
    asio::awaitable<bool> refresh_status();
    // What the open transaction has written as the engine reported it with
    // the last reply (a MySQL-protocol server's transaction-state tracker);
    // nothing where the session cannot say, which is always so on SQLite and
    // ClickHouse.
    std::optional<TransactionWrites> transaction_writes() const;
    // Whether a statement sent when no transaction is open opens one by
    // itself: a MySQL-protocol session with autocommit off, as its last
    // reply says. SQLite opens one only by BEGIN or SAVEPOINT, and
    // ClickHouse never.
    bool opens_transactions_implicitly() const;
    // The session's own count of the rows its statements have written so
    // far (inserted, updated or deleted, by triggers and stored routines
    // too), which only grows: on the MySQL protocol its Handler_write,
    // Handler_update and Handler_delete status counters, read in one round
    // trip; on SQLite its total changes. The same count before and after a
    // run of statements means they changed no row. Nothing when the session
    // cannot say (ClickHouse, a server without the counters, a lost
    // connection).
    asio::awaitable<std::optional<std::uint64_t>> change_count();
    // Rows affected (0 on ClickHouse).
    asio::awaitable<std::expected<std::uint64_t, std::string>> execute(std::string sql);
    // At most max_rows + 1 rows of the statement's first result (any other
    // is read and dropped), the wait raced against the cancel signal;
    // a cancelled flag at the end answers run_cancelled() whatever else
    // happened, and any other failure is the engine's text. ClickHouse is
    // stopped only by a server-side kill. Cells as `form` says.
    asio::awaitable<std::expected<model::QueryRows, RunError>> query_cancellable(std::string sql,
                                                                                 std::uint64_t max_rows,
                                                                                 std::shared_ptr<RunningQuery> running,
                                                                                 CellForm form = CellForm::Shown);
    // Runs one statement and reads every result it gives, in order, as its
    // server replied: each result set's first max_rows + 1 rows, the rest
    // read and dropped, and each status's count. With a running query the
    // wait is raced against the cancel signal and a cancelled flag at the
    // end answers run_cancelled(); without one a cancel reaches the
    // statement only by a server-side kill and its failure is the engine's
    // text. ClickHouse gives one result, as `reply` asks.
    asio::awaitable<std::expected<std::vector<StatementResult>, RunError>>
    run(std::string sql, std::uint64_t max_rows, std::shared_ptr<RunningQuery> running, ClickHouseReply reply);
    // Whether run_here serves this session: SQLite's, whose every call
    // blocks a thread.
    bool runs_here() const;
    // Only where runs_here(): runs `work` on the blocking pool, where it may
    // run statements of this session one after another with run_now, at one
    // trip there for all of them rather than one for each. A cancel reaches
    // them only through the interrupt (set_interrupt), which also ends a
    // wait for another connection's lock.
    asio::awaitable<void> run_here(std::move_only_function<void()> work);
    // Only inside run_here's work: what run answers, on the work's thread.
    // With a running query a cancelled flag at the end answers
    // run_cancelled(), whatever else happened.
    std::expected<std::vector<StatementResult>, RunError> run_now(std::string_view sql, std::uint64_t max_rows,
                                                                  const std::shared_ptr<RunningQuery>& running);
    // Only inside run_here's work: what change_count answers.
    std::optional<std::uint64_t> change_count_now() const;
    // Takes the session out of its pool and closes it, waiting at most 2
    // seconds for the close.
    static asio::awaitable<void> discard(HeldConnection held);
    // Gives a session that ran a user's or an agent's SQL back as a new
    // session starts: on the MySQL protocol reset (the session set-up runs
    // again); on SQLite closed, so that its pool opens a new one, since a
    // SQLite session keeps TEMP objects, attached files and pragmas, some
    // of which (case_sensitive_like) cannot even be read back. A MySQL
    // session with an open transaction, or one whose reset fails, is
    // discarded instead. Either way an open transaction is rolled back, and
    // one job's transaction, locks or settings never reach the next command.
    // A SQLite session that ran only a query the program built around the
    // user's condition stays open, unless it was kept from writing: no
    // expression changes a SQLite session.
    static asio::awaitable<void> release(HeldConnection held, HeldRun ran = HeldRun::Statements);

private:
    Variant m_held;
};

// "could not read this connection's session id"
inline constexpr std::string_view SESSION_ID_UNREADABLE = "could not read this connection's session id";

// The session id cell: an optional "+" and decimal digits, no overflow.
std::optional<std::uint64_t> parse_session_id(const model::Cell& cell);

// Whether a statement that failed when `finished` was stopped by its time
// limit rather than for a reason of its own: it failed once its deadline had
// passed (SQLite's progress check, a server's own limit). A server measures
// its limit from later than the program does, but may read a coarse clock
// (ClickHouse's max_execution_time ticks in milliseconds of the kernel's
// timer) and so fire a few milliseconds before the program's deadline.
bool failed_at_deadline(std::chrono::steady_clock::time_point finished, std::chrono::steady_clock::time_point deadline);

} // namespace zeradeza_client::db
