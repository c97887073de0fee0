// The session pool of a MySQL-protocol connection (ZeradEza, MySql, MariaDb).
#pragma once

#include "db/db_error.hpp"
#include "db/mysql/connect_options.hpp"
#include "db/mysql/session.hpp"
#include "db/session_pool.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>

namespace zeradeza_client::db::mysql {

struct MySqlDriver {
    using Session = MySqlSession;
    MySqlConnectOptions options;

    asio::awaitable<std::expected<std::unique_ptr<MySqlSession>, DbError>> open() const {
        return MySqlSession::open(options);
    }
    asio::awaitable<bool> test(MySqlSession& session) const { return session.ping(); }
    static bool reusable(const MySqlSession& session) { return session.reusable(); }
};

using MySqlPool = SessionPool<MySqlDriver>;
using MySqlPooledSession = PooledSession<MySqlDriver>;

// Creates the pool, opens its first session and proves it with "SELECT 1";
// the first failure is the result and the pool is dropped. The pool's
// sessions share a fresh SharedBackslashes, which the first one settles.
asio::awaitable<std::expected<std::shared_ptr<MySqlPool>, DbError>> open_mysql_pool(MySqlConnectOptions options,
                                                                                    PoolSettings settings = {});

} // namespace zeradeza_client::db::mysql
