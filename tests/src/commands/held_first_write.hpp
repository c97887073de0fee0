// A copy held at its first write, whatever the machine's speed: the test
// locks the target table with LOCK TABLES ... WRITE on a MariaDB session of
// its own, so the copy's first INSERT into it waits on the server until the
// test lets go. While it waits, the copy is known to be under way (its
// source read begun, its transaction on the target open) and stays so, and
// the test acts on it: kills its source read, lets a writer write.
#pragma once

#include "db/connection/broker.hpp"
#include "db/connection/held_connection.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "zc_test/co_eventually.hpp"

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>

namespace zeradeza_client::commands {

// A table locked for writes by a session that holds the lock until
// unlock_table(); when the lock was refused, no session and the server's
// text.
struct TableLock {
    std::optional<db::HeldConnection> session;
    std::string error;
};

// Locks `table` of `database` for writes on a session of `conn`.
inline asio::awaitable<TableLock> lock_table(db::OpenConn conn, std::string database, std::string table) {
    auto holding = db::Broker::hold(std::move(conn));
    auto held = co_await std::move(holding);
    if (!held) co_return TableLock{.session = std::nullopt, .error = held.error()};
    auto locking = held->execute("LOCK TABLES " + db::quote_ident(database) + "." + db::quote_ident(table) + " WRITE");
    auto locked = co_await std::move(locking);
    if (locked) co_return TableLock{.session = std::move(*held), .error = {}};
    auto discarding = db::HeldConnection::discard(std::move(*held));
    co_await std::move(discarding);
    co_return TableLock{.session = std::nullopt, .error = locked.error()};
}

// Lets the writes wait no longer. A session that cannot unlock is closed,
// which unlocks too.
inline asio::awaitable<void> unlock_table(TableLock lock) {
    if (!lock.session) co_return;
    auto unlocking = lock.session->execute("UNLOCK TABLES");
    auto unlocked = co_await std::move(unlocking);
    if (unlocked) {
        auto releasing = db::HeldConnection::release(std::move(*lock.session));
        co_await std::move(releasing);
        co_return;
    }
    auto discarding = db::HeldConnection::discard(std::move(*lock.session));
    co_await std::move(discarding);
}

// Whether the count that `sql` reads on `conn` is above 0.
inline asio::awaitable<bool> counts_some(db::OpenConn conn, std::string sql) {
    auto reading = db::Broker::query_first_row(std::move(conn), std::move(sql));
    auto row = co_await std::move(reading);
    co_return row&&* row && !(*row)->empty() && (**row)[0] && *(**row)[0] != "0";
}

// The count of INSERT statements into `database`.`table` that wait for its
// lock, on the server that runs the statement.
inline std::string waiting_inserts_sql(const std::string& database, const std::string& table) {
    return "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE = 'Waiting for table metadata lock' "
           "AND INFO LIKE " +
           db::sql_literal(db::Quoting::default_mode(model::Engine::MariaDb),
                           "INSERT INTO " + db::quote_ident(database) + "." + db::quote_ident(table) + " %");
}

// What the test does while the copy waits: "" when it did what it should,
// else what went wrong. Like a zc_test::StateProbe, it returns a named
// coroutine's awaitable.
using WhileHeld = std::function<asio::awaitable<std::string>()>;

// Runs `act` once an INSERT into the table that `lock` holds waits for it
// (seen from `watcher`, a session on the same server), then unlocks,
// whatever `act` answered. The answer is `act`'s, or why it never ran.
inline asio::awaitable<std::string> act_at_first_write(db::OpenConn watcher, TableLock lock, std::string database,
                                                       std::string table, WhileHeld act) {
    const auto probe = [watcher, sql = waiting_inserts_sql(database, table)] { return counts_some(watcher, sql); };
    auto waiting = zc_test::co_eventually(probe);
    std::string outcome = "no INSERT into `" + table + "` came to wait for the lock";
    if (co_await std::move(waiting)) {
        auto acting = act();
        outcome = co_await std::move(acting);
    }
    auto unlocking = unlock_table(std::move(lock));
    co_await std::move(unlocking);
    co_return outcome;
}

} // namespace zeradeza_client::commands
