#include "zc_test/broker_setup.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace zc_test {

using zeradeza_client::db::Broker;
using zeradeza_client::db::OpenConn;

asio::awaitable<OpenConn> open_connection(Broker& broker, zeradeza_client::db::config::ConnConfig record) {
    auto id = record.id;
    auto connecting = broker.connect(std::move(record));
    auto connected = co_await std::move(connecting);
    EXPECT_TRUE(connected) << (connected ? "" : connected.error());
    auto getting = broker.get(std::move(id));
    auto conn = co_await std::move(getting);
    co_return conn ? *conn : OpenConn{};
}

asio::awaitable<std::vector<std::string>> execute_each(OpenConn conn, std::vector<std::string> statements) {
    std::vector<std::string> errors;
    for (auto& statement : statements) {
        // Awaited by name: GCC 12 mishandles temporaries beside a co_await.
        auto pending = Broker::execute(conn, statement);
        auto done = co_await std::move(pending);
        if (!done) errors.push_back(statement + ": " + done.error());
    }
    co_return errors;
}

} // namespace zc_test
