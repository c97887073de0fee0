// Set-up steps shared by the tests that talk to real servers through the
// broker: open a connection and run the statements that prepare a fixture.
#pragma once

#include "db/connection/broker.hpp"
#include "model/conn_config.hpp"

#include <asio/awaitable.hpp>

#include <optional>
#include <string_view>

#include <string>
#include <vector>

namespace zc_test {

// A MariaDB connection record of the test services, the instance named by
// `port_key` (ZC_ZERADEZA_PORT gives the ZeradEZA engine); nothing when a
// setting is missing.
std::optional<zeradeza_client::model::ConnConfig> mariadb_record(const std::string& id,
                                                                 std::string_view port_key = "ZC_MARIADB_PORT");

// A SQLite connection record over a new, empty file `file` in this process's
// scratch folder `folder` (a file left by an earlier run is replaced), in
// WAL mode when `wal`, so readers and a writer go side by side as on a server.
enum class Journal { Rollback, Wal };
zeradeza_client::model::ConnConfig sqlite_record(const std::string& id, const std::string& folder,
                                                 const std::string& file, Journal journal = Journal::Rollback);

// Connects `record` and hands back its open connection; a failed connect is
// a test failure and gives an empty connection.
asio::awaitable<zeradeza_client::db::OpenConn> open_connection(zeradeza_client::db::Broker& broker,
                                                               zeradeza_client::model::ConnConfig record);

// Runs each statement in turn; one "statement: error" line per failure.
asio::awaitable<std::vector<std::string>> execute_each(zeradeza_client::db::OpenConn conn,
                                                       std::vector<std::string> statements);

} // namespace zc_test
