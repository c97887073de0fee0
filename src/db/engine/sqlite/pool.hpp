// The session pool of a SQLite connection.
#pragma once

#include "db/engine/db_error.hpp"
#include "db/engine/session_pool.hpp"
#include "db/engine/sqlite/session.hpp"
#include "model/conn_config.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>

namespace zeradeza_client::db::sqlite {

struct SqliteDriver {
    using Session = SqliteSession;
    std::string path;
    SqliteAccess access = SqliteAccess::ReadWrite;

    asio::awaitable<std::expected<std::unique_ptr<SqliteSession>, DbError>> open() const {
        return SqliteSession::open(path, access);
    }
    // A local file needs no round trip to prove itself.
    asio::awaitable<bool> test(SqliteSession&) const { co_return true; }
    static bool reusable(const SqliteSession& session) { return session.reusable(); }
};

using SqlitePool = SessionPool<SqliteDriver>;
using SqlitePooledSession = PooledSession<SqliteDriver>;

// Opens a pool on the record's path as saved (read-only when the record is),
// never creating the file, and proves it with "SELECT 1".
asio::awaitable<std::expected<std::shared_ptr<SqlitePool>, DbError>> open_sqlite_pool(model::ConnConfig config,
                                                                                      PoolSettings settings = {});

} // namespace zeradeza_client::db::sqlite
