/*
 * Builds connection records for MariaDB and SQLite and prepares fixtures through the broker. A
 * test makes a record, passes it to open_connection, and gives the resulting connection to
 * execute_each for its set-up statements. The two coroutines do nothing until they are awaited or
 * spawned, and the broker is held by reference, so it must outlive the one that opens the
 * connection.
 */
#include "zc_test/broker_setup.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace zc_test {

using zeradeza_client::db::Broker;
using zeradeza_client::db::OpenConn;
using zeradeza_client::model::ConnConfig;
using zeradeza_client::model::Engine;

std::optional<ConnConfig> mariadb_record(const std::string& id, std::string_view port_key) {
    auto port = env(std::string(port_key));
    auto user = env("ZC_MARIADB_USER");
    auto password = env("ZC_MARIADB_PASSWORD");
    if (!port || !user || !password) return std::nullopt;
    ConnConfig record;
    record.id = id;
    record.name = id;
    // The key that selects the port also selects the engine; user and password are the same
    // settings for both.
    record.engine = port_key == "ZC_ZERADEZA_PORT" ? Engine::ZeradEza : Engine::MariaDb;
    record.host = "127.0.0.1";
    record.port = static_cast<std::uint16_t>(std::stoi(*port));
    record.username = *user;
    record.password = *password;
    return record;
}

ConnConfig sqlite_record(const std::string& id, const std::string& folder, const std::string& file, Journal journal) {
    ConnConfig record;
    record.id = id;
    record.name = id;
    record.engine = Engine::Sqlite;
    record.path = scratch_dir(folder + "-" + std::to_string(::getpid())) + "/" + file;
    ::unlink(record.path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(record.path.c_str(), &db);
    // SQLite stores WAL mode in the database file, so it still holds for later connections after
    // this one closes.
    if (journal == Journal::Wal) sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return record;
}

asio::awaitable<OpenConn> open_connection(Broker& broker, zeradeza_client::model::ConnConfig record) {
    // The id is copied first because the record is moved into connect, and the lookup below still
    // needs it.
    auto id = record.id;
    auto connecting = broker.connect(std::move(record));
    auto connected = co_await std::move(connecting);
    // A failed expectation doesn't end the coroutine, so the lookup still runs and its failure
    // yields the empty connection.
    EXPECT_TRUE(connected) << (connected ? "" : connected.error());
    auto getting = broker.get(std::move(id));
    auto conn = co_await std::move(getting);
    co_return conn ? *conn : OpenConn{};
}

// Both arguments are taken by value so they live in the coroutine frame across each suspension. A
// failed statement doesn't stop the later ones, and an empty result means that all of them
// succeeded.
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
