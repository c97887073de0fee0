// Set-up steps shared by the tests that talk to real servers through the
// broker: open a connection and run the statements that prepare a fixture.
#pragma once

#include "db/broker.hpp"
#include "db/config/conn_config.hpp"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace zc_test {

// Connects `record` and hands back its open connection; a failed connect is
// a test failure and gives an empty connection.
asio::awaitable<zeradeza_client::db::OpenConn> open_connection(zeradeza_client::db::Broker& broker,
                                                               zeradeza_client::db::config::ConnConfig record);

// Runs each statement in turn; one "statement: error" line per failure.
asio::awaitable<std::vector<std::string>> execute_each(zeradeza_client::db::OpenConn conn,
                                                       std::vector<std::string> statements);

} // namespace zc_test
