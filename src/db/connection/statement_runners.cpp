// The broker's statement runners: one vocabulary over the MySQL-protocol
// pool, the SQLite pool and ClickHouse over HTTP. Each runner is written once
// for the pooled engines, whose sessions share one interface, and once for
// ClickHouse; overload resolution picks the path, so an engine handle
// without one fails to compile.
#include "db/connection/broker.hpp"
#include "db/connection/statement_limit.hpp"
#include "db/connection/transaction.hpp"
#include "db/engine/clickhouse/client.hpp"
#include "db/engine/result_readers.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

#include <limits>
#include <utility>

namespace zeradeza_client::db {

// Named rather than anonymous: the folder's files compile together in one
// batch, and other files of it have helpers of these names of their own.
namespace runners_detail {

using RowsOutcome = std::expected<model::QueryRows, std::string>;
using CountOutcome = std::expected<std::uint64_t, std::string>;
using clickhouse::ClickHouseEndpoint;
using mysql::MySqlPool;
using sqlite::SqlitePool;

constexpr std::uint64_t NO_CAP = std::numeric_limits<std::uint64_t>::max();

std::uint64_t cap_limit(std::uint64_t max_rows) {
    return max_rows == NO_CAP ? NO_CAP : max_rows + 1;
}

// ClickHouse reads 0 as "no cap".
std::uint64_t clickhouse_cap(std::uint64_t limit) {
    return limit == NO_CAP ? 0 : limit;
}

std::string_view begin_statement(const std::shared_ptr<MySqlPool>&) {
    return "START TRANSACTION";
}
std::string_view begin_statement(const std::shared_ptr<SqlitePool>&) {
    return "BEGIN";
}

std::optional<model::Row> first_row(model::QueryRows rows) {
    if (rows.rows.empty()) return std::nullopt;
    return std::move(rows.rows.front());
}

// Reads the rows of one statement on a pooled session into cells as they
// arrive, at most `limit`; what is left is read and dropped so the session
// is clean for its next user.
template <class Session>
asio::awaitable<RowsOutcome> read_result(Session& session, std::string sql, std::uint64_t limit, CellForm form) {
    auto stream = session.stream(std::move(sql));
    auto reader = result_reader(session, limit, form);
    auto reading = read_rows(&stream, &reader, limit);
    auto read = co_await std::move(reading);
    co_await stream.finish();
    if (!read) co_return std::unexpected(db_error_text(read.error()));
    co_return reader.take();
}

template <class Pool>
asio::awaitable<RowsOutcome> rows_on(std::shared_ptr<Pool> pool, std::string sql, std::uint64_t limit, CellForm form) {
    auto session = co_await pool->acquire();
    if (!session) co_return std::unexpected(db_error_text(session.error()));
    auto reading = read_result(**session, std::move(sql), limit, form);
    co_return co_await std::move(reading);
}
asio::awaitable<RowsOutcome> rows_on(ClickHouseEndpoint endpoint, std::string sql, std::uint64_t limit, CellForm) {
    co_return co_await clickhouse::run_clickhouse_blocking(std::move(endpoint), std::move(sql), std::nullopt,
                                                           clickhouse_cap(limit));
}

template <class Pool> asio::awaitable<CountOutcome> execute_on(std::shared_ptr<Pool> pool, std::string sql) {
    auto session = co_await pool->acquire();
    if (!session) co_return std::unexpected(db_error_text(session.error()));
    auto done = co_await (*session)->execute(std::move(sql));
    if (!done) co_return std::unexpected(db_error_text(done.error()));
    co_return *done;
}
asio::awaitable<CountOutcome> execute_on(ClickHouseEndpoint endpoint, std::string sql) {
    ZC_CO_TRY(posted, clickhouse::execute_clickhouse_blocking(std::move(endpoint), std::move(sql), std::nullopt));
    co_return 0;
}

// Every caller discards the session after the kill, so the whole
// connection goes: a KILL QUERY that reaches the server before the statement
// does is lost and the statement then runs to its end, while a killed
// connection runs nothing that arrives after.
asio::awaitable<bool> kill_on(std::shared_ptr<MySqlPool> pool, std::uint64_t session_id) {
    auto sql = fmt::format("KILL CONNECTION {}", session_id);
    auto killed = co_await execute_on(std::move(pool), std::move(sql));
    co_return killed.has_value();
}
// A statement on SQLite stops through its own session's progress handler.
asio::awaitable<bool> kill_on(std::shared_ptr<SqlitePool>, std::uint64_t) {
    co_return false;
}
asio::awaitable<bool> kill_on(ClickHouseEndpoint endpoint, std::uint64_t query_id) {
    auto kill = clickhouse::kill_clickhouse_blocking(std::move(endpoint), std::to_string(query_id));
    co_return co_await std::move(kill);
}

// Makes the session keep a 0 written into an AUTO_INCREMENT column as the
// key 0: the statement that gives it its own sql_mode back, or none where
// there is nothing to set back.
asio::awaitable<std::expected<std::string, std::string>> keep_zero_keys(mysql::MySqlSession& session) {
    if (!mysql::sets_session_modes(session.engine())) co_return std::string();
    auto keeping = session.execute(std::string(keep_zero_keys_sql()));
    auto kept = co_await std::move(keeping);
    if (!kept) co_return std::unexpected(db_error_text(kept.error()));
    co_return std::string(restore_sql_mode_sql());
}
asio::awaitable<std::expected<std::string, std::string>> keep_zero_keys(sqlite::SqliteSession&) {
    co_return std::string();
}

template <class Pool>
asio::awaitable<std::expected<Transaction, std::string>> begin_on(std::shared_ptr<Pool> pool, std::string setup,
                                                                  ZeroKeys zero_keys) {
    auto session = co_await pool->acquire();
    if (!session) co_return std::unexpected(db_error_text(session.error()));
    if (!setup.empty()) {
        auto set = co_await (*session)->execute(std::move(setup));
        if (!set) co_return std::unexpected(db_error_text(set.error()));
    }
    std::string restore;
    if (zero_keys == ZeroKeys::Kept) {
        auto keeping = keep_zero_keys(**session);
        auto kept = co_await std::move(keeping);
        if (!kept) co_return std::unexpected(std::move(kept.error()));
        restore = std::move(*kept);
    }
    // From here a failure ends in the transaction, which discards a session
    // it cannot set back.
    Transaction transaction(Transaction::Session(std::move(*session)), std::move(restore));
    std::string start(begin_statement(pool));
    auto starting = transaction.execute(std::move(start));
    auto started = co_await std::move(starting);
    if (!started) {
        auto rolling_back = Transaction::rollback(std::move(transaction));
        co_await std::move(rolling_back);
        co_return std::unexpected(std::move(started.error()));
    }
    co_return std::move(transaction);
}
asio::awaitable<std::expected<Transaction, std::string>> begin_on(ClickHouseEndpoint, std::string, ZeroKeys) {
    co_return std::unexpected(std::string(CLICKHOUSE_NO_TRANSACTIONS));
}

template <class Pool> asio::awaitable<std::expected<StatementLimit, std::string>> limit_on(std::shared_ptr<Pool> pool) {
    auto session = co_await pool->acquire();
    if (!session) co_return std::unexpected(db_error_text(session.error()));
    co_return co_await session_statement_limit(**session);
}
asio::awaitable<std::expected<StatementLimit, std::string>> limit_on(ClickHouseEndpoint) {
    co_return StatementLimit{};
}

using ColumnLimit = std::expected<std::optional<std::uint64_t>, std::string>;

asio::awaitable<ColumnLimit> column_limit_on(std::shared_ptr<SqlitePool> pool) {
    auto session = co_await pool->acquire();
    if (!session) co_return std::unexpected(db_error_text(session.error()));
    co_return (*session)->column_limit();
}
asio::awaitable<ColumnLimit> column_limit_on(std::shared_ptr<MySqlPool>) {
    co_return std::nullopt;
}
asio::awaitable<ColumnLimit> column_limit_on(ClickHouseEndpoint) {
    co_return std::nullopt;
}

} // namespace runners_detail

asio::awaitable<runners_detail::RowsOutcome> Broker::query(OpenConn conn, std::string sql, CellForm form) {
    return std::visit(
        [&sql, form](const auto& handle) {
            return runners_detail::rows_on(handle, std::move(sql), runners_detail::NO_CAP, form);
        },
        conn.engine);
}

asio::awaitable<runners_detail::RowsOutcome> Broker::fetch(OpenConn conn, std::string sql) {
    return std::visit(
        [&sql](const auto& handle) {
            return runners_detail::rows_on(handle, std::move(sql), runners_detail::NO_CAP, CellForm::ShownText);
        },
        conn.engine);
}

asio::awaitable<std::expected<std::optional<model::Row>, std::string>> Broker::fetch_first_row(OpenConn conn,
                                                                                               std::string sql) {
    ZC_CO_TRY(rows, fetch(std::move(conn), std::move(sql)));
    co_return runners_detail::first_row(std::move(*rows));
}

asio::awaitable<runners_detail::RowsOutcome> Broker::query_capped(OpenConn conn, std::string sql,
                                                                  std::uint64_t max_rows, CellForm form) {
    const auto limit = runners_detail::cap_limit(max_rows);
    return std::visit([&sql, limit, form](
                          const auto& handle) { return runners_detail::rows_on(handle, std::move(sql), limit, form); },
                      conn.engine);
}

asio::awaitable<std::expected<std::optional<model::Row>, std::string>> Broker::query_first_row(OpenConn conn,
                                                                                               std::string sql) {
    ZC_CO_TRY(rows, query_capped(std::move(conn), std::move(sql), 1));
    co_return runners_detail::first_row(std::move(*rows));
}

asio::awaitable<runners_detail::CountOutcome> Broker::execute(OpenConn conn, std::string sql) {
    return std::visit([&sql](const auto& handle) { return runners_detail::execute_on(handle, std::move(sql)); },
                      conn.engine);
}

asio::awaitable<bool> Broker::kill_running(OpenConn conn, std::uint64_t session_id) {
    return std::visit([session_id](const auto& handle) { return runners_detail::kill_on(handle, session_id); },
                      conn.engine);
}

asio::awaitable<std::expected<Transaction, std::string>> Broker::begin(OpenConn conn, std::string setup,
                                                                       ZeroKeys zero_keys) {
    return std::visit([&setup, zero_keys](
                          const auto& handle) { return runners_detail::begin_on(handle, std::move(setup), zero_keys); },
                      conn.engine);
}

asio::awaitable<std::expected<StatementLimit, std::string>> Broker::statement_limit(OpenConn conn) {
    return std::visit([](const auto& handle) { return runners_detail::limit_on(handle); }, conn.engine);
}

asio::awaitable<runners_detail::ColumnLimit> Broker::result_column_limit(OpenConn conn) {
    return std::visit([](const auto& handle) { return runners_detail::column_limit_on(handle); }, conn.engine);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> Broker::apply_atomically(OpenConn conn,
                                                                                    std::vector<std::string> sql) {
    ZC_CO_TRY(transaction, begin(std::move(conn)));
    std::uint64_t total = 0;
    for (auto& statement : sql) {
        auto done = co_await transaction->execute(std::move(statement));
        if (!done) {
            co_await Transaction::rollback(std::move(*transaction));
            co_return std::unexpected(std::move(done.error()));
        }
        total += *done;
    }
    ZC_CO_TRY(committed, Transaction::commit(std::move(*transaction)));
    co_return total;
}

} // namespace zeradeza_client::db
