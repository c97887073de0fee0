// Transactions on a pooled MySQL-protocol or SQLite session.
#include "db/connection/transaction.hpp"

#include "db/connection/rollback_warning.hpp"
#include "db/connection/statement_limit.hpp"

#include "db/engine/mysql/cells.hpp"
#include "db/engine/sqlite/cells.hpp"
#include "support/co_try.hpp"

#include <string_view>
#include <utility>

namespace zeradeza_client::db {

namespace {

template <class PooledSession>
asio::awaitable<std::expected<std::uint64_t, std::string>> execute_on(PooledSession& session, std::string sql) {
    auto done = co_await session->execute(std::move(sql));
    if (!done) co_return std::unexpected(db_error_text(done.error()));
    co_return *done;
}

} // namespace

// Runs for a moved-from transaction too: the defaulted move copies m_ended without setting it, so
// detach() must accept a session that has already been moved out.
Transaction::~Transaction() {
    if (!m_ended) discard();
}

// Sets m_ended first so that the destructor does not detach the session a second time.
void Transaction::discard() {
    m_ended = true;
    std::visit([](auto& session) { (void)session.detach(); }, m_session);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> Transaction::execute(std::string sql) {
    // The reference to sql is safe because the string moves into the coroutine's by-value
    // parameter before this returns. The session is held by reference, so the transaction must
    // stay in place until the awaitable finishes.
    return std::visit([&sql](auto& session) { return execute_on(session, std::move(sql)); }, m_session);
}

asio::awaitable<std::expected<void, std::string>> Transaction::execute_raw(std::string sql) {
    ZC_CO_TRY(done, execute(std::move(sql)));
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<model::QueryRows, std::string>> Transaction::query(std::string sql) {
    if (auto* mysql = std::get_if<mysql::MySqlPooledSession>(&m_session)) {
        auto rows = co_await (*mysql)->fetch_all(std::move(sql));
        if (!rows) co_return std::unexpected(db_error_text(rows.error()));
        co_return mysql::mysql_result_set(*rows, db::CellForm::Shown);
    }
    auto rows = co_await std::get<sqlite::SqlitePooledSession>(m_session)->fetch_all(std::move(sql));
    if (!rows) co_return std::unexpected(db_error_text(rows.error()));
    co_return sqlite::sqlite_result_set(*rows);
}

asio::awaitable<StatementLimit> Transaction::statement_limit() {
    if (auto* mysql = std::get_if<mysql::MySqlPooledSession>(&m_session))
        co_return co_await session_statement_limit(**mysql);
    co_return co_await session_statement_limit(*std::get<sqlite::SqlitePooledSession>(m_session));
}

asio::awaitable<std::expected<void, std::string>> Transaction::commit(Transaction transaction) {
    auto committed = co_await transaction.execute_raw("COMMIT");
    if (!committed) {
        // A failed COMMIT can leave the transaction open; only a successful
        // ROLLBACK proves the session clean.
        auto rolled_back = co_await transaction.execute_raw("ROLLBACK");
        if (!rolled_back) {
            transaction.discard();
            // Skips end(), since the session is already detached and has no next user to restore
            // settings for.
            co_return committed;
        }
    }
    // Reached only once COMMIT or ROLLBACK has succeeded. A failed restore discards the session
    // but leaves the answer alone, so changes that were committed are still reported as committed.
    co_await transaction.end();
    co_return committed;
}

asio::awaitable<Undone> Transaction::rollback(Transaction transaction) {
    auto rolled_back = co_await transaction.execute_raw("ROLLBACK");
    if (!rolled_back) {
        transaction.discard();
        co_return Undone::Unknown;
    }
    // Must come before end(), whose restore statement runs on the same session and would replace
    // the ROLLBACK's reply as the latest one.
    auto reading = transaction.undone_by_rollback();
    const auto undone = co_await std::move(reading);
    co_await transaction.end();
    co_return undone;
}

asio::awaitable<Undone> Transaction::undone_by_rollback() {
    // SQLite undoes every table; a MySQL-protocol server warns when it
    // could not.
    auto* mysql = std::get_if<mysql::MySqlPooledSession>(&m_session);
    if (mysql == nullptr) co_return Undone::Everything;
    auto reading = rollback_warning(**mysql);
    auto warning = co_await std::move(reading);
    // Here the ROLLBACK itself succeeded and only its warnings could not be read, so the caller
    // still goes on to end() and the session is not discarded for this.
    if (!warning) co_return Undone::Unknown;
    co_return *warning ? Undone::AllButKept : Undone::Everything;
}

asio::awaitable<void> Transaction::end() {
    if (!m_restore.empty()) {
        // The exchange empties m_restore, so the statement is sent at most once.
        auto restoring = execute_raw(std::exchange(m_restore, std::string()));
        auto restored = co_await std::move(restoring);
        if (!restored) {
            discard();
            co_return;
        }
    }
    // Set only after the restore has succeeded: if the coroutine is destroyed while waiting for
    // it, the destructor still takes the session out of the pool.
    m_ended = true;
}

} // namespace zeradeza_client::db
