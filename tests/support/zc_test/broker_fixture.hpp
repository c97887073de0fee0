// What the broker tests share: one io_context that outlives the broker and
// its pools, runners for coroutines with a bound, and connection records of
// the real test services.
#pragma once

#include "db/connection/broker.hpp"
#include "model/conn_config.hpp"

#include "zc_test/async_run.hpp"
#include "zc_test/broker_setup.hpp"
#include "zc_test/test_env.hpp"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace zeradeza_client::db {

class BrokerTest : public ::testing::Test {
protected:
    // Runs `task` until it completes; a task still running after the bound
    // fails the test instead of hanging it. The bound is for a task that
    // never ends: a copy of tens of megabytes that takes seconds alone takes
    // minutes under the sanitizer with every processor busy, as in CI.
    template <class T> T run(asio::awaitable<T> task, std::chrono::seconds bound = std::chrono::seconds(300)) {
        return zc_test::run_on(m_io, std::move(task), bound);
    }

    std::optional<model::ConnConfig> mariadb(const std::string& id, const std::string& port_key = "ZC_MARIADB_PORT") {
        return zc_test::mariadb_record(id, port_key);
    }

    std::optional<model::ConnConfig> clickhouse(const std::string& id) {
        auto port = zc_test::env("ZC_CLICKHOUSE_PORT");
        auto user = zc_test::env("ZC_CLICKHOUSE_USER");
        auto password = zc_test::env("ZC_CLICKHOUSE_PASSWORD");
        if (!port || !user || !password) return std::nullopt;
        model::ConnConfig record;
        record.id = id;
        record.name = id;
        record.engine = model::Engine::ClickHouse;
        record.host = "127.0.0.1";
        record.port = static_cast<std::uint16_t>(std::stoi(*port));
        record.username = *user;
        record.password = *password;
        return record;
    }

    asio::io_context m_io;
    std::unique_ptr<Broker> m_broker = std::make_unique<Broker>();
};

// A table `(id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL)` on the
// engine of the test's parameter (MariaDB or SQLite), for tests of the
// statement runners that read and write it.
class EngineTableTest : public BrokerTest, public ::testing::WithParamInterface<model::Engine> {
protected:
    // Opens the connection `id` and creates the table, empty: `sqlite_table`
    // in a new scratch SQLite file (`journal` its mode), or `t` in a MariaDB
    // database of this process's own, named after `id` (ctest runs each suite
    // in its own process, in parallel). Skips, or fails under CI, without
    // the service.
    void open_table(const std::string& id, const std::string& sqlite_table,
                    zc_test::Journal journal = zc_test::Journal::Rollback) {
        std::optional<model::ConnConfig> record;
        if (GetParam() == model::Engine::Sqlite) {
            record = zc_test::sqlite_record(id, id, "table.db", journal);
            m_table = sqlite_table;
        } else {
            record = mariadb(id);
            m_database = id + "_" + std::to_string(::getpid());
            std::replace(m_database.begin(), m_database.end(), '-', '_');
            m_table = m_database + ".t";
        }
        if (!record) {
            if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
            GTEST_SKIP();
        }
        m_conn = run(zc_test::open_connection(*m_broker, *record));
        std::vector<std::string> setup;
        if (!m_database.empty()) setup = {"DROP DATABASE IF EXISTS " + m_database, "CREATE DATABASE " + m_database};
        setup.push_back("CREATE TABLE " + m_table + " (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL)");
        auto errors = run(zc_test::execute_each(m_conn, setup));
        ASSERT_TRUE(errors.empty()) << errors.front();
    }

    void TearDown() override {
        if (!m_database.empty() && !m_conn.config.id.empty())
            run(zc_test::execute_each(m_conn, {"DROP DATABASE IF EXISTS " + m_database}));
    }

    OpenConn m_conn;
    std::string m_database;
    std::string m_table;
};

// Skips (or fails under CI) when a service record cannot be made.
#define ZC_REQUIRE_RECORD(var, expr)                                                                                   \
    auto var##_opt = (expr);                                                                                           \
    if (!var##_opt) {                                                                                                  \
        if (::zc_test::under_ci()) FAIL() << "test service settings missing under CI";                                 \
        GTEST_SKIP() << "test service settings missing";                                                               \
    }                                                                                                                  \
    auto var = *var##_opt;

} // namespace zeradeza_client::db
