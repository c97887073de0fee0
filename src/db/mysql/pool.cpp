/*
 * Opens a session pool and hands it out only after a session has been acquired and has answered a
 * statement.
 */
#include "db/mysql/pool.hpp"

#include <asio/this_coro.hpp>

namespace zeradeza_client::db::mysql {

asio::awaitable<std::expected<std::shared_ptr<MySqlPool>, DbError>> open_mysql_pool(MySqlConnectOptions options,
                                                                                    PoolSettings settings) {
    auto executor = co_await asio::this_coro::executor;
    // Set before the options move into the driver, so that its sessions share one object.
    options.backslashes = std::make_shared<SharedBackslashes>();
    auto pool = MySqlPool::create(executor, MySqlDriver{std::move(options)}, settings);
    {
        // The block destroys this lease before the next acquire, so the two are never held
        // together.
        auto first = co_await pool->acquire();
        if (!first) co_return std::unexpected(first.error());
    }
    auto session = co_await pool->acquire();
    if (!session) co_return std::unexpected(session.error());
    auto probe = co_await (*session)->execute("SELECT 1");
    if (!probe) co_return std::unexpected(probe.error());
    co_return pool;
}

} // namespace zeradeza_client::db::mysql
