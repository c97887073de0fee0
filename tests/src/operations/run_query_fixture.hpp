// run_query called through the command table as the interface calls it: a
// broker, a query registry and a history store of the test's own, the answer
// decoded from the wire, and the history rows the runs left.
#pragma once

#include "zc_test/broker_fixture.hpp"

#include "commands/command_table.hpp"
#include "commands/types/query_tables.hpp"
#include "db/connection/query_registry.hpp"
#include "store/meta_store.hpp"
#include "tools/query/result_set.hpp"
#include "wire/decode.hpp"
#include "zc_test/msg_builder.hpp"

#include <tirlo/container.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeradeza_client::operations {

// A SQLite connection record of `path`, named by its id.
inline model::ConnConfig sqlite_record(const std::string& id, const std::string& path) {
    model::ConnConfig record;
    record.id = id;
    record.name = id;
    record.engine = model::Engine::Sqlite;
    record.path = path;
    return record;
}

// A run's answer: its result sets, or the text of its failure.
struct Answer {
    std::optional<std::vector<tools::query::ResultSet>> results;
    std::string error;
};

class RunQuery : public db::BrokerTest {
protected:
    explicit RunQuery(db::PoolSettings pools = {}) : m_shared_broker(std::make_shared<db::Broker>(pools)) {
        tirlo::Container container;
        container.bind(m_shared_broker);
        container.bind(std::make_shared<db::QueryRegistry>());
        container.bind(m_store);
        m_ctx = std::make_shared<const tirlo::Container>(std::move(container));
        for (auto& command : commands::command_table())
            m_commands.emplace(std::string(command->name()), std::move(command));
    }

    ~RunQuery() override {
        m_commands.clear();
        m_ctx.reset();
        m_shared_broker.reset();
    }

    // ctest runs every test in its own process, in parallel: one folder each.
    static bool own_data_folder() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("runquery-") + info->test_suite_name() + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return ::setenv("XDG_DATA_HOME", zc_test::scratch_dir(name).c_str(), 1) == 0;
    }

    void connect(model::ConnConfig record) {
        auto connected = run(m_shared_broker->connect(std::move(record)));
        ASSERT_TRUE(connected) << connected.error();
    }

    static Answer answer_of(const tirlo::CommandResult& result) {
        Answer answer;
        if (!result) {
            answer.error = result.error().message();
            return answer;
        }
        wire::Reader reader(*result);
        auto value = wire::Decode<std::vector<tools::query::ResultSet>>::read(reader);
        EXPECT_TRUE(value) << value.error();
        EXPECT_EQ(reader.remaining(), 0u);
        if (value) answer.results = std::move(*value);
        return answer;
    }

    static zc_test::Bytes body(const std::string& id, const std::string& sql, const std::string& database = "",
                               bool allow_writes = false, const std::string& token = "") {
        return zc_test::msg().arr(5).str(id).str(sql).str(database).boolean(allow_writes).str(token);
    }

    Answer run_query(const std::string& id, const std::string& sql, const std::string& database = "",
                     bool allow_writes = false) {
        // The command reads its arguments while it runs: they outlive the call.
        const zc_test::Bytes args = body(id, sql, database, allow_writes);
        auto call = m_commands.at("run_query")->call(m_ctx, args);
        return answer_of(run(std::move(call)));
    }

    // The history, newest first.
    std::vector<store::HistoryEntry> history() {
        auto rows = run(m_store->query_history(std::nullopt, 500));
        EXPECT_TRUE(rows) << rows.error();
        return rows ? *rows : std::vector<store::HistoryEntry>{};
    }

    db::OpenConn open_conn(const std::string& id) {
        auto conn = run(m_shared_broker->get(id));
        EXPECT_TRUE(conn) << conn.error();
        return conn ? *conn : db::OpenConn{};
    }

    std::shared_ptr<db::Broker> m_shared_broker;
    // Made first: the store finds its file by the data folder when it is made.
    bool m_data_folder = own_data_folder();
    std::shared_ptr<store::MetaStore> m_store = std::make_shared<store::MetaStore>();
    tirlo::ContainerRef m_ctx;
    std::map<std::string, std::unique_ptr<tirlo::Command>> m_commands;
};

} // namespace zeradeza_client::operations
