// One MySQL-protocol session over Connector/C's non-blocking API, driven by
// socket readiness on the caller's executor: beyond the first millisecond of
// a wait for a reply, which is spent on the calling thread, no thread is
// parked while the server works, and any wait can be raced and abandoned. A
// session whose operation was abandoned midway is no longer reusable and
// must be dropped.
// Statements go as prepared statements without parameters, cached per
// session; USE and the session set-up go as plain text, and so does a
// statement the server will not prepare (ER_UNSUPPORTED_PS: PREPARE, EXECUTE
// and DEALLOCATE themselves, a USE on MySQL 8). A prepared statement keeps
// the default database and sql_mode it was prepared under, so the cache is
// emptied once either may have changed. A cached statement saves only the
// prepare: the names of a result's columns are those its execution reported,
// even when its tables changed since the prepare.
#pragma once

#include "db/engine/db_error.hpp"
#include "db/engine/mysql/connect_options.hpp"
#include "db/engine/mysql/direct_execution.hpp"
#include "db/engine/mysql/reply_state.hpp"
#include "db/engine/mysql/row.hpp"
#include "db/engine/result_status.hpp"
#include "db/engine/statement_cache.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct st_mysql;
struct st_mysql_field;
struct st_mysql_stmt;
struct st_mysql_res;

namespace zeradeza_client::db::mysql {

class MySqlRowStream;

// Whether the program sets the sql_mode of the engine's sessions: the
// set-up adds to it and sets the time zone on MySql and MariaDb; a ZeradEza
// session keeps the server's own.
bool sets_session_modes(model::Engine engine);

// Whether the server refused a statement because it would write in a
// transaction that may not (a READ ONLY session or transaction).
bool is_read_only_refusal(const DbError& error);

class MySqlSession {
public:
    using Row = MySqlRow;

    MySqlSession(const MySqlSession&) = delete;
    MySqlSession& operator=(const MySqlSession&) = delete;
    ~MySqlSession();

    // Connects with the options and runs the per-engine session set-up.
    static asio::awaitable<std::expected<std::unique_ptr<MySqlSession>, DbError>> open(MySqlConnectOptions options);

    // True while no operation has been abandoned midway and no result is
    // left unread.
    bool reusable() const { return !m_in_call && !m_result_pending; }

    // The server's id of this session (what KILL QUERY takes).
    std::uint64_t thread_id() const;

    // The engine its options named.
    model::Engine engine() const { return m_engine; }

    // Whether its set-up makes the session READ ONLY (a read-only
    // connection's), so that every transaction on it is.
    bool read_only() const { return m_read_only; }

    // Makes the session READ ONLY, so that each transaction that starts on
    // it refuses to write, and has each reply say whether its statement
    // changed the session's state, which system variables it set and what it
    // gave the next transaction. A statement may make the session READ WRITE
    // again, by its words or through a stored function it calls; the one
    // that did is among those whose reply says the state changed
    // (may_have_lifted_read_only), after which this is called again.
    asio::awaitable<std::expected<void, DbError>> keep_from_writing();
    // Whether the last statement may have let the session write again after
    // keep_from_writing: its reply says it changed the session's state, and
    // does not show the change to be one that leaves the mode as it was. Only
    // an OK reply shows that: one that names neither the read-only setting
    // among the variables set nor characteristics for the next transaction,
    // to a statement that `runs_no_routine` by its words. A stored function
    // can give the next transaction READ WRITE where no tracker reports it.
    bool may_have_lifted_read_only(bool runs_no_routine) const;
    // What the open transaction has written, as the transaction-state
    // tracker reported it and no reply since can have changed; nothing where
    // the session cannot say (a server without the tracker, a statement that
    // failed, a result set that ended saying the state changed).
    std::optional<db::TransactionWrites> transaction_writes() const;
    // The rows the last statement's OK reply says an UPDATE matched; nothing
    // when it says none (another statement, an error, a result set).
    std::optional<std::uint64_t> rows_matched() const { return m_rows_matched; }

    // How the session reads a backslash inside a literal now, from the
    // server status of its last reply.
    Backslashes backslashes() const;

    // The default database as the server last reported it; empty with none.
    std::string_view database() const;

    // Whether the session runs encrypted.
    bool encrypted() const;

    // What cuts this session's connection, callable from any thread, for a
    // cancel that abandons the statement running on it: whatever the session
    // waits for then ends at once with a lost connection, and the session is
    // of no more use. Only while the session is open.
    std::function<void()> interrupter() const;

    // A round trip to the server; false when it fails.
    asio::awaitable<bool> ping();

    // A plain-text statement (not prepared); any result is read and dropped.
    asio::awaitable<std::expected<void, DbError>> query_text(std::string sql);

    // Runs `use_sql`, a plain-text USE. Selecting the database the cached
    // statements were prepared under keeps them.
    asio::awaitable<std::expected<void, DbError>> use_database(std::string use_sql);

    // Executes one statement and answers the rows affected that the status
    // ending its reply reports (0 where it reports none); every result it
    // returns is read and dropped, and a failure in a later one (a procedure
    // that fails after selecting rows) is the statement's.
    asio::awaitable<std::expected<std::uint64_t, DbError>> execute(std::string sql);

    // Prepares one statement into the cache, ready for its first run.
    asio::awaitable<std::expected<void, DbError>> prepare(std::string sql);

    // A stream of the results of one statement. Nothing is sent until its
    // first next(), end_result() or next_result().
    MySqlRowStream stream(std::string sql);

    // Reads every row of one statement.
    asio::awaitable<std::expected<std::vector<MySqlRow>, DbError>> fetch_all(std::string sql);

    // The longest statement the server takes from this session, in bytes of
    // the packet that carries it (its max_allowed_packet), read from the
    // server once per session; nothing when the server does not say.
    asio::awaitable<std::optional<std::uint64_t>> packet_limit();

    // Closes the session in an orderly way (COM_QUIT), without blocking.
    asio::awaitable<void> close();
    // Whether the server reports an open transaction on this session. An
    // error's reply carries no status: after one, this tells what the reply
    // before it said.
    bool in_transaction() const;
    // Whether the open transaction was started READ ONLY.
    bool in_read_only_transaction() const;
    // Whether each statement commits as it runs (autocommit on), as the
    // server's last reply says; with it off the next statement opens a
    // transaction when none is open.
    bool autocommits() const;
    // The warnings the server's last reply counted: those SHOW WARNINGS
    // lists next, as long as no other statement ran in between.
    unsigned warning_count() const;
    // Returns the session to the state of a fresh one (COM_RESET_CONNECTION:
    // transaction, locks, variables, selected settings and prepared
    // statements go) and runs the per-engine set-up again, which also brings
    // its literal rule back in line with its pool's. The few reads it ran
    // last are prepared again, so running one once more needs no prepare.
    asio::awaitable<std::expected<void, DbError>> reset();

private:
    friend class MySqlRowStream;
    MySqlSession(asio::any_io_executor executor, st_mysql* mysql, std::size_t cache_size);

    asio::awaitable<int> wait(int status);
    // Has the reactor watch Connector/C's socket `fd` (in m_socket), and
    // stops it: only while a wait goes through the reactor.
    void watch(int fd);
    void unwatch();
    // Runs one of Connector/C's non-blocking calls to its end: `start` once,
    // then `cont` with each readiness it asked for. The session counts as
    // busy from the start until the call completes, so a caller that stops
    // waiting midway leaves it not reusable.
    template <class Result, class Handle, class... Params>
    asio::awaitable<Result> call(int (*start)(Result*, Handle*, Params...), int (*cont)(Result*, Handle*, int),
                                 Handle* handle, std::type_identity_t<Params>... args);
    asio::awaitable<std::expected<void, DbError>> set_up();
    asio::awaitable<std::expected<void, DbError>> settle_backslashes(bool replied);
    asio::awaitable<std::expected<st_mysql_stmt*, DbError>> prepared(const std::string& sql);
    // Empties the cache when the statements in it may have been prepared
    // under another database or sql_mode than `sql` runs under.
    asio::awaitable<void> settle_cache(const std::string& sql);
    // Executes `sql` as a prepared statement, from the cache when it is
    // there, and answers the executed statement, whose result the caller
    // reads. One not in the cache is prepared and executed in one round trip
    // and cached. A cached statement that no longer matches its tables is
    // prepared again, and run again unless its first run may have changed
    // data.
    asio::awaitable<std::expected<st_mysql_stmt*, DbError>> executed(const std::string& sql);
    // Prepares and executes `sql` in one round trip on a handle of its own
    // and caches it.
    asio::awaitable<std::expected<st_mysql_stmt*, DbError>> executed_directly(const std::string& sql);
    // Puts a statement the cache let go aside for the next direct execution,
    // which closes it in the same write, or closes it when one is aside.
    asio::awaitable<void> let_go(st_mysql_stmt* stmt);
    // A new handle on this connection, which the session frees however its
    // use ends.
    st_mysql_stmt* new_statement();
    asio::awaitable<void> close_statement(st_mysql_stmt* stmt);
    // The column metadata the server sent with the execution that just
    // ended, when Connector/C kept it and it counts `count` columns;
    // nothing otherwise.
    const st_mysql_field* sent_fields(unsigned count) const;
    // Takes the statement cached for `sql` out of the cache, to be closed
    // once its result has been read: its next run is prepared afresh.
    void retire(const std::string& sql);
    // Closes the statements retired since the last call.
    asio::awaitable<void> close_retired();
    // Frees every statement handle the session holds, once its connection
    // is closed: the server drops a connection's statements with it, and
    // Connector/C frees a closed connection's handle without a word to the
    // server, even one whose result an abandoned run left unread (while the
    // connection is open it refuses to close a handle while another has a
    // result waiting, and keeps it).
    void free_statements();
    // Closes every cached statement; the next ones are prepared under the
    // session's database and sql_mode as they are now.
    asio::awaitable<void> forget_statements();
    // Whether the last reply says its statement changed the session's state
    // (a setting, the database, a user variable, the transaction's state),
    // where the server was asked to say so.
    bool changed_session_state() const;
    // Reads m_rows_changed_state off the packet that just ended a result
    // set's rows.
    void note_end_of_rows();
    // A statement is sent: what the session knew from the replies before
    // stands until its reply says otherwise.
    void note_sent();
    // Reads what the OK reply just read says beyond its status.
    void note_ok_reply();
    // The statement's reply has been read to its end.
    void note_reply_read();
    // Whether the server has the transaction-state tracker
    // (session_track_transaction_info), by its version.
    bool has_transaction_tracker() const;
    // The session's setting that makes transactions READ ONLY, by the name
    // this server knows it.
    std::string_view read_only_variable() const;
    DbError error(std::string_view step) const;
    // The refusal of `sql`, not sent, or the cause of a connection lost while
    // it was sent, when the text is longer than the server takes.
    asio::awaitable<std::optional<DbError>> oversized(const std::string& sql);

    st_mysql* m_mysql;
    // A descriptor of the connection's socket of the session's own, taken
    // once connected, which a cancel's cut acts on: Connector/C closes its
    // descriptor when the connection is lost, and the number may go to
    // another connection the process opens, which a cut through the number
    // would reach. Shared with every cut handed out, so it outlives them.
    std::shared_ptr<const int> m_cut_socket;
    // Connector/C's socket while the reactor watches it for a wait; left
    // watched only by a wait abandoned midway.
    asio::posix::stream_descriptor m_socket;
    // Whether m_socket was blocking when the reactor took it, so that
    // giving it back makes it blocking again.
    bool m_watched_blocking = false;
    StatementCache<st_mysql_stmt*> m_statements;
    // Statements out of the cache whose result may still be being read.
    std::vector<st_mysql_stmt*> m_retired;
    // A statement the cache let go, whose handle the next direct execution
    // takes: Connector/C closes its server-side statement in the same write
    // as the new prepare and execution.
    st_mysql_stmt* m_spare = nullptr;
    // Every handle made and not yet closed, wherever it stands: a caller
    // that stops waiting midway (a prepare, a close, a lost race) may leave
    // one on no other list, and the session still frees it.
    std::vector<st_mysql_stmt*> m_owned;
    DirectExecutionSlot m_direct = make_direct_execution();
    // The default database that the cached statements were prepared under,
    // and whether a statement sent since may have changed it or the sql_mode.
    std::string m_prepared_in;
    bool m_settings_may_differ = false;
    bool m_in_call = false;
    // A statement's result is open: its rows must be read or dropped before
    // the session can run anything else.
    bool m_result_pending = false;
    model::Engine m_engine = model::Engine::MySql;
    bool m_read_only = false;
    std::shared_ptr<SharedBackslashes> m_shared_backslashes;
    // max_allowed_packet once read: nothing before, 0 when the server did not say.
    std::optional<std::uint64_t> m_packet_limit;
    // Whether the result set the statement now running ended saying that the
    // statement changed the session's state. Connector/C drops that flag from
    // the status ending a result set's rows, so it is read off the packet.
    bool m_rows_changed_state = false;
    // The set-up turned the transaction-state tracker on.
    bool m_tracks_transactions = false;
    // The statement's reply ended with an OK packet, whose items were read.
    bool m_reply_ok = false;
    // Its items named the read-only setting among the variables set, or
    // gave the next transaction characteristics of its own.
    bool m_reply_named_read_only = false;
    // The transaction's writes as the tracker last reported them, and
    // whether no reply since can have changed them unreported; what they
    // were when the statement now running was sent.
    std::optional<db::TransactionWrites> m_writes;
    bool m_writes_current = false;
    bool m_writes_current_before = false;
    std::optional<std::uint64_t> m_rows_matched;
};

// The results of one statement, one at a time, each read row by row. A
// statement answers with one result; a procedure call with one per result
// set it selected and then the status of the call. finish() reads and drops
// what is left so the session is clean for its next user; a stream that is
// dropped without finish() while anything remains leaves its session not
// reusable. A statement that goes as plain text is read from the text
// protocol into the values the binary protocol gives (read_text_value), so
// its cells read the same.
class MySqlRowStream {
public:
    MySqlRowStream(MySqlRowStream&&) noexcept = default;
    ~MySqlRowStream();

    // The next row of the current result; nothing at its end. The end of
    // the last result finishes the stream.
    asio::awaitable<std::expected<std::optional<MySqlRow>, DbError>> next();
    // The next row written over `row`, whose buffers are reused; false at
    // the end of the current result. For reading many rows without one
    // allocation per row and cell.
    asio::awaitable<std::expected<bool, DbError>> next_into(MySqlRow& row);

    // Reads and drops the rows left in the current result and tells how it
    // ended.
    asio::awaitable<std::expected<ResultStatus, DbError>> end_result();
    // Ends the current result and moves to the statement's next one; false
    // when none is left, the stream then being finished. A failure the
    // server reports for a later result (a procedure failing midway) ends
    // the reply.
    asio::awaitable<std::expected<bool, DbError>> next_result();

    // Reads and drops the rest of every result.
    asio::awaitable<void> finish();

private:
    friend class MySqlSession;
    MySqlRowStream(MySqlSession* session, std::string sql) : m_session(session), m_sql(std::move(sql)) {}

    asio::awaitable<std::expected<void, DbError>> start();
    asio::awaitable<std::expected<void, DbError>> start_as_text();
    // Takes up the result the server sent last: its columns and row
    // bindings, or its count. The first result is the one that answered the
    // execution itself; later ones are those of a procedure's further selects.
    enum class ResultPlace : std::uint8_t { First, Later };
    asio::awaitable<std::expected<void, DbError>> open_result(ResultPlace place);
    asio::awaitable<std::expected<void, DbError>> open_text_result();
    asio::awaitable<void> drop_rows();
    // The server answered with an error, which ends its reply: nothing is
    // left to read.
    void end_by_error();
    bool more_results() const;
    void read_text_row(MySqlRow& row, char** cells, const unsigned long* lengths);

    struct Binding;
    // Frees a text-protocol result without reading from the network: one
    // left unread marks its session not reusable, which then is dropped.
    struct TextResultRelease {
        void operator()(st_mysql_res* result) const;
    };
    MySqlSession* m_session;
    std::string m_sql;
    st_mysql_stmt* m_stmt = nullptr;
    // The current result of a statement that went as plain text.
    std::unique_ptr<st_mysql_res, TextResultRelease> m_text;
    bool m_as_text = false;
    bool m_started = false;
    // No result is left.
    bool m_done = false;
    // The current result: a result set, its rows not all read yet, the
    // rest dropped, and its count.
    bool m_result_set = false;
    bool m_open = false;
    bool m_ended = false;
    std::uint64_t m_affected = 0;
    std::optional<std::uint64_t> m_matched;
    std::shared_ptr<const std::vector<MySqlColumn>> m_columns;
    std::shared_ptr<Binding> m_bindings;
};

} // namespace zeradeza_client::db::mysql
