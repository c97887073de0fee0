// What the catalogue command tests share: the command table over a
// container whose `Broker` holds one real open connection, a way to run
// set-up SQL on it, and calls that decode the command's answer with the
// wire decoder (every field must be present).
#pragma once

#include "commands/command_table.hpp"
#include "commands/types/schema_tables.hpp"
#include "db/engine/session_pool.hpp"
#include "wire/decode.hpp"
#include "zc_test/broker_fixture.hpp"
#include "zc_test/msg_builder.hpp"

#include <tirlo/container.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeradeza_client::commands {

inline asio::awaitable<std::vector<std::string>> execute_all(std::shared_ptr<db::Broker> broker, std::string id,
                                                             std::vector<std::string> statements) {
    std::vector<std::string> errors;
    auto get = broker->get(std::move(id));
    auto conn = co_await std::move(get);
    if (!conn) co_return std::vector<std::string>{conn.error()};
    for (auto& sql : statements) {
        auto execute = db::Broker::execute(*conn, std::move(sql));
        auto done = co_await std::move(execute);
        if (!done) errors.push_back(done.error());
    }
    co_return errors;
}

inline asio::awaitable<std::expected<model::QueryRows, std::string>> fetch_rows(std::shared_ptr<db::Broker> broker,
                                                                                std::string id, std::string sql) {
    auto get = broker->get(std::move(id));
    auto conn = co_await std::move(get);
    if (!conn) co_return std::unexpected(conn.error());
    auto fetch = db::Broker::fetch(std::move(*conn), std::move(sql));
    co_return co_await std::move(fetch);
}

// A record of a new, empty database file (the broker opens existing files only).
inline model::ConnConfig new_sqlite_file(const std::string& id) {
    model::ConnConfig record;
    record.id = id;
    record.name = id;
    record.engine = model::Engine::Sqlite;
    record.path = zc_test::scratch_dir(id) + "/schema.db";
    sqlite3* db = nullptr;
    sqlite3_open(record.path.c_str(), &db);
    sqlite3_close(db);
    return record;
}

class SchemaCommandTest : public db::BrokerTest {
protected:
    SchemaCommandTest() {
        tirlo::Container container;
        container.bind(m_shared_broker);
        m_ctx = std::make_shared<const tirlo::Container>(std::move(container));
        for (auto& command : command_table())
            m_commands.emplace(std::string(command->name()), std::move(command));
    }

    // Opens `record` in the container's broker; the id is the one calls use.
    bool open(const model::ConnConfig& record) {
        auto connect = m_shared_broker->connect(record);
        auto connected = run(std::move(connect));
        EXPECT_TRUE(connected) << connected.error();
        if (connected) m_id = record.id;
        return connected.has_value();
    }

    void close() {
        if (m_id.empty()) return;
        auto disconnect = m_shared_broker->disconnect(m_id);
        run(std::move(disconnect));
        m_id.clear();
    }

    // Runs each statement on the open connection; the first failure fails the test.
    void execute(std::vector<std::string> statements) {
        const auto errors = run(execute_all(m_shared_broker, m_id, std::move(statements)));
        ASSERT_TRUE(errors.empty()) << errors.front();
    }

    // All rows of `sql` on the open connection; a failure fails the test.
    model::QueryRows fetch(std::string sql) {
        auto rows = run(fetch_rows(m_shared_broker, m_id, sql));
        EXPECT_TRUE(rows) << sql << ": " << rows.error();
        return rows.value_or(model::QueryRows{});
    }

    tirlo::CommandResult call(const std::string& name, const zc_test::Bytes& body) {
        return run(m_commands.at(name)->call(m_ctx, body));
    }

    struct Call {
        std::string command;
        zc_test::Bytes args;
    };

    // Starts the calls together on the one io_context, as overlapping
    // requests of the interface would run, in groups of as many as a
    // connection's pool holds sessions, and waits for all of them. A call
    // beyond that would wait for another's session, and the pool gives up
    // that wait after a time that a busy machine can pass.
    std::vector<tirlo::CommandResult> call_together(const std::vector<Call>& calls) {
        std::vector<tirlo::CommandResult> results;
        const std::size_t group = db::PoolSettings{}.max_sessions;
        for (std::size_t first = 0; first < calls.size(); first += group) {
            std::vector<zc_test::Started<tirlo::CommandResult>> started;
            for (std::size_t i = first; i < std::min(first + group, calls.size()); ++i)
                started.push_back(zc_test::start(m_io, m_commands.at(calls[i].command)->call(m_ctx, calls[i].args)));
            // Running the io_context until one call ends runs the others as
            // well. The bound is for calls that never end, as run()'s is.
            for (auto& call : started) {
                zc_test::run_until_ready(m_io, call.done(), std::chrono::seconds(300));
                results.push_back(call.get());
            }
        }
        return results;
    }

    template <class T> T call_as(const std::string& name, const zc_test::Bytes& body) {
        return decoded<T>(name, call(name, body));
    }

    // The answer of the command `name` decoded; a failure fails the test.
    template <class T> static T decoded(const std::string& name, const tirlo::CommandResult& result) {
        EXPECT_TRUE(result) << name << ": " << result.error().display();
        if (!result) return T{};
        wire::Reader reader(*result);
        auto value = wire::Decode<T>::read(reader);
        EXPECT_TRUE(value) << name << ": " << value.error();
        EXPECT_EQ(reader.remaining(), 0u);
        return value ? *value : T{};
    }

    // The failure text the interface would see, or "" when the call succeeded.
    std::string call_error(const std::string& name, const zc_test::Bytes& body) {
        auto result = call(name, body);
        EXPECT_FALSE(result) << name << " succeeded";
        return result ? std::string{} : result.error().display();
    }

    // The argument arrays of the three shapes, on the open connection.
    zc_test::Bytes id_args() const { return zc_test::msg().arr(1).str(m_id); }
    zc_test::Bytes db_args(const std::string& database) const { return zc_test::msg().arr(2).str(m_id).str(database); }
    zc_test::Bytes table_args(const std::string& database, const std::string& table) const {
        return zc_test::msg().arr(3).str(m_id).str(database).str(table);
    }

    std::shared_ptr<db::Broker> m_shared_broker = std::make_shared<db::Broker>();
    tirlo::ContainerRef m_ctx;
    std::map<std::string, std::unique_ptr<tirlo::Command>> m_commands;
    std::string m_id;
};

} // namespace zeradeza_client::commands
