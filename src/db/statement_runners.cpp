// The broker's statement runners: one vocabulary over the MySQL-protocol
// pool, the SQLite pool and ClickHouse over HTTP.
#include "db/blocking_job.hpp"
#include "db/broker.hpp"
#include "db/clickhouse/client.hpp"
#include "db/mysql/result_reader.hpp"
#include "db/sqlite/cells.hpp"
#include "db/transaction.hpp"

#include <fmt/format.h>

#include <limits>
#include <utility>

namespace zeradeza_client::db {

namespace {

using RowsOutcome = std::expected<QueryRows, std::string>;

constexpr std::uint64_t NO_CAP = std::numeric_limits<std::uint64_t>::max();

// One row more than asked for, so that a result longer than `max_rows` shows that rows were left
// out: a cap of 100 reads up to 101. NO_CAP is passed through because adding 1 to it would wrap
// round to 0.
std::uint64_t cap_limit(std::uint64_t max_rows) {
    return max_rows == NO_CAP ? NO_CAP : max_rows + 1;
}

// ClickHouse reads 0 as "no cap".
std::uint64_t clickhouse_cap(std::uint64_t limit) {
    // The 0 can't be confused with a real cap, since cap_limit turns even a `max_rows` of 0 into
    // 1.
    return limit == NO_CAP ? 0 : limit;
}

// The rows of one statement converted as they arrive, never held twice;
// what is left past `limit` is read and dropped so the session is clean.
asio::awaitable<RowsOutcome> mysql_rows(mysql::MySqlSession& session, std::string sql, std::uint64_t limit,
                                        bool text_for_binary) {
    auto stream = session.stream(std::move(sql));
    mysql::MySqlResultReader reader(limit, text_for_binary);
    // The reading holds pointers to `stream` and `reader`, so both must stay in this frame until
    // it has been awaited.
    auto reading = mysql::read_mysql_rows(&stream, &reader, limit);
    auto read = co_await std::move(reading);
    // Runs before the error check, so that a failed read also finishes its stream before the
    // session is used again.
    co_await stream.finish();
    if (!read) co_return std::unexpected(db_error_text(read.error()));
    co_return reader.take();
}

// The whole result on whichever engine the connection holds. `text_for_binary` matters only to the
// MySQL-protocol branch; the other two ignore it.
asio::awaitable<RowsOutcome> all_rows(OpenConn conn, std::string sql, bool text_for_binary) {
    if (auto* pool = std::get_if<std::shared_ptr<mysql::MySqlPool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        // mysql_rows takes the session by reference, so `session` has to outlive the await below;
        // it is released only when this coroutine ends.
        auto reading = mysql_rows(**session, std::move(sql), NO_CAP, text_for_binary);
        co_return co_await std::move(reading);
    }
    if (auto* pool = std::get_if<std::shared_ptr<sqlite::SqlitePool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        auto rows = co_await (*session)->fetch_all(std::move(sql));
        if (!rows) co_return std::unexpected(db_error_text(rows.error()));
        co_return sqlite::sqlite_result_set(*rows);
    }
    auto endpoint = std::get<clickhouse::ClickHouseEndpoint>(conn.engine);
    co_return co_await clickhouse::run_clickhouse_blocking(std::move(endpoint), std::move(sql), std::nullopt, 0);
}

// Takes the rows by value so that the first can be moved out instead of copied. An empty result is
// no row, not an error.
std::optional<Row> first_row(QueryRows rows) {
    if (rows.rows.empty()) return std::nullopt;
    return std::move(rows.rows.front());
}

// Reads rows from `stream` until `limit` rows, the end or an error, then
// lets the stream drop the rest so the session is clean for its next use.
template <class Stream, class RowT>
asio::awaitable<std::expected<void, DbError>> collect(Stream& stream, std::vector<RowT>& rows, std::uint64_t limit) {
    // Starts out as success; only a failed read replaces it, so reaching the limit and reaching
    // the end both count as success.
    std::expected<void, DbError> outcome;
    // Tested before the next row is asked for, so no row past `limit` is stored.
    while (rows.size() < limit) {
        auto next = co_await stream.next();
        if (!next) {
            outcome = std::unexpected(std::move(next.error()));
            break;
        }
        // A read that succeeds without a row marks the end of the result.
        if (!*next) break;
        rows.push_back(std::move(**next));
    }
    co_await stream.finish();
    co_return outcome;
}

// A statement sent over HTTP as a job for run_blocking. It owns its endpoint and text, so it
// refers to nothing in the coroutine that started it.
struct ClickHousePost {
    clickhouse::ClickHouseEndpoint endpoint;
    std::string sql;
    std::expected<std::string, std::string> operator()() const {
        return clickhouse::clickhouse_post(endpoint, sql, std::nullopt, false, 0);
    }
};

// The cancelling request as a job of the same kind, owning its data too; its answer is a plain yes
// or no, with no error text.
struct ClickHouseKill {
    clickhouse::ClickHouseEndpoint endpoint;
    std::string query_id;
    bool operator()() const { return clickhouse::clickhouse_kill_query(endpoint, query_id); }
};

} // namespace

// Differs from fetch only in the flag for binary values, which is off here and on there.
asio::awaitable<RowsOutcome> Broker::query(OpenConn conn, std::string sql) {
    co_return co_await all_rows(std::move(conn), std::move(sql), false);
}

asio::awaitable<RowsOutcome> Broker::fetch(OpenConn conn, std::string sql) {
    co_return co_await all_rows(std::move(conn), std::move(sql), true);
}

// Reads the complete result through fetch and then keeps one row, so a statement that can match
// many rows should carry its own LIMIT. query_first_row is the capped counterpart, without the
// text form for binary values.
asio::awaitable<std::expected<std::optional<Row>, std::string>> Broker::fetch_first_row(OpenConn conn,
                                                                                        std::string sql) {
    auto rows = co_await fetch(std::move(conn), std::move(sql));
    if (!rows) co_return std::unexpected(std::move(rows.error()));
    co_return first_row(std::move(*rows));
}

// Each engine stops at cap_limit's count: the MySQL reader is given it, SQLite streams and stops
// collecting there, and ClickHouse gets it as a request setting. A caller may therefore see one
// row more than `max_rows`.
asio::awaitable<RowsOutcome> Broker::query_capped(OpenConn conn, std::string sql, std::uint64_t max_rows) {
    const auto limit = cap_limit(max_rows);
    if (auto* pool = std::get_if<std::shared_ptr<mysql::MySqlPool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        auto reading = mysql_rows(**session, std::move(sql), limit, false);
        co_return co_await std::move(reading);
    }
    if (auto* pool = std::get_if<std::shared_ptr<sqlite::SqlitePool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        auto stream = (*session)->stream(std::move(sql));
        std::vector<sqlite::SqliteRow> rows;
        auto read = co_await collect(stream, rows, limit);
        if (!read) co_return std::unexpected(db_error_text(read.error()));
        co_return sqlite::sqlite_result_set(rows);
    }
    auto endpoint = std::get<clickhouse::ClickHouseEndpoint>(conn.engine);
    co_return co_await clickhouse::run_clickhouse_blocking(std::move(endpoint), std::move(sql), std::nullopt,
                                                           clickhouse_cap(limit));
}

asio::awaitable<std::expected<std::optional<Row>, std::string>> Broker::query_first_row(OpenConn conn,
                                                                                        std::string sql) {
    // A cap of 1 becomes a limit of 2, and first_row drops the extra row.
    auto rows = co_await query_capped(std::move(conn), std::move(sql), 1);
    if (!rows) co_return std::unexpected(std::move(rows.error()));
    co_return first_row(std::move(*rows));
}

// The count comes from the session on MySQL-protocol engines and SQLite. ClickHouse reports 0 for
// every statement that succeeds, so there a 0 doesn't mean that nothing changed.
asio::awaitable<std::expected<std::uint64_t, std::string>> Broker::execute(OpenConn conn, std::string sql) {
    if (auto* pool = std::get_if<std::shared_ptr<mysql::MySqlPool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        auto done = co_await (*session)->execute(std::move(sql));
        if (!done) co_return std::unexpected(db_error_text(done.error()));
        co_return *done;
    }
    if (auto* pool = std::get_if<std::shared_ptr<sqlite::SqlitePool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        auto done = co_await (*session)->execute(std::move(sql));
        if (!done) co_return std::unexpected(db_error_text(done.error()));
        co_return *done;
    }
    ClickHousePost job{std::get<clickhouse::ClickHouseEndpoint>(conn.engine), std::move(sql)};
    // Callers expect failures as text in the result, so an exception from the blocking job is
    // turned into one here rather than leaving the coroutine.
    try {
        auto task = run_blocking(std::move(job));
        auto posted = co_await std::move(task);
        if (!posted) co_return std::unexpected(std::move(posted.error()));
        co_return 0;
    } catch (const std::exception& error) {
        co_return std::unexpected(std::string(error.what()));
    }
}

// True means the server took the request, not that the statement has already stopped. SQLite has
// no server to ask and answers false.
asio::awaitable<bool> Broker::kill_running(OpenConn conn, std::uint64_t session_id) {
    if (std::holds_alternative<std::shared_ptr<mysql::MySqlPool>>(conn.engine)) {
        // KILL QUERY ends the running statement but keeps its connection. It goes through execute,
        // which acquires a session of its own, because the busy one can't take another statement.
        // The id is a number, so it needs no quoting.
        auto sql = fmt::format("KILL QUERY {}", session_id);
        auto killed = co_await execute(std::move(conn), std::move(sql));
        co_return killed.has_value();
    }
    if (std::holds_alternative<std::shared_ptr<sqlite::SqlitePool>>(conn.engine)) co_return false;
    // ClickHouse names queries by text, so the number is sent as its decimal digits and matches
    // only a query started under that same id.
    ClickHouseKill job{std::get<clickhouse::ClickHouseEndpoint>(conn.engine), std::to_string(session_id)};
    try {
        auto task = run_blocking(std::move(job));
        co_return co_await std::move(task);
    } catch (...) {
        // Cancelling is a yes-or-no answer, so an exception counts as not cancelled.
        co_return false;
    }
}

// Opens a transaction on one session and hands that session over to the Transaction.
asio::awaitable<std::expected<Transaction, std::string>> Broker::begin(OpenConn conn) {
    if (auto* pool = std::get_if<std::shared_ptr<mysql::MySqlPool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        std::string start = "START TRANSACTION";
        auto started = co_await (*session)->execute(std::move(start));
        if (!started) co_return std::unexpected(db_error_text(started.error()));
        // The session moves into the Transaction because the later statements and the commit must
        // run on the connection that ran START TRANSACTION; another session from the pool would
        // know nothing of it.
        co_return Transaction(Transaction::Session(std::move(*session)));
    }
    if (auto* pool = std::get_if<std::shared_ptr<sqlite::SqlitePool>>(&conn.engine)) {
        auto session = co_await (*pool)->acquire();
        if (!session) co_return std::unexpected(db_error_text(session.error()));
        std::string start = "BEGIN";
        auto started = co_await (*session)->execute(std::move(start));
        if (!started) co_return std::unexpected(db_error_text(started.error()));
        co_return Transaction(Transaction::Session(std::move(*session)));
    }
    co_return std::unexpected(std::string(CLICKHOUSE_NO_TRANSACTIONS));
}

// Runs the statements in order inside one transaction and returns the sum of their counts: three
// statements changing 2, 0 and 5 rows give 7. An empty list still begins and commits, and gives 0.
// ClickHouse fails at begin, before any statement is sent.
asio::awaitable<std::expected<std::uint64_t, std::string>> Broker::apply_atomically(OpenConn conn,
                                                                                    std::vector<std::string> sql) {
    auto transaction = co_await begin(std::move(conn));
    if (!transaction) co_return std::unexpected(std::move(transaction.error()));
    std::uint64_t total = 0;
    for (auto& statement : sql) {
        auto done = co_await transaction->execute(std::move(statement));
        if (!done) {
            // The rollback's own outcome is not looked at; the caller gets the error of the
            // statement that failed, and the statements after it are not run.
            co_await Transaction::rollback(std::move(*transaction));
            co_return std::unexpected(std::move(done.error()));
        }
        total += *done;
    }
    // The total is returned only once the commit has succeeded, so a failed commit is reported as
    // an error although every statement ran.
    auto committed = co_await Transaction::commit(std::move(*transaction));
    if (!committed) co_return std::unexpected(std::move(committed.error()));
    co_return total;
}

} // namespace zeradeza_client::db
