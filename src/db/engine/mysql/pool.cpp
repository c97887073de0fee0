/*
 * Opens a session pool and runs one query through it before handing it out, so a failure surfaces
 * here.
 */
#include "db/engine/mysql/pool.hpp"

#include "support/co_try.hpp"

#include <asio/this_coro.hpp>

namespace zeradeza_client::db::mysql {

asio::awaitable<std::expected<std::shared_ptr<MySqlPool>, DbError>> open_mysql_pool(MySqlConnectOptions options,
                                                                                    PoolSettings settings) {
    auto executor = co_await asio::this_coro::executor;
    // Set before the options are moved into the driver, so the pool's sessions share one rule
    // object.
    options.backslashes = std::make_shared<SharedBackslashes>();
    auto pool = MySqlPool::create(executor, MySqlDriver{std::move(options)}, settings);
    { ZC_CO_TRY(first, pool->acquire()); }
    ZC_CO_TRY(session, pool->acquire());
    ZC_CO_TRY(probe, (*session)->execute("SELECT 1"));
    co_return pool;
}

} // namespace zeradeza_client::db::mysql
