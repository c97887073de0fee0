/*
 * Opens a session pool on the configured file and hands it back only after a session taken from it
 * has run a query. The record's read-only flag decides the access its sessions open with.
 */
#include "db/engine/sqlite/pool.hpp"

#include "support/co_try.hpp"

#include <asio/this_coro.hpp>

namespace zeradeza_client::db::sqlite {

asio::awaitable<std::expected<std::shared_ptr<SqlitePool>, DbError>> open_sqlite_pool(model::ConnConfig config,
                                                                                      PoolSettings settings) {
    // The pool is given the executor this coroutine runs on.
    auto executor = co_await asio::this_coro::executor;
    SqliteDriver driver{config.path, config.read_only ? SqliteAccess::ReadOnly : SqliteAccess::ReadWrite};
    auto pool = SqlitePool::create(executor, std::move(driver), settings);
    { ZC_CO_TRY(first, pool->acquire()); }
    ZC_CO_TRY(session, pool->acquire());
    ZC_CO_TRY(probe, (*session)->fetch_all("SELECT 1"));
    co_return pool;
}

} // namespace zeradeza_client::db::sqlite
