// A transaction on one pooled session, opened with plain SQL, so the pool
// does not know it is open: every path must end it with commit or rollback.
// A session whose transaction state is not known to be closed never goes
// back to the pool: it is detached and closed instead; so does one whose
// settings, changed for the transaction, could not be set back.
#pragma once

#include "db/engine/mysql/pool.hpp"
#include "db/engine/sqlite/pool.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

namespace zeradeza_client::db {

// What a ROLLBACK undid, as the server's reply to it tells.
enum class Undone : std::uint8_t {
    // Every change of the transaction.
    Everything,
    // All but the changes of tables whose engine cannot roll back: the
    // reply warned that some stay (1196, "Some non-transactional changed
    // tables couldn't be rolled back").
    AllButKept,
    // The ROLLBACK failed, so no reply tells; the session is closed, which
    // ends the transaction on the server all the same.
    Unknown,
};

class Transaction {
public:
    using Session = std::variant<mysql::MySqlPooledSession, sqlite::SqlitePooledSession>;

    // `restore`, when not empty, is the statement that gives the session
    // back the settings it had before the transaction began; it runs once the
    // transaction has ended.
    explicit Transaction(Session session, std::string restore = {})
        : m_session(std::move(session)), m_restore(std::move(restore)) {}
    Transaction(Transaction&&) noexcept = default;
    Transaction& operator=(Transaction&&) noexcept = default;
    // A transaction dropped without commit or rollback takes its session out
    // of the pool, so an open transaction never reaches the next user.
    ~Transaction();

    // Rows affected by one statement.
    asio::awaitable<std::expected<std::uint64_t, std::string>> execute(std::string sql);
    asio::awaitable<std::expected<void, std::string>> execute_raw(std::string sql);
    // Every row of one statement, seeing the transaction's own changes;
    // binary cells as "[N bytes]", as Broker::query gives them.
    asio::awaitable<std::expected<model::QueryRows, std::string>> query(std::string sql);
    // The longest statement the transaction's session takes.
    asio::awaitable<StatementLimit> statement_limit();
    // COMMIT. When it fails, ROLLBACK follows; if that fails too the session
    // is discarded. The answer is the COMMIT's.
    static asio::awaitable<std::expected<void, std::string>> commit(Transaction transaction);
    // ROLLBACK, and what it undid; a ROLLBACK that fails discards the
    // session.
    static asio::awaitable<Undone> rollback(Transaction transaction);

private:
    void discard();
    // What the ROLLBACK that just ended undid, by the warnings of its reply.
    asio::awaitable<Undone> undone_by_rollback();
    // After COMMIT or ROLLBACK: the session's settings set back, or the
    // session discarded when they could not be.
    asio::awaitable<void> end();
    Session m_session;
    std::string m_restore;
    bool m_ended = false;
};

} // namespace zeradeza_client::db
