#include "db/engine/sqlite/pool.hpp"

#include <asio/this_coro.hpp>

namespace zeradeza_client::db::sqlite {

asio::awaitable<std::expected<std::shared_ptr<SqlitePool>, DbError>> open_sqlite_pool(model::ConnConfig config,
                                                                                      PoolSettings settings) {
    auto executor = co_await asio::this_coro::executor;
    SqliteDriver driver{config.path, config.read_only ? SqliteAccess::ReadOnly : SqliteAccess::ReadWrite};
    auto pool = SqlitePool::create(executor, std::move(driver), settings);
    {
        auto first = co_await pool->acquire();
        if (!first) co_return std::unexpected(first.error());
    }
    auto session = co_await pool->acquire();
    if (!session) co_return std::unexpected(session.error());
    auto probe = co_await (*session)->fetch_all("SELECT 1");
    if (!probe) co_return std::unexpected(probe.error());
    co_return pool;
}

} // namespace zeradeza_client::db::sqlite
