// Held sessions: hold, database selection, SQLite interruption, cancellable
// reads and discard.
#include "db/held_connection.hpp"

#include "db/blocking_job.hpp"
#include "db/broker.hpp"
#include "db/clickhouse/client.hpp"
#include "db/decimal_cell.hpp"
#include "db/mysql/result_reader.hpp"
#include "db/sql_quote.hpp"
#include "db/sqlite/cells.hpp"
#include "db/unicode_text.hpp"

#include <tirlo/runtime/race.hpp>

#include <bit>
#include <limits>

namespace zeradeza_client::db {

namespace {

// Stands for "no row limit". Test for it before adding to a limit, since adding 1 wraps to 0.
constexpr std::uint64_t NO_CAP = std::numeric_limits<std::uint64_t>::max();
// A larger number makes a cancel or a deadline take longer to be noticed; a smaller one calls the
// handler more often during a statement.
constexpr int PROGRESS_INSTRUCTIONS = 10000;

// Mixes the clock with a heap address. A clock set before 1970 counts as 0 nanoseconds, which
// leaves the address alone to tell ids apart.
std::uint64_t new_query_id() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos =
        since_epoch.count() < 0
            ? std::uint64_t{0}
            : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    // A fresh allocation's address keeps ids of holds in the same nanosecond apart.
    auto marker = std::make_unique<char>();
    // The rotation moves address bits up 17 places (0x10 becomes 0x200000) and wraps the top ones
    // round, so no bit of the address is lost.
    return nanos ^ std::rotl(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(marker.get())), 17);
}

// Carries its own copies of what the blocking call needs, so the job does not refer back to the
// held connection while it runs.
struct ClickHousePost {
    clickhouse::ClickHouseEndpoint endpoint;
    std::string sql;
    std::string query_id;
    std::expected<std::string, std::string> operator()() const {
        return clickhouse::clickhouse_post(endpoint, sql, query_id, false, 0);
    }
};

// A null `running` means a query that cannot be cancelled, so it reads as not cancelled.
bool is_cancelled(const std::shared_ptr<RunningQuery>& running) {
    return running && running->cancelled.load();
}

// Collects the rows of a stream as they come.
template <class RowT> struct RowList {
    std::vector<RowT> rows;
    std::size_t size() const { return rows.size(); }
    void add(RowT& row) { rows.push_back(std::move(row)); }
};

// For MySQL's stream and reader this overload wins over the template below, so read_cancellable
// makes the same call for both engines.
asio::awaitable<std::expected<void, DbError>> read_rows(mysql::MySqlRowStream* stream, mysql::MySqlResultReader* reader,
                                                        std::uint64_t limit) {
    return mysql::read_mysql_rows(stream, reader, limit);
}

// Stops at `limit` rows or at the end of the stream, whichever comes first. The stream's next()
// has three outcomes: an error, an empty value for the end, or a row. Both pointers must stay
// valid until the coroutine finishes.
template <class Stream, class Sink>
asio::awaitable<std::expected<void, DbError>> read_rows(Stream* stream, Sink* sink, std::uint64_t limit) {
    while (sink->size() < limit) {
        auto next = co_await stream->next();
        if (!next) co_return std::unexpected(std::move(next.error()));
        if (!*next) co_return std::expected<void, DbError>{};
        sink->add(**next);
    }
    co_return std::expected<void, DbError>{};
}

// The capped read raced against the cancel signal. A cancel that wins
// abandons the read midway; the session is then discarded by its owner.
template <class Stream, class Sink>
asio::awaitable<std::expected<void, DbError>> read_cancellable(Stream& stream, Sink& sink, std::uint64_t limit,
                                                               std::shared_ptr<RunningQuery> running) {
    // A cancel is returned as success with an incomplete sink, here and after the race below, so a
    // caller must ask is_cancelled before it uses the rows.
    if (is_cancelled(running)) co_return std::expected<void, DbError>{};
    if (!running) {
        auto read = read_rows(&stream, &sink, limit);
        auto outcome = co_await std::move(read);
        if (outcome) co_await stream.finish();
        co_return outcome;
    }
    auto wait = running->wait_cancelled();
    auto read = read_rows(&stream, &sink, limit);
    // The order of the arguments fixes the index of the result: 0 is the cancel, 1 is the read.
    auto raced = tirlo::runtime::race(std::move(wait), std::move(read));
    auto outcome = co_await std::move(raced);
    if (outcome.index() == 0) co_return std::expected<void, DbError>{};
    auto read_outcome = std::move(std::get<1>(outcome));
    // A cancel can arrive just as the read completes. The stream is then not finished, since the
    // caller drops the rows anyway.
    if (read_outcome && !is_cancelled(running)) co_await stream.finish();
    co_return read_outcome;
}

} // namespace

std::optional<std::uint64_t> parse_session_id(const Cell& cell) {
    if (!cell) return std::nullopt;
    return parse_unsigned_decimal(*cell);
}

// MySQL and SQLite hold a session taken from their pool; ClickHouse holds an endpoint and a fresh
// query id instead. MySQL's connection id is fetched now so that server_session_id can later
// answer without using the session, which may be busy with a query.
asio::awaitable<std::expected<HeldConnection, std::string>> Broker::hold(OpenConn conn) {
    if (auto* pool = std::get_if<std::shared_ptr<mysql::MySqlPool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        std::string sql = "SELECT CONNECTION_ID()";
        auto rows = co_await (*session)->fetch_all(std::move(sql));
        if (!rows) co_return std::unexpected(db_error_text(rows.error()));
        std::optional<std::uint64_t> id;
        // No row and a NULL cell both leave `id` empty and end in the same refusal.
        if (!rows->empty()) id = parse_session_id(mysql::mysql_cell_value(rows->front(), 0, false));
        if (!id) co_return std::unexpected(std::string(SESSION_ID_UNREADABLE));
        co_return HeldConnection(HeldConnection::MySql{*id, std::move(*session)});
    }
    if (auto* pool = std::get_if<std::shared_ptr<sqlite::SqlitePool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        co_return HeldConnection(HeldConnection::Sqlite{std::move(*session)});
    }
    // This is a copy, so use_database can change the database of this hold without touching the
    // caller's endpoint.
    auto endpoint = std::get<clickhouse::ClickHouseEndpoint>(conn.engine);
    co_return HeldConnection(HeldConnection::ClickHouse{std::move(endpoint), new_query_id()});
}

// SQLite has no server session and gives 0.
std::uint64_t HeldConnection::server_session_id() const {
    if (auto* mysql = std::get_if<MySql>(&m_held)) return mysql->session_id;
    if (auto* clickhouse = std::get_if<ClickHouse>(&m_held)) return clickhouse->query_id;
    return 0;
}

// A blank name keeps the current database and counts as success. On SQLite any other name is
// accepted too and changes nothing.
asio::awaitable<std::expected<void, std::string>> HeldConnection::use_database(std::string name) {
    auto trimmed = std::string(trim_white_space(name));
    if (trimmed.empty()) co_return std::expected<void, std::string>{};
    if (auto* mysql = std::get_if<MySql>(&m_held)) {
        auto sql = "USE " + quote_ident(trimmed);
        auto used = co_await mysql->session->query_text(std::move(sql));
        if (!used) co_return std::unexpected(db_error_text(used.error()));
    } else if (auto* clickhouse = std::get_if<ClickHouse>(&m_held)) {
        // Nothing is sent here: the name goes into the held endpoint, which later requests of this
        // hold are made with.
        clickhouse->endpoint.database = std::move(trimmed);
    }
    co_return std::expected<void, std::string>{};
}

// Does nothing for the other engines, or when there is neither a query to watch nor a deadline.
// The handler shares ownership of `running`, so the flag outlives the caller's own handle, and it
// stays installed until clear_interrupt.
void HeldConnection::set_interrupt(std::shared_ptr<RunningQuery> running,
                                   std::optional<std::chrono::steady_clock::time_point> deadline) {
    auto* lite = std::get_if<Sqlite>(&m_held);
    if (lite == nullptr || (!running && !deadline)) return;
    // Called on SQLite's worker thread every PROGRESS_INSTRUCTIONS
    // instructions: one flag read and one clock read.
    lite->session->set_progress_handler(PROGRESS_INSTRUCTIONS, [running = std::move(running), deadline] {
        // Returning true asks SQLite to stop the statement.
        if (running && running->cancelled.load()) return true;
        return deadline && std::chrono::steady_clock::now() >= *deadline;
    });
}

void HeldConnection::clear_interrupt() {
    if (auto* lite = std::get_if<Sqlite>(&m_held)) lite->session->clear_progress_handler();
}

// Returns the count the MySQL or SQLite session reports. ClickHouse gives 0 on success, whatever
// the statement changed.
asio::awaitable<std::expected<std::uint64_t, std::string>> HeldConnection::execute(std::string sql) {
    std::expected<std::uint64_t, DbError> done;
    if (auto* mysql = std::get_if<MySql>(&m_held)) {
        done = co_await mysql->session->execute(std::move(sql));
    } else if (auto* lite = std::get_if<Sqlite>(&m_held)) {
        done = co_await lite->session->execute(std::move(sql));
    } else {
        auto& clickhouse = std::get<ClickHouse>(m_held);
        // The id sent is the number server_session_id returns, which lets a request be found on
        // the server by it.
        ClickHousePost job{clickhouse.endpoint, std::move(sql), std::to_string(clickhouse.query_id)};
        // An exception from the blocking job becomes an error text, like the other failures of
        // this method.
        try {
            auto task = run_blocking(std::move(job));
            auto posted = co_await std::move(task);
            if (!posted) co_return std::unexpected(std::move(posted.error()));
            co_return 0;
        } catch (const std::exception& error) {
            co_return std::unexpected(std::string(error.what()));
        }
    }
    if (!done) co_return std::unexpected(db_error_text(done.error()));
    co_return *done;
}

asio::awaitable<std::expected<QueryRows, std::string>>
HeldConnection::query_cancellable(std::string sql, std::uint64_t max_rows, std::shared_ptr<RunningQuery> running) {
    // One row more than asked is read, so a result that passes the cap can be told from one that
    // just fills it: max_rows 100 gives a limit of 101. NO_CAP stays as it is, because wrapping to
    // 0 would read nothing.
    const std::uint64_t limit = max_rows == NO_CAP ? NO_CAP : max_rows + 1;
    if (auto* clickhouse = std::get_if<ClickHouse>(&m_held)) {
        // No cap is passed as 0 here. A real limit cannot collide with that, since even max_rows 0
        // gives 1.
        auto request = clickhouse::run_clickhouse_blocking(
            clickhouse->endpoint, std::move(sql), std::to_string(clickhouse->query_id), limit == NO_CAP ? 0 : limit);
        auto answer = co_await std::move(request);
        // A cancel stops the request by a server-side kill, whose own error
        // is not what the user asked for.
        if (is_cancelled(running)) co_return std::unexpected(std::string(QUERY_CANCELLED_TEXT));
        co_return answer;
    }
    std::expected<void, DbError> read;
    QueryRows result;
    if (auto* mysql = std::get_if<MySql>(&m_held)) {
        auto stream = mysql->session->stream(std::move(sql));
        mysql::MySqlResultReader reader(limit, false);
        read = co_await read_cancellable(stream, reader, limit, running);
        if (read && !is_cancelled(running)) result = reader.take();
    } else {
        auto stream = std::get<Sqlite>(m_held).session->stream(std::move(sql));
        RowList<sqlite::SqliteRow> rows;
        read = co_await read_cancellable(stream, rows, limit, running);
        if (read && !is_cancelled(running)) result = sqlite::sqlite_result_set(rows.rows);
    }
    // The cancel is tested before the read error, because a statement stopped by the cancel may
    // itself end in an error the user should not see.
    if (is_cancelled(running)) co_return std::unexpected(std::string(QUERY_CANCELLED_TEXT));
    if (!read) co_return std::unexpected(db_error_text(read.error()));
    co_return result;
}

// Ends the session instead of letting it be used again. A ClickHouse hold has no session to close,
// so nothing happens for it.
asio::awaitable<void> HeldConnection::discard(HeldConnection held) {
    if (auto* mysql = std::get_if<MySql>(&held.m_held)) {
        std::shared_ptr<mysql::MySqlSession> session = mysql->session.detach();
        if (!session) co_return;
        // A server that no longer answers gets 2 seconds; then the session is
        // dropped unclosed, which cuts its socket.
        auto close = session->close();
        co_await tirlo::runtime::timeout(std::chrono::seconds(2), std::move(close));
    } else if (auto* lite = std::get_if<Sqlite>(&held.m_held)) {
        // Closing a file needs no server; a statement still running on the
        // worker thread keeps the handle alive until it stops.
        auto session = lite->session.detach();
    }
}

// Leaves a session to the destructor of `held` only when it carries no state of its last user;
// otherwise it is discarded. The pointers into `held` must not be used after it is moved into
// discard.
asio::awaitable<void> HeldConnection::release(HeldConnection held) {
    if (auto* mysql = std::get_if<MySql>(&held.m_held)) {
        // An open transaction skips the reset and leads straight to discard, as does a reset that
        // fails.
        bool clean = !mysql->session->in_transaction();
        if (clean) clean = (co_await mysql->session->reset()).has_value();
        if (!clean) co_await discard(std::move(held));
    } else if (auto* lite = std::get_if<Sqlite>(&held.m_held)) {
        // The handler goes first: a cancel flag still set or a deadline already past would
        // otherwise stop the ROLLBACK itself.
        held.clear_interrupt();
        if (lite->session->in_transaction()) {
            std::string rollback = "ROLLBACK";
            auto rolled_back = co_await lite->session->execute(std::move(rollback));
            // The transaction state is read again after the ROLLBACK, so a session still inside a
            // transaction is discarded even when the statement reported success.
            if (!rolled_back || lite->session->in_transaction()) co_await discard(std::move(held));
        }
    }
}

} // namespace zeradeza_client::db
