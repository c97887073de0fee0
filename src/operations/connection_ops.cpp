#include "operations/connection_ops.hpp"

#include "db/catalog/server_info_reader.hpp"
#include "store/conn_password.hpp"
#include "support/co_try.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace zeradeza_client::operations {

namespace {

// How many kills a cancel sends before it answers, and how long it waits
// after each for the run to give its session up.
constexpr int KILL_ATTEMPTS = 5;
constexpr auto KILL_INTERVAL = std::chrono::milliseconds(200);

// Sends the kill, then again after each interval, until the run gives its
// session up or `attempts` kills are sent (none: no bound); true once the
// run has given it up.
asio::awaitable<bool> kill_until_given_up(db::OpenConn conn, std::shared_ptr<db::RunningQuery> running,
                                          std::uint64_t session_id, std::optional<int> attempts) {
    for (int sent = 0; !attempts || sent < *attempts; ++sent) {
        auto killing = db::Broker::kill_running(conn, session_id);
        co_await std::move(killing);
        auto waiting = running->session_given_up(KILL_INTERVAL);
        if (co_await std::move(waiting)) co_return true;
    }
    co_return false;
}

// The kills after the cancel has answered, whose outcome nobody reads.
asio::awaitable<void> keep_killing(db::OpenConn conn, std::shared_ptr<db::RunningQuery> running,
                                   std::uint64_t session_id) {
    auto killing = kill_until_given_up(std::move(conn), std::move(running), session_id, std::nullopt);
    co_await std::move(killing);
}

std::string probe_id(const std::string& id) {
    // Two tests of one record at once must not close each other's pool.
    static std::atomic<std::uint64_t> next{0};
    return fmt::format("__probe__:{}#{}", id, next.fetch_add(1) + 1);
}

} // namespace

asio::awaitable<std::expected<db::catalog::ServerInfo, std::string>> connect_and_describe(db::Broker& broker,
                                                                                          model::ConnConfig config) {
    auto filled = co_await store::fill_password(std::move(config));
    std::string id = filled.id;
    ZC_CO_TRY(connected, broker.connect(std::move(filled)));
    ZC_CO_TRY(conn, broker.get(std::move(id)));
    co_return co_await db::catalog::fetch_server_info(std::move(*conn));
}

asio::awaitable<std::expected<db::catalog::ServerInfo, std::string>> test_connection(db::Broker& broker,
                                                                                     model::ConnConfig config) {
    auto probe = co_await store::fill_password(std::move(config));
    probe.id = probe_id(probe.id);
    std::string id = probe.id;
    ZC_CO_TRY(connected, broker.connect(std::move(probe)));
    std::expected<db::catalog::ServerInfo, std::string> outcome;
    {
        auto conn = co_await broker.get(id);
        if (conn) {
            outcome = co_await db::catalog::fetch_server_info(std::move(*conn));
        } else {
            outcome = std::unexpected(std::move(conn.error()));
        }
    }
    co_await broker.disconnect(std::move(id));
    co_return outcome;
}

asio::awaitable<std::expected<bool, std::string>>
cancel_query(std::shared_ptr<db::Broker> broker, db::QueryRegistry& registry, std::string id, std::string token) {
    auto running = registry.get(token);
    if (!running) co_return false;
    auto session = running->cancel();
    if (session.session_id == 0) co_return true;
    // The kill goes to the connection the run recorded, never to another
    // connection named by the caller, where that number is someone else's
    // session.
    if (!session.connection_id.empty()) id = std::move(session.connection_id);
    ZC_CO_TRY(conn, broker->get(std::move(id)));
    // A kill can reach the server before the statement it is meant for (on
    // ClickHouse a query id is known only once its request has reached the
    // server, which on a busy machine can take seconds), so it is sent again
    // while the run still holds its session: a few times before the cancel
    // answers, and from then on in the background until the run lets go,
    // which it does only once its statement has ended on the server.
    auto first = kill_until_given_up(*conn, running, session.session_id, KILL_ATTEMPTS);
    if (!co_await std::move(first))
        asio::co_spawn(co_await asio::this_coro::executor, keep_killing(std::move(*conn), running, session.session_id),
                       asio::detached);
    co_return true;
}

} // namespace zeradeza_client::operations
