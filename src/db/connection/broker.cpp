// Opening, looking up and closing connections.
#include "db/connection/broker.hpp"

#include "db/engine/clickhouse/client.hpp"
#include "db/engine/mysql/connect_options.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <utility>

namespace zeradeza_client::db {

// Named rather than anonymous: a frame of the blocking-job helpers keeps the
// probe's outcome, which a file compiled in one batch with others may only do
// for a type with linkage.
namespace broker_detail {

// The probe's failure, or the failed task's own description (kept apart so
// only the first is wrapped with the tunnel's label). Made from a bare text,
// as the blocking job makes it from an exception, it is the task's failure.
struct ProbeFailure {
    ProbeFailure(std::string failure, bool task) : text(std::move(failure)), task_failed(task) {}
    ProbeFailure(const char* failure) : ProbeFailure(failure, true) {}
    std::string text;
    bool task_failed = false;
};

// The connection probe is the read that learns what the account lets a
// request set, so it costs no request of its own.
struct ProbeJob {
    clickhouse::ClickHouseEndpoint endpoint;
    std::expected<clickhouse::AccountSettings, ProbeFailure> operator()() const {
        auto accepts = clickhouse::clickhouse_account_settings(endpoint);
        if (!accepts) return std::unexpected(ProbeFailure(std::move(accepts.error()), false));
        return *accepts;
    }
};

} // namespace broker_detail

namespace {

asio::awaitable<std::expected<EngineHandle, std::string>>
open_mysql(const model::ConnConfig& config, std::optional<LocalEnd> local, PoolSettings pools) {
    auto options = mysql::mysql_connect_options(config, local);
    auto fallback = options;
    auto pool = co_await mysql::open_mysql_pool(std::move(options), pools);
    // A server whose TLS handshake fails is tried once in the clear unless
    // the record insists on TLS.
    if (!pool && pool.error().kind == DbErrorKind::Tls && !config.require_tls) {
        fallback.tls = mysql::TlsMode::Disabled;
        pool = co_await mysql::open_mysql_pool(std::move(fallback), pools);
    }
    if (!pool) co_return std::unexpected(db_error_text(pool.error()));
    co_return EngineHandle(std::move(*pool));
}

asio::awaitable<std::expected<EngineHandle, std::string>> open_sqlite(const model::ConnConfig& config,
                                                                      PoolSettings pools) {
    if (support::trim_white_space(config.path).empty())
        co_return std::unexpected(std::string("Choose a SQLite database file."));
    auto pool = co_await sqlite::open_sqlite_pool(config, pools);
    if (!pool) co_return std::unexpected(db_error_text(pool.error()));
    co_return EngineHandle(std::move(*pool));
}

asio::awaitable<std::expected<clickhouse::AccountSettings, broker_detail::ProbeFailure>>
probe_clickhouse(clickhouse::ClickHouseEndpoint endpoint) {
    return support::run_blocking_job(broker_detail::ProbeJob{std::move(endpoint)});
}

asio::awaitable<std::expected<EngineHandle, std::string>>
open_engine(const model::ConnConfig& config, const tunnel::Tunnel* tunnel, PoolSettings pools) {
    std::optional<LocalEnd> local;
    if (tunnel != nullptr) local = LocalEnd{"127.0.0.1", tunnel->local_port};
    switch (config.engine) {
    case model::Engine::Sqlite:
        co_return co_await open_sqlite(config, pools);
    case model::Engine::ClickHouse: {
        auto endpoint = clickhouse::ClickHouseEndpoint::from_config(config, local);
        auto probe = co_await probe_clickhouse(endpoint);
        if (!probe) {
            if (tunnel != nullptr && !probe.error().task_failed) {
                co_return std::unexpected(
                    fmt::format("The SSH tunnel is up, but ClickHouse did not answer through it ({}): {}",
                                tunnel->label, probe.error().text));
            }
            co_return std::unexpected(std::move(probe.error().text));
        }
        endpoint.accepts = *probe;
        co_return EngineHandle(std::move(endpoint));
    }
    case model::Engine::ZeradEza:
    case model::Engine::MySql:
    case model::Engine::MariaDb: {
        auto handle = co_await open_mysql(config, local, pools);
        if (!handle && tunnel != nullptr) {
            co_return std::unexpected(
                fmt::format("The SSH tunnel is up, but the database did not answer through it ({}): {}", tunnel->label,
                            handle.error()));
        }
        co_return handle;
    }
    }
    co_return std::unexpected(std::string("unknown engine"));
}

template <class Pool> asio::awaitable<void> close_engine(std::shared_ptr<Pool> pool) {
    co_await pool->close();
}
// ClickHouse holds nothing open between requests.
asio::awaitable<void> close_engine(clickhouse::ClickHouseEndpoint) {
    co_return;
}

} // namespace

asio::awaitable<std::expected<void, std::string>> Broker::connect(model::ConnConfig config) {
    std::shared_ptr<tunnel::Tunnel> tunnel;
    if (config.engine != model::Engine::Sqlite && config.ssh_enabled) {
        ZC_CO_TRY(opened, tunnel::open_tunnel(config));
        tunnel = std::move(*opened);
    }
    // On failure the tunnel goes with this frame, which kills its ssh.
    ZC_CO_TRY(engine, open_engine(config, tunnel.get(), m_pools));

    OpenConn conn{std::move(config), std::move(*engine), std::move(tunnel)};
    std::string id = conn.config.id;
    auto connections = co_await m_connections.write();
    connections->insert_or_assign(std::move(id), std::move(conn));
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<OpenConn, std::string>> Broker::get(std::string id) {
    auto connections = co_await m_connections.read();
    auto found = connections->find(id);
    if (found == connections->end()) co_return std::unexpected(fmt::format("no open connection with id '{}'", id));
    co_return found->second.clone();
}

asio::awaitable<void> Broker::disconnect(std::string id) {
    std::optional<OpenConn> removed;
    {
        // The lock covers only the removal: waiting here for the pool would
        // make every `get` wait for the slowest statement on this connection.
        auto connections = co_await m_connections.write();
        auto node = connections->extract(id);
        if (node.empty()) co_return;
        removed = std::move(node.mapped());
    }
    auto close = std::visit([](const auto& handle) { return close_engine(handle); }, removed->engine);
    co_await std::move(close);
}

} // namespace zeradeza_client::db
