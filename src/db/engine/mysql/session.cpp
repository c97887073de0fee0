#include "db/engine/mysql/session.hpp"
#include "db/engine/mysql/connect_failure.hpp"
#include "db/engine/mysql/text_values.hpp"
#include "sql/script/classify.hpp"
#include "sql/script/script_reading.hpp"
#include "support/co_try.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <errmsg.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

namespace zeradeza_client::db::mysql {
namespace {

// OpenSSL queues its errors per thread, and Connector/C asks that queue
// whether a TLS read that found no data has failed or only has to wait. An
// error that other work on this thread left behind (another session cut by
// its server, an HTTPS call) would make it drop a healthy session with "Lost
// connection", so the queue is emptied before every call into Connector/C.
void clear_tls_errors() {
    // Called around every call into Connector/C, row by row: looking costs
    // less than clearing, and the queue is nearly always empty.
    if (ERR_peek_error() != 0) ERR_clear_error();
}

// Connector/C numbers its own errors from 2000 to 2999 and, MariaDB's
// connector, from 5000 to 5999. Every other number is the server's: below
// 2000, and the ranges servers have added since (MySQL's from 3000 and from
// 10000, MariaDB's from 4000, where a failed CHECK constraint is 4025).
bool is_client_error(unsigned number) {
    return (number >= CR_MIN_ERROR && number <= CR_MAX_ERROR) || (number >= CER_MIN_ERROR && number <= CER_MAX_ERROR);
}

// `step` says what the client was doing, for the text of an error that came
// without a message of its own.
DbError make_error(unsigned number, const char* sqlstate, const char* message, std::string_view step) {
    DbError error;
    error.number = number;
    error.code = sqlstate != nullptr ? sqlstate : "";
    error.message = without_thread_errno(number, message != nullptr ? message : "");
    if (error.message.empty())
        error.message = fmt::format("{} failed with error {}, which came without a message", step, number);
    if (number > 0 && !is_client_error(number)) {
        error.kind = DbErrorKind::Database;
    } else if (number == 2026) {
        error.kind = DbErrorKind::Tls;
    } else if (number == 2002 || number == 2003 || number == 2004 || number == 2005 || number == 2006 ||
               number == 2011 || number == 2013 || number == 2055) {
        // Whether a failed connect was refused, which the pool tries again,
        // the message cannot tell; the session finds out (connect_failure).
        error.kind = DbErrorKind::Io;
    } else {
        error.kind = DbErrorKind::Other;
    }
    return error;
}

// Connector/C leaves some failures of a statement on its connection rather
// than on the statement: a connection lost, or killed by the server, while
// the statement's rows are read.
DbError statement_error(MYSQL_STMT* stmt, MYSQL* mysql, std::string_view step) {
    if (mysql_stmt_errno(stmt) == 0 && mysql_errno(mysql) != 0)
        return make_error(mysql_errno(mysql), mysql_sqlstate(mysql), mysql_error(mysql), step);
    return make_error(mysql_stmt_errno(stmt), mysql_stmt_sqlstate(stmt), mysql_stmt_error(stmt), step);
}

// The longest a session holds its thread waiting for a reply before it
// leaves the wait to the reactor (see MySqlSession::wait).
constexpr std::chrono::milliseconds REPLY_WAIT_ON_THREAD{1};

// Statements shorter than this are sent without asking the server's packet
// limit first: every server takes far longer ones at its default settings.
constexpr std::size_t PACKET_CHECK_FLOOR = 16 * 1024;

// How many of its recent reads, and how long ones, a session prepares again
// after a reset.
constexpr std::size_t REPREPARED_READS = 4;
constexpr std::size_t REPREPARED_TEXT_LIMIT = 16 * 1024;

} // namespace

// Named rather than anonymous: MySqlSession::executed keeps the outcome in its
// coroutine frame, which a file compiled in one batch with others may only do
// for types with linkage.
namespace mysql_session_detail {

enum class StaleStatement : std::uint8_t { No, DropOnly, PrepareAgain };

// What a failed execution of a cached statement asks for. The server refuses
// to run a statement whose tables changed under it (ER_NEED_REPREPARE), so it
// can run again. When only the result's columns changed (CR_NEW_STMT_METADATA),
// the server has already run it: a read runs again, anything else is dropped
// from the cache and its run reported as the failure it was to this client.
StaleStatement stale_statement(unsigned error_number, std::string_view sql, const Quoting& quoting) {
    switch (error_number) {
    case ER_NEED_REPREPARE:
        return StaleStatement::PrepareAgain;
    case CR_NEW_STMT_METADATA:
        return sql::script::classify_statement(sql, quoting) == sql::script::StatementKind::Read
                   ? StaleStatement::PrepareAgain
                   : StaleStatement::DropOnly;
    default:
        return StaleStatement::No;
    }
}

} // namespace mysql_session_detail

namespace {

// Whether `sql` may change what the statements after it are prepared under:
// the default database (USE) or the sql_mode, by which the server reads their
// quotes and names. A USE this misses (one inside an executable comment)
// still shows in the database the server reports after it.
bool may_change_preparing(std::string_view sql, model::Engine engine, const Quoting& quoting) {
    return sql::script::may_change_reading(sql, engine) || sql::script::first_keyword(sql, quoting) == "USE";
}

} // namespace

bool sets_session_modes(model::Engine engine) {
    switch (engine) {
    case model::Engine::MySql:
    case model::Engine::MariaDb:
        return true;
    case model::Engine::ZeradEza:
    case model::Engine::Sqlite:
    case model::Engine::ClickHouse:
        return false;
    }
    return false;
}

struct MySqlRowStream::Binding {
    std::vector<MYSQL_BIND> binds;
    struct Slot {
        MySqlValue::Kind kind = MySqlValue::Kind::Null;
        std::vector<char> buffer;
        MYSQL_TIME time{};
        unsigned long length = 0;
        my_bool is_null = 0;
        my_bool error = 0;
    };
    std::vector<Slot> slots;
};

MySqlSession::MySqlSession(asio::any_io_executor executor, st_mysql* mysql, std::size_t cache_size)
    : m_mysql(mysql), m_socket(executor), m_statements(cache_size) {}

MySqlSession::~MySqlSession() {
    unwatch();
    if (m_mysql == nullptr) return;
    // An abandoned operation may have left a half-read packet behind; cut the
    // socket so the quit below cannot wait on it.
    if (!reusable() && mysql_get_socket(m_mysql) >= 0) ::shutdown(mysql_get_socket(m_mysql), SHUT_RDWR);
    mysql_close(m_mysql);
    free_statements();
}

asio::awaitable<void> MySqlSession::close() {
    unwatch();
    // Cuts handed out keep the descriptor until they are let go.
    m_cut_socket.reset();
    if (m_mysql == nullptr) co_return;
    if (!reusable() && mysql_get_socket(m_mysql) >= 0) ::shutdown(mysql_get_socket(m_mysql), SHUT_RDWR);
    mysql_close(m_mysql);
    m_mysql = nullptr;
    free_statements();
}

std::uint64_t MySqlSession::thread_id() const {
    return mysql_thread_id(m_mysql);
}

bool MySqlSession::encrypted() const {
    return mysql_get_ssl_cipher(m_mysql) != nullptr;
}

DbError MySqlSession::error(std::string_view step) const {
    return make_error(mysql_errno(m_mysql), mysql_sqlstate(m_mysql), mysql_error(m_mysql), step);
}

asio::awaitable<std::optional<std::uint64_t>> MySqlSession::packet_limit() {
    if (!m_packet_limit) {
        m_packet_limit = 0;
        constexpr std::string_view sql = "SELECT @@max_allowed_packet";
        int result = co_await call(mysql_real_query_start, mysql_real_query_cont, m_mysql, sql.data(), sql.size());
        if (result == 0 && mysql_field_count(m_mysql) > 0) {
            MYSQL_RES* rows = co_await call(mysql_store_result_start, mysql_store_result_cont, m_mysql);
            if (rows != nullptr) {
                // The result is in memory: reading its row does no I/O.
                MYSQL_ROW row = mysql_fetch_row(rows);
                std::uint64_t limit = 0;
                if (row != nullptr && row[0] != nullptr) {
                    const std::string_view text(row[0]);
                    std::from_chars(text.data(), text.data() + text.size(), limit);
                }
                m_packet_limit = limit;
                mysql_free_result(rows);
            }
        }
    }
    if (*m_packet_limit == 0) co_return std::nullopt;
    co_return *m_packet_limit;
}

asio::awaitable<std::optional<DbError>> MySqlSession::oversized(const std::string& sql) {
    if (sql.size() < PACKET_CHECK_FLOOR) co_return std::nullopt;
    const auto limit = co_await packet_limit();
    // The packet carries a command byte before the text.
    if (!limit || sql.size() + 1 <= *limit) co_return std::nullopt;
    co_return DbError{DbErrorKind::Other, ER_NET_PACKET_TOO_LARGE, "08S01",
                      fmt::format("This statement is {} bytes, more than the server takes in one statement ({} "
                                  "bytes, its max_allowed_packet), so it was not sent. Raise max_allowed_packet on "
                                  "the server, or send the statement in smaller parts.",
                                  sql.size(), *limit),
                      false};
}

asio::awaitable<int> MySqlSession::wait(int status) {
    using namespace asio::experimental::awaitable_operators;
    const int fd = mysql_get_socket(m_mysql);
    auto executor = co_await asio::this_coro::executor;
    int wanted = status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
    auto kind = (status & MYSQL_WAIT_WRITE) ? asio::posix::stream_descriptor::wait_write
                                            : asio::posix::stream_descriptor::wait_read;
    const int ready = kind == asio::posix::stream_descriptor::wait_write ? MYSQL_WAIT_WRITE : MYSQL_WAIT_READ;
    // A reply that comes within a moment is waited for on this thread: a
    // wait through the reactor hands the session from one of the runtime's
    // threads to another, which for a script of many short statements costs
    // more than the statements themselves. The thread is held at most
    // REPLY_WAIT_ON_THREAD; a longer wait goes to the reactor, which parks
    // no thread.
    if (wanted == MYSQL_WAIT_READ && (status & MYSQL_WAIT_TIMEOUT) == 0 && fd >= 0) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(REPLY_WAIT_ON_THREAD.count())) > 0) {
            clear_tls_errors();
            co_return MYSQL_WAIT_READ;
        }
    }
    // The reactor watches the socket only for the length of such a wait: a
    // socket left in its set wakes the reactor's thread with every reply
    // that arrives, even one this thread reads itself, and that thread then
    // wakes others of the runtime's, a few hand-offs for each statement.
    watch(fd);
    if (status & MYSQL_WAIT_TIMEOUT) {
        asio::steady_timer timer(executor, std::chrono::milliseconds(mysql_get_timeout_value_ms(m_mysql)));
        if (wanted == 0 || !m_socket.is_open()) {
            co_await timer.async_wait(asio::use_awaitable);
            unwatch();
            clear_tls_errors();
            co_return MYSQL_WAIT_TIMEOUT;
        }
        auto outcome =
            co_await (m_socket.async_wait(kind, asio::use_awaitable) || timer.async_wait(asio::use_awaitable));
        unwatch();
        // The caller goes straight back into Connector/C; other work ran on
        // this thread while the session waited.
        clear_tls_errors();
        co_return outcome.index() == 0 ? ready : MYSQL_WAIT_TIMEOUT;
    }
    co_await m_socket.async_wait(kind, asio::use_awaitable);
    unwatch();
    clear_tls_errors();
    co_return ready;
}

void MySqlSession::watch(int fd) {
    if (fd < 0 || (m_socket.is_open() && m_socket.native_handle() == fd)) return;
    unwatch();
    // The reactor makes a descriptor non-blocking for its waits. Connector/C
    // leaves the socket blocking from the server's greeting to the end of
    // the TLS handshake, and on a socket it finds non-blocking gives each
    // step of the handshake only as many milliseconds as the connect timeout
    // has seconds: any server more than 10 ms away would fail it.
    const int flags = ::fcntl(fd, F_GETFL);
    m_watched_blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
    m_socket.assign(fd);
}

void MySqlSession::unwatch() {
    if (!m_socket.is_open()) return;
    // Released, not closed: the descriptor stays Connector/C's, in the mode
    // it had, while the number is still its socket's (after a failed
    // connection it may be another connection's).
    const int fd = m_socket.release();
    if (m_watched_blocking && m_mysql != nullptr && mysql_get_socket(m_mysql) == fd)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

template <class Result, class Handle, class... Params>
asio::awaitable<Result> MySqlSession::call(int (*start)(Result*, Handle*, Params...),
                                           int (*cont)(Result*, Handle*, int), Handle* handle,
                                           std::type_identity_t<Params>... args) {
    // Cleared only when the call completes: a wait abandoned midway (a lost
    // race, a cancel) leaves Connector/C inside the call for good.
    m_in_call = true;
    Result result{};
    clear_tls_errors();
    int status = start(&result, handle, args...);
    while (status != 0)
        status = cont(&result, handle, co_await wait(status));
    m_in_call = false;
    co_return result;
}

asio::awaitable<std::expected<std::unique_ptr<MySqlSession>, DbError>> MySqlSession::open(MySqlConnectOptions options) {
    auto executor = co_await asio::this_coro::executor;
    MYSQL* mysql = mysql_init(nullptr);
    if (mysql == nullptr) co_return std::unexpected(DbError{DbErrorKind::Other, 0, {}, "out of memory", false});
    std::unique_ptr<MySqlSession> session(new MySqlSession(executor, mysql, options.statement_cache));

    mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Always TCP: Connector/C would read "localhost" as its Unix socket.
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    // A server must not be able to ask for files of this machine.
    unsigned local_infile = 0;
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    // Connector/C runs the TLS handshake blocking; this bounds it by the
    // same 10 seconds that bound the whole opening of a session. Its waits
    // (for the connection, for the server's greeting) start after the pool's
    // deadline does and so end after it: the pool, not this limit, decides
    // how an unanswered opening ends.
    unsigned connect_timeout = 10;
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
    my_bool verify = options.tls_ca ? 1 : 0;
    mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    if (options.tls_ca) mysql_options(mysql, MYSQL_OPT_SSL_CA, options.tls_ca->c_str());
    switch (options.tls) {
    case TlsMode::Disabled:
        break;
    case TlsMode::Preferred:
        mysql_ssl_set(mysql, nullptr, nullptr, options.tls_ca ? options.tls_ca->c_str() : nullptr, nullptr, nullptr);
        break;
    case TlsMode::Required: {
        my_bool enforce = 1;
        mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
        break;
    }
    }

    MYSQL* connected = co_await session->call(
        mysql_real_connect_start, mysql_real_connect_cont, mysql, options.host.c_str(), options.user.c_str(),
        options.password ? options.password->c_str() : nullptr, options.database ? options.database->c_str() : nullptr,
        options.port, nullptr, CLIENT_MULTI_RESULTS);
    if (connected == nullptr) {
        auto failure = session->error("connecting");
        // Connector/C has closed its socket, and the next socket opened in
        // the process (the one below, or another session's) may get its
        // number; left registered, its release would take that one off the
        // reactor.
        session->unwatch();
        if (is_connect_failure(failure.number)) failure = co_await connect_failure(options.host, options.port);
        co_return std::unexpected(std::move(failure));
    }
    // Connector/C does the TLS handshake on a blocking socket and leaves it
    // so; reads and writes only yield to us when the socket is non-blocking.
    if (int fd = mysql_get_socket(mysql); fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); copy >= 0)
            session->m_cut_socket = std::shared_ptr<const int>(new int(copy), [](const int* held) {
                ::close(*held);
                delete held;
            });
    }

    session->m_engine = options.engine;
    session->m_read_only = options.read_only;
    session->m_shared_backslashes = std::move(options.backslashes);
    ZC_CO_TRY(setup, session->set_up());
    co_return session;
}

bool is_read_only_refusal(const DbError& error) {
    return error.kind == DbErrorKind::Database && error.number == ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION;
}

std::string_view MySqlSession::read_only_variable() const {
    // MariaDB knows the setting by its older name (before 11.1 by that alone),
    // MySQL 8 only by the newer one; which server this is, its greeting said,
    // whatever engine the connection was saved as.
    return mariadb_connection(m_mysql) ? "tx_read_only" : "transaction_read_only";
}

bool MySqlSession::has_transaction_tracker() const {
    const unsigned long version = mysql_get_server_version(m_mysql);
    return mariadb_connection(m_mysql) ? version >= 100301 : version >= 50700;
}

asio::awaitable<std::expected<void, DbError>> MySqlSession::keep_from_writing() {
    // The tracking of state changes makes every reply say whether the
    // statement changed the session's state, which is how a stored function
    // that made the session READ WRITE again shows; the tracking of the
    // setting itself, and of what a statement gives the next transaction,
    // tells such a change from one that cannot lift the mode (a user
    // variable). The variables tracked before stay tracked: Connector/C
    // follows the character set through them.
    const auto variable = read_only_variable();
    std::string sql =
        fmt::format("SET SESSION {0} = 1, session_track_state_change = 1, session_track_system_variables = "
                    "IF(@@SESSION.session_track_system_variables = '*', '*', "
                    "CONCAT_WS(',', NULLIF(@@SESSION.session_track_system_variables, ''), '{0}'))",
                    variable);
    if (has_transaction_tracker()) sql += ", session_track_transaction_info = 'CHARACTERISTICS'";
    co_return co_await query_text(std::move(sql));
}

bool MySqlSession::changed_session_state() const {
    unsigned status = 0;
    mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return m_rows_changed_state || (status & SERVER_SESSION_STATE_CHANGED) != 0;
}

bool MySqlSession::may_have_lifted_read_only(bool runs_no_routine) const {
    if (!changed_session_state()) return false;
    return !runs_no_routine || !m_reply_ok || m_reply_named_read_only;
}

std::optional<TransactionWrites> MySqlSession::transaction_writes() const {
    if (!m_tracks_transactions || !m_writes_current) return std::nullopt;
    return m_writes;
}

void MySqlSession::note_end_of_rows() {
    // The packet that ends the rows: 0xFE, two bytes of warnings, then two
    // of status, low byte first.
    const auto* packet = reinterpret_cast<const unsigned char*>(m_mysql->net.read_pos);
    if (packet == nullptr || packet[0] != 0xFE) return;
    const unsigned status = packet[3] | (static_cast<unsigned>(packet[4]) << 8);
    m_rows_changed_state = (status & SERVER_SESSION_STATE_CHANGED) != 0;
}

void MySqlSession::note_sent() {
    m_rows_changed_state = false;
    m_reply_ok = false;
    m_reply_named_read_only = false;
    m_rows_matched.reset();
    // Until the reply shows otherwise, the statement may change what the
    // transaction has written without a report: an error carries none.
    m_writes_current_before = m_writes_current;
    m_writes_current = false;
}

void MySqlSession::note_ok_reply() {
    m_reply_ok = true;
    m_rows_matched = mysql::rows_matched(mysql_info(m_mysql));
    unsigned status = 0;
    mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    if ((status & SERVER_SESSION_STATE_CHANGED) != 0) {
        const auto variable = read_only_variable();
        m_reply_named_read_only = m_reply_named_read_only || reports_variable_set(m_mysql, variable) ||
                                  reports_transaction_characteristics(m_mysql);
        if (auto writes = reported_transaction_writes(m_mysql)) m_writes = writes;
    }
    // The tracker reports the state whenever it differs from the one it
    // reported last, so after any OK reply the last report holds.
    m_writes_current = true;
}

void MySqlSession::note_reply_read() {
    // A reply that ended with a result set's rows reports no state; the
    // state it had stands unless the rows' end says the state changed.
    if (!m_reply_ok && !changed_session_state()) m_writes_current = m_writes_current_before;
}

asio::awaitable<std::expected<void, DbError>> MySqlSession::set_up() {
    bool replied = false;
    // Each reply then says what the open transaction has written, which is
    // how a run tells what a rollback undoes without asking.
    m_tracks_transactions = has_transaction_tracker();
    m_writes.reset();
    m_writes_current = false;
    constexpr std::string_view TRACK_TRANSACTIONS = "session_track_transaction_info = 'STATE'";
    if (sets_session_modes(m_engine)) {
        // Keep the server's own modes and add the two that the program's SQL
        // relies on; times are exchanged in UTC.
        std::string sql = "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'PIPES_AS_CONCAT', "
                          "'NO_ENGINE_SUBSTITUTION'), time_zone = '+00:00'";
        if (m_tracks_transactions) sql += fmt::format(", {}", TRACK_TRANSACTIONS);
        auto modes = co_await query_text(std::move(sql));
        if (!modes) co_return modes;
        replied = true;
    } else if (m_tracks_transactions) {
        auto tracked = co_await query_text(fmt::format("SET SESSION {}", TRACK_TRANSACTIONS));
        if (!tracked) co_return tracked;
        replied = true;
    }
    if (m_read_only) {
        auto read_only = co_await keep_from_writing();
        if (!read_only) co_return read_only;
        replied = true;
    }
    co_return co_await settle_backslashes(replied);
}

Backslashes MySqlSession::backslashes() const {
    unsigned status = 0;
    mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0 ? Backslashes::Plain : Backslashes::Escape;
}

asio::awaitable<std::expected<void, DbError>> MySqlSession::settle_backslashes(bool replied) {
    if (!m_shared_backslashes) co_return std::expected<void, DbError>{};
    // The status that the handshake brings predates init_connect, and the
    // one of a reset's reply predates the reset; a reply to a statement of
    // the session as it now is tells the truth.
    if (!replied && !co_await ping()) co_return std::unexpected(error("checking the new session"));
    const Backslashes observed = backslashes();
    const Backslashes wanted = m_shared_backslashes->settle(observed);
    if (observed == wanted) co_return std::expected<void, DbError>{};
    auto conformed = co_await query_text(std::string(set_backslashes_sql(wanted)));
    if (!conformed) co_return conformed;
    if (backslashes() != wanted)
        co_return std::unexpected(DbError{DbErrorKind::Other,
                                          0,
                                          {},
                                          "the server would not give this session the NO_BACKSLASH_ESCAPES setting "
                                          "of the connection's other sessions; connect again",
                                          false});
    co_return std::expected<void, DbError>{};
}

bool MySqlSession::in_transaction() const {
    unsigned status = 0;
    mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

bool MySqlSession::in_read_only_transaction() const {
    unsigned status = 0;
    mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_IN_TRANS) != 0 && (status & SERVER_STATUS_IN_TRANS_READONLY) != 0;
}

bool MySqlSession::autocommits() const {
    unsigned status = 0;
    mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_AUTOCOMMIT) != 0;
}

unsigned MySqlSession::warning_count() const {
    return mysql_warning_count(m_mysql);
}

asio::awaitable<std::expected<void, DbError>> MySqlSession::reset() {
    // Reads are what users run again (a script re-run, the next page of a
    // table); the rest rarely repeats, and a large one would cost its text again.
    const auto quoting = Quoting::for_session(m_engine, backslashes());
    auto again = m_statements.recent_texts(REPREPARED_READS, [&](std::string_view text) {
        return text.size() <= REPREPARED_TEXT_LIMIT &&
               sql::script::classify_statement(text, quoting) == sql::script::StatementKind::Read;
    });
    // The reset drops the server's prepared statements, so the cached
    // handles go first.
    co_await forget_statements();
    int result = co_await call(mysql_reset_connection_start, mysql_reset_connection_cont, m_mysql);
    if (result != 0) co_return std::unexpected(error("resetting the session"));
    ZC_CO_TRY(setup, set_up());
    // Least recent first, so the cache keeps their order. One the server
    // refuses now (a table dropped meanwhile) fails again, and is reported,
    // when it runs; a failure of the session itself is the reset's.
    for (auto text = again.rbegin(); text != again.rend(); ++text) {
        auto stmt = co_await prepared(*text);
        if (!stmt && stmt.error().kind != DbErrorKind::Database) co_return std::unexpected(std::move(stmt.error()));
    }
    co_return std::expected<void, DbError>{};
}

std::function<void()> MySqlSession::interrupter() const {
    // Without a descriptor of its own (none to spare when it connected) the
    // session has nothing it can safely cut; the cancel then still ends the
    // run, by the kill sent to the server.
    return [socket = m_cut_socket] {
        if (socket) ::shutdown(*socket, SHUT_RDWR);
    };
}

asio::awaitable<bool> MySqlSession::ping() {
    int result = co_await call(mysql_ping_start, mysql_ping_cont, m_mysql);
    co_return result == 0;
}

asio::awaitable<std::expected<void, DbError>> MySqlSession::query_text(std::string sql) {
    note_sent();
    if (may_change_preparing(sql, m_engine, Quoting::for_session(m_engine, backslashes())))
        m_settings_may_differ = true;
    int result = co_await call(mysql_real_query_start, mysql_real_query_cont, m_mysql, sql.data(), sql.size());
    for (;;) {
        if (result != 0) co_return std::unexpected(error("running a statement"));
        if (mysql_field_count(m_mysql) > 0) {
            MYSQL_RES* rows = co_await call(mysql_store_result_start, mysql_store_result_cont, m_mysql);
            if (rows != nullptr) mysql_free_result(rows);
        } else {
            note_ok_reply();
        }
        if (!mysql_more_results(m_mysql)) break;
        result = co_await call(mysql_next_result_start, mysql_next_result_cont, m_mysql);
        if (result == -1) break;
    }
    note_reply_read();
    co_return std::expected<void, DbError>{};
}

asio::awaitable<std::expected<void, DbError>> MySqlSession::use_database(std::string use_sql) {
    const bool may_differ = m_settings_may_differ;
    ZC_CO_TRY(used, query_text(std::move(use_sql)));
    // A USE changes nothing else the statements depend on. When the
    // server's reply named the database, database() is the one now selected,
    // which the next prepare compares with the one the cache was prepared
    // under; otherwise the cache goes.
    const char* reported = nullptr;
    std::size_t reported_size = 0;
    const bool tracked = mysql_session_track_get_first(m_mysql, SESSION_TRACK_SCHEMA, &reported, &reported_size) == 0;
    m_settings_may_differ = may_differ || !tracked;
    co_return std::expected<void, DbError>{};
}

st_mysql_stmt* MySqlSession::new_statement() {
    MYSQL_STMT* stmt = mysql_stmt_init(m_mysql);
    if (stmt != nullptr) m_owned.push_back(stmt);
    return stmt;
}

asio::awaitable<void> MySqlSession::close_statement(st_mysql_stmt* stmt) {
    co_await call(mysql_stmt_close_start, mysql_stmt_close_cont, stmt);
    std::erase(m_owned, stmt);
}

const MYSQL_FIELD* MySqlSession::sent_fields(unsigned count) const {
    // Connector/C leaves an execution's metadata on the connection until the
    // next command; where the server sent none it holds a copy of the
    // statement's own.
    if (m_mysql->fields == nullptr || m_mysql->field_count != count) return nullptr;
    return m_mysql->fields;
}

void MySqlSession::retire(const std::string& sql) {
    if (auto stale = m_statements.erase(sql)) m_retired.push_back(*stale);
}

asio::awaitable<void> MySqlSession::close_retired() {
    for (MYSQL_STMT* stmt : std::exchange(m_retired, {}))
        co_await close_statement(stmt);
}

void MySqlSession::free_statements() {
    m_retired.clear();
    (void)m_statements.take_all();
    m_spare = nullptr;
    // The connection is closed: a handle still on its list was detached by
    // that close, and one a close cut off midway had left the list already,
    // so each is detached here and only frees its memory.
    for (MYSQL_STMT* stmt : std::exchange(m_owned, {})) {
        stmt->mysql = nullptr;
        mysql_stmt_close(stmt);
    }
}

asio::awaitable<void> MySqlSession::forget_statements() {
    co_await close_retired();
    if (m_spare != nullptr) co_await close_statement(std::exchange(m_spare, nullptr));
    for (MYSQL_STMT* stmt : m_statements.take_all())
        co_await close_statement(stmt);
    m_prepared_in = database();
    m_settings_may_differ = false;
}

std::string_view MySqlSession::database() const {
    const char* name = nullptr;
    mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SCHEMA, static_cast<void*>(&name));
    return name != nullptr ? std::string_view(name) : std::string_view();
}

asio::awaitable<void> MySqlSession::settle_cache(const std::string& sql) {
    // A cached statement would run against the database and by the sql_mode
    // it was prepared under. The server reports a change of database in any
    // form; a change of sql_mode only the statements' texts tell.
    if (m_settings_may_differ || database() != m_prepared_in) co_await forget_statements();
    // This statement runs next: the ones after it are prepared afresh when it
    // may change either.
    m_settings_may_differ = may_change_preparing(sql, m_engine, Quoting::for_session(m_engine, backslashes()));
}

asio::awaitable<void> MySqlSession::let_go(st_mysql_stmt* stmt) {
    if (m_spare == nullptr) {
        m_spare = stmt;
        co_return;
    }
    co_await close_statement(stmt);
}

asio::awaitable<std::expected<st_mysql_stmt*, DbError>> MySqlSession::prepared(const std::string& sql) {
    co_await settle_cache(sql);
    if (auto cached = m_statements.find(sql)) co_return *cached;
    if (auto refused = co_await oversized(sql)) co_return std::unexpected(std::move(*refused));
    MYSQL_STMT* stmt = new_statement();
    if (stmt == nullptr) co_return std::unexpected(error("preparing a statement"));
    int result = co_await call(mysql_stmt_prepare_start, mysql_stmt_prepare_cont, stmt, sql.data(), sql.size());
    if (result != 0) {
        auto failure = statement_error(stmt, m_mysql, "preparing a statement");
        co_await close_statement(stmt);
        // A server closes the connection on a packet longer than its
        // max_allowed_packet, which reaches this side as a lost connection.
        // Where the server would not say its limit, a long statement is the
        // likely cause.
        if (failure.kind == DbErrorKind::Io && sql.size() >= PACKET_CHECK_FLOOR && m_packet_limit == 0)
            failure = DbError{DbErrorKind::Other, failure.number, failure.code,
                              fmt::format("The server closed the connection while a statement of {} bytes was sent "
                                          "({}). A server closes it on a statement longer than its "
                                          "max_allowed_packet: raise that setting on the server, or send the "
                                          "statement in smaller parts.",
                                          sql.size(), failure.message),
                              false};
        co_return std::unexpected(failure);
    }
    if (auto evicted = m_statements.insert(sql, stmt)) co_await let_go(*evicted);
    co_return stmt;
}

asio::awaitable<std::expected<st_mysql_stmt*, DbError>> MySqlSession::executed_directly(const std::string& sql) {
    if (auto refused = co_await oversized(sql)) co_return std::unexpected(std::move(*refused));
    MYSQL_STMT* stmt = std::exchange(m_spare, nullptr);
    if (stmt == nullptr) stmt = new_statement();
    if (stmt == nullptr) co_return std::unexpected(error("preparing a statement"));
    int result = co_await call(direct_execute_start, direct_execute_cont, m_direct.get(), stmt,
                               static_cast<const char*>(sql.data()), sql.size());
    if (result != 0) {
        auto failure = statement_error(stmt, m_mysql, "running a statement");
        // What the server refused, it did not keep; the handle serves the
        // next statement.
        co_await let_go(stmt);
        co_return std::unexpected(failure);
    }
    if (auto evicted = m_statements.insert(sql, stmt)) co_await let_go(*evicted);
    co_return stmt;
}

asio::awaitable<std::expected<st_mysql_stmt*, DbError>> MySqlSession::executed(const std::string& sql) {
    note_sent();
    co_await settle_cache(sql);
    std::expected<st_mysql_stmt*, DbError> stmt = std::unexpected(DbError{});
    int result = 0;
    if (auto cached = m_statements.find(sql)) {
        stmt = *cached;
        result = co_await call(mysql_stmt_execute_start, mysql_stmt_execute_cont, *stmt);
        if (result == 0) co_return stmt;
    } else {
        stmt = co_await executed_directly(sql);
        if (stmt) co_return stmt;
    }
    auto failure = stmt ? statement_error(*stmt, m_mysql, "running a statement") : stmt.error();
    using mysql_session_detail::StaleStatement;
    const auto outcome =
        mysql_session_detail::stale_statement(failure.number, sql, Quoting::for_session(m_engine, backslashes()));
    if (outcome == StaleStatement::No) co_return std::unexpected(failure);
    // The handle was prepared for the tables as they were; closing it also
    // drops what the server sent for it.
    if (auto stale = m_statements.erase(sql)) co_await close_statement(*stale);
    if (outcome == StaleStatement::DropOnly) co_return std::unexpected(failure);
    co_return co_await executed_directly(sql);
}

asio::awaitable<std::expected<std::uint64_t, DbError>> MySqlSession::execute(std::string sql) {
    auto results = stream(std::move(sql));
    std::uint64_t affected = 0;
    for (;;) {
        ZC_CO_TRY(ended, results.end_result());
        // A procedure's result sets come first and its status last.
        affected = ended->affected;
        ZC_CO_TRY(more, results.next_result());
        if (!*more) break;
    }
    co_return affected;
}

asio::awaitable<std::expected<void, DbError>> MySqlSession::prepare(std::string sql) {
    ZC_CO_TRY(stmt, prepared(sql));
    co_return std::expected<void, DbError>{};
}

MySqlRowStream MySqlSession::stream(std::string sql) {
    return MySqlRowStream(this, std::move(sql));
}

asio::awaitable<std::expected<std::vector<MySqlRow>, DbError>> MySqlSession::fetch_all(std::string sql) {
    auto rows = stream(std::move(sql));
    std::vector<MySqlRow> out;
    for (;;) {
        auto row = co_await rows.next();
        if (!row) {
            co_await rows.finish();
            co_return std::unexpected(row.error());
        }
        if (!*row) break;
        out.push_back(std::move(**row));
    }
    co_await rows.finish();
    co_return out;
}

void MySqlRowStream::TextResultRelease::operator()(MYSQL_RES* result) const {
    // Without its connection the result is only memory; the rows the server
    // may still send are left to the session, which is not reusable then.
    result->handle = nullptr;
    mysql_free_result(result);
}

MySqlRowStream::~MySqlRowStream() = default;

bool MySqlRowStream::more_results() const {
    return m_as_text ? mysql_more_results(m_session->m_mysql) != 0 : mysql_stmt_more_results(m_stmt) != 0;
}

void MySqlRowStream::end_by_error() {
    m_text.reset();
    m_open = false;
    m_ended = true;
    m_done = true;
    m_session->m_result_pending = false;
}

asio::awaitable<std::expected<void, DbError>> MySqlRowStream::start() {
    m_started = true;
    auto stmt = co_await m_session->executed(m_sql);
    if (!stmt) {
        if (stmt.error().number == ER_UNSUPPORTED_PS) co_return co_await start_as_text();
        co_return std::unexpected(std::move(stmt.error()));
    }
    m_stmt = *stmt;
    m_session->m_result_pending = true;
    co_return co_await open_result(ResultPlace::First);
}

asio::awaitable<std::expected<void, DbError>> MySqlRowStream::start_as_text() {
    m_as_text = true;
    // What such a statement does to the session (an EXECUTE runs whatever
    // was prepared, a SET of sql_mode included) its text does not tell, so
    // the statements cached before are prepared again.
    m_session->m_settings_may_differ = true;
    m_session->note_sent();
    MYSQL* mysql = m_session->m_mysql;
    int result =
        co_await m_session->call(mysql_real_query_start, mysql_real_query_cont, mysql, m_sql.data(), m_sql.size());
    if (result != 0) co_return std::unexpected(m_session->error("running a statement"));
    m_session->m_result_pending = true;
    co_return co_await open_text_result();
}

namespace {

MySqlColumn column_of(const MYSQL_FIELD& field) {
    return MySqlColumn{std::string(field.name, field.name_length), static_cast<int>(field.type), field.flags,
                       field.charsetnr, field.length};
}

// The count a reply gave; Connector/C's "no count" (a result set) is none.
std::uint64_t reported_count(my_ulonglong affected) {
    return affected == static_cast<my_ulonglong>(-1) ? 0 : static_cast<std::uint64_t>(affected);
}

// mysql_free_result's non-blocking pair in the shape the session's call
// takes; it has no result of its own.
int free_text_result_start(bool*, MYSQL_RES* result) {
    return mysql_free_result_start(result);
}
int free_text_result_cont(bool*, MYSQL_RES* result, int status) {
    return mysql_free_result_cont(result, status);
}

} // namespace

asio::awaitable<std::expected<void, DbError>> MySqlRowStream::open_result(ResultPlace place) {
    m_matched.reset();
    m_result_set = false;
    m_open = false;
    m_ended = false;
    m_affected = reported_count(mysql_stmt_affected_rows(m_stmt));
    MYSQL_RES* meta = mysql_stmt_result_metadata(m_stmt);
    if (meta == nullptr) {
        m_session->note_ok_reply();
        m_matched = m_session->rows_matched();
        if (!more_results()) co_await finish();
        co_return std::expected<void, DbError>{};
    }
    unsigned count = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    // Connector/C keeps a statement's column names from its prepare and
    // refreshes only their types when an execution reports the same number
    // of columns, so a table renamed or rebuilt under a cached statement
    // would lend its old names to the new columns. The names come from what
    // this execution reported; a statement whose names moved is prepared
    // afresh next time, so that its kept names are again the ones the server
    // last sent (a server that caches metadata sends it only when it changed).
    const MYSQL_FIELD* sent = place == ResultPlace::First ? m_session->sent_fields(count) : nullptr;
    bool names_moved = false;
    auto columns = std::make_shared<std::vector<MySqlColumn>>();
    auto binding = std::make_shared<Binding>();
    binding->binds.resize(count);
    binding->slots.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        // The bindings follow the statement's own fields, by whose types
        // Connector/C decodes the rows.
        const MYSQL_FIELD& field = fields[i];
        columns->push_back(column_of(sent != nullptr ? sent[i] : field));
        if (sent != nullptr && columns->back().name != std::string_view(field.name, field.name_length))
            names_moved = true;
        auto& slot = binding->slots[i];
        MYSQL_BIND& bind = binding->binds[i];
        std::memset(&bind, 0, sizeof bind);
        bind.is_null = &slot.is_null;
        bind.length = &slot.length;
        bind.error = &slot.error;
        slot.kind = bound_kind(columns->back());
        switch (slot.kind) {
        case MySqlValue::Kind::Signed:
        case MySqlValue::Kind::Unsigned:
            slot.buffer.resize(8);
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.is_unsigned = slot.kind == MySqlValue::Kind::Unsigned ? 1 : 0;
            break;
        case MySqlValue::Kind::Float:
            slot.buffer.resize(sizeof(float));
            bind.buffer_type = MYSQL_TYPE_FLOAT;
            break;
        case MySqlValue::Kind::Double:
            slot.buffer.resize(sizeof(double));
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            break;
        case MySqlValue::Kind::Temporal:
            bind.buffer_type = field.type;
            break;
        case MySqlValue::Kind::Null:
            bind.buffer_type = MYSQL_TYPE_NULL;
            break;
        case MySqlValue::Kind::Bytes:
            slot.buffer.resize(256);
            bind.buffer_type = MYSQL_TYPE_STRING;
            break;
        }
        if (slot.kind == MySqlValue::Kind::Temporal) {
            bind.buffer = &slot.time;
            bind.buffer_length = sizeof(MYSQL_TIME);
        } else if (!slot.buffer.empty()) {
            bind.buffer = slot.buffer.data();
            bind.buffer_length = slot.buffer.size();
        }
    }
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(m_stmt, binding->binds.data()) != 0) {
        auto failure = statement_error(m_stmt, m_session->m_mysql, "binding a result");
        co_await finish();
        co_return std::unexpected(failure);
    }
    if (names_moved) m_session->retire(m_sql);
    m_columns = std::move(columns);
    m_bindings = std::move(binding);
    m_result_set = true;
    m_open = true;
    co_return std::expected<void, DbError>{};
}

asio::awaitable<std::expected<void, DbError>> MySqlRowStream::open_text_result() {
    MYSQL* mysql = m_session->m_mysql;
    m_matched.reset();
    m_result_set = false;
    m_open = false;
    m_ended = false;
    m_affected = reported_count(mysql_affected_rows(mysql));
    if (mysql_field_count(mysql) == 0) {
        m_session->note_ok_reply();
        m_matched = m_session->rows_matched();
        if (!more_results()) co_await finish();
        co_return std::expected<void, DbError>{};
    }
    // Rows are read as they arrive, like the binary protocol's.
    m_text.reset(mysql_use_result(mysql));
    if (!m_text) co_return std::unexpected(m_session->error("reading a result"));
    const unsigned count = mysql_num_fields(m_text.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(m_text.get());
    auto columns = std::make_shared<std::vector<MySqlColumn>>();
    columns->reserve(count);
    for (unsigned i = 0; i < count; ++i)
        columns->push_back(column_of(fields[i]));
    m_columns = std::move(columns);
    m_bindings.reset();
    m_result_set = true;
    m_open = true;
    co_return std::expected<void, DbError>{};
}

asio::awaitable<void> MySqlRowStream::drop_rows() {
    if (m_text) {
        // Reads what the server still sends of the result, then frees it;
        // the packet last read is the one that ended its rows.
        co_await m_session->call(free_text_result_start, free_text_result_cont, m_text.get());
        (void)m_text.release();
        m_session->note_end_of_rows();
    } else if (m_stmt != nullptr && m_result_set) {
        const bool unread = m_open;
        co_await m_session->call(mysql_stmt_free_result_start, mysql_stmt_free_result_cont, m_stmt);
        // The packet last read is the one that ended the rows dropped.
        if (unread) m_session->note_end_of_rows();
    }
    m_open = false;
    m_ended = true;
}

asio::awaitable<std::expected<ResultStatus, DbError>> MySqlRowStream::end_result() {
    if (!m_started) {
        ZC_CO_TRY(started, start());
    }
    if (!m_ended && !m_done) co_await drop_rows();
    m_ended = true;
    co_return ResultStatus{m_result_set, m_affected, m_matched};
}

asio::awaitable<std::expected<bool, DbError>> MySqlRowStream::next_result() {
    ZC_CO_TRY(ended, end_result());
    if (m_done) co_return false;
    if (!more_results()) {
        co_await finish();
        co_return false;
    }
    int result = 0;
    if (m_as_text) {
        result = co_await m_session->call(mysql_next_result_start, mysql_next_result_cont, m_session->m_mysql);
    } else {
        result = co_await m_session->call(mysql_stmt_next_result_start, mysql_stmt_next_result_cont, m_stmt);
    }
    if (result > 0) {
        auto failure = m_as_text ? m_session->error("reading the next result")
                                 : statement_error(m_stmt, m_session->m_mysql, "reading the next result");
        if (failure.kind == DbErrorKind::Database) end_by_error();
        co_return std::unexpected(failure);
    }
    if (result < 0) {
        co_await finish();
        co_return false;
    }
    if (m_as_text) {
        ZC_CO_TRY(opened, open_text_result());
    } else {
        ZC_CO_TRY(opened, open_result(ResultPlace::Later));
    }
    co_return true;
}

asio::awaitable<std::expected<std::optional<MySqlRow>, DbError>> MySqlRowStream::next() {
    MySqlRow row;
    ZC_CO_TRY(more, next_into(row));
    if (!*more) co_return std::optional<MySqlRow>{};
    co_return std::optional<MySqlRow>(std::move(row));
}

void MySqlRowStream::read_text_row(MySqlRow& row, char** cells, const unsigned long* lengths) {
    if (row.columns != m_columns) row.columns = m_columns;
    row.values.resize(m_columns->size());
    for (std::size_t i = 0; i < m_columns->size(); ++i) {
        auto& value = row.values[i];
        if (cells[i] == nullptr) {
            value.kind = MySqlValue::Kind::Null;
            continue;
        }
        read_text_value((*m_columns)[i], std::string_view(cells[i], lengths[i]), value);
    }
}

asio::awaitable<std::expected<bool, DbError>> MySqlRowStream::next_into(MySqlRow& row) {
    if (!m_started) {
        ZC_CO_TRY(started, start());
    }
    if (!m_open) co_return false;
    if (m_as_text) {
        MYSQL_ROW cells = co_await m_session->call(mysql_fetch_row_start, mysql_fetch_row_cont, m_text.get());
        if (cells == nullptr) {
            m_open = false;
            if (mysql_errno(m_session->m_mysql) != 0) {
                auto failure = m_session->error("reading a row of the result");
                // A server error ends the reply; a broken connection leaves
                // the session to be dropped.
                if (failure.kind == DbErrorKind::Database) end_by_error();
                co_return std::unexpected(failure);
            }
            m_session->note_end_of_rows();
            m_text.reset();
            m_ended = true;
            if (!more_results()) co_await finish();
            co_return false;
        }
        read_text_row(row, cells, mysql_fetch_lengths(m_text.get()));
        co_return true;
    }
    int result = co_await m_session->call(mysql_stmt_fetch_start, mysql_stmt_fetch_cont, m_stmt);
    if (result == MYSQL_NO_DATA) {
        m_session->note_end_of_rows();
        m_open = false;
        if (!more_results()) co_await finish();
        co_return false;
    }
    if (result == 1) {
        auto failure = statement_error(m_stmt, m_session->m_mysql, "reading a row of the result");
        m_open = false;
        // A server error ends the result cleanly; a broken connection does not.
        if (failure.kind == DbErrorKind::Database) co_await finish();
        co_return std::unexpected(failure);
    }
    if (row.columns != m_columns) row.columns = m_columns;
    row.values.resize(m_columns->size());
    for (std::size_t i = 0; i < m_columns->size(); ++i) {
        auto& slot = m_bindings->slots[i];
        auto& value = row.values[i];
        if (slot.is_null || slot.kind == MySqlValue::Kind::Null) {
            value.kind = MySqlValue::Kind::Null;
            continue;
        }
        value.kind = slot.kind;
        switch (slot.kind) {
        case MySqlValue::Kind::Signed:
            std::memcpy(&value.signed_value, slot.buffer.data(), 8);
            break;
        case MySqlValue::Kind::Unsigned:
            std::memcpy(&value.unsigned_value, slot.buffer.data(), 8);
            break;
        case MySqlValue::Kind::Float:
            std::memcpy(&value.float_value, slot.buffer.data(), sizeof(float));
            break;
        case MySqlValue::Kind::Double:
            std::memcpy(&value.double_value, slot.buffer.data(), sizeof(double));
            break;
        case MySqlValue::Kind::Temporal: {
            const MYSQL_TIME& t = slot.time;
            auto& out = value.temporal;
            out = MySqlTemporal{};
            out.negative = t.neg != 0;
            out.year = t.year;
            out.month = t.month;
            out.second = t.second;
            out.minute = t.minute;
            out.microsecond = t.second_part;
            if (t.time_type == MYSQL_TIMESTAMP_TIME) {
                out.hour = static_cast<unsigned long>(t.day) * 24 + t.hour;
            } else {
                out.day = t.day;
                out.hour = t.hour;
            }
            break;
        }
        case MySqlValue::Kind::Bytes:
            if (slot.length <= slot.buffer.size()) {
                value.bytes.assign(slot.buffer.data(), slot.length);
            } else {
                // Longer than the bound buffer: read the whole value from
                // the row already in memory.
                value.bytes.resize(slot.length);
                MYSQL_BIND whole;
                std::memset(&whole, 0, sizeof whole);
                unsigned long length = 0;
                whole.buffer_type = MYSQL_TYPE_STRING;
                whole.buffer = value.bytes.data();
                whole.buffer_length = value.bytes.size();
                whole.length = &length;
                mysql_stmt_fetch_column(m_stmt, &whole, static_cast<unsigned>(i), 0);
            }
            break;
        case MySqlValue::Kind::Null:
            break;
        }
    }
    co_return true;
}

asio::awaitable<void> MySqlRowStream::finish() {
    if (m_as_text) {
        MYSQL* mysql = m_session->m_mysql;
        if (!m_done) {
            co_await drop_rows();
            while (more_results()) {
                int result = co_await m_session->call(mysql_next_result_start, mysql_next_result_cont, mysql);
                if (result != 0) break;
                if (mysql_field_count(mysql) == 0) continue;
                m_text.reset(mysql_use_result(mysql));
                if (!m_text) break;
                co_await drop_rows();
            }
        }
    } else if (m_stmt != nullptr && !m_done) {
        const bool unread = m_open;
        co_await m_session->call(mysql_stmt_free_result_start, mysql_stmt_free_result_cont, m_stmt);
        if (unread) m_session->note_end_of_rows();
        while (mysql_stmt_more_results(m_stmt)) {
            int result = co_await m_session->call(mysql_stmt_next_result_start, mysql_stmt_next_result_cont, m_stmt);
            if (result != 0) break;
            co_await m_session->call(mysql_stmt_free_result_start, mysql_stmt_free_result_cont, m_stmt);
        }
        if (!kept_after_run(m_sql))
            if (auto ran = m_session->m_statements.erase(m_sql)) {
                co_await m_session->close_statement(*ran);
                m_stmt = nullptr;
            }
        if (std::ranges::find(m_session->m_retired, m_stmt) != m_session->m_retired.end()) m_stmt = nullptr;
        co_await m_session->close_retired();
    }
    m_open = false;
    m_ended = true;
    m_done = true;
    m_session->m_result_pending = false;
    m_session->note_reply_read();
}

} // namespace zeradeza_client::db::mysql
