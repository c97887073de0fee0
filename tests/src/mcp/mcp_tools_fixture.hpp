// What the tool tests share: a fresh meta.db of their own, a context like the
// "--mcp" process builds, SQLite files made for the test, saved connections
// (passwords in the test keychain, removed at the end) and calls of the tools
// on one io_context that outlives the connections they open.
#pragma once

#include "db/connection/broker.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/mcp_context.hpp"
#include "mcp/mcp_settings.hpp"
#include "store/meta_store.hpp"
#include "zc_test/broker_fixture.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zeradeza_client::mcp {

class McpToolsTest : public db::BrokerTest {
protected:
    McpToolsTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_name = std::string(info->test_suite_name()) + "-" + info->name();
        m_dir = zc_test::scratch_dir("mcp-" + m_name);
        ::setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        m_store = std::make_shared<store::MetaStore>();
        m_context = std::make_shared<McpContext>(m_store);
    }

    void SetUp() override {
        ZC_REQUIRE_ENV(bus, "DBUS_SESSION_BUS_ADDRESS");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    }

    void TearDown() override {
        for (const auto& id : m_saved)
            run(m_store->delete_connection(id));
    }

    // An id no other test run uses, so keychain entries never clash.
    std::string unique_id(const std::string& suffix) const {
        return m_name + "-" + std::to_string(::getpid()) + "-" + suffix;
    }

    // A SQLite file in the test's folder holding what `statements` create.
    std::string sqlite_file(const std::string& name, const std::vector<std::string>& statements) {
        const auto path = m_dir + "/" + name + ".db";
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        for (const auto& statement : statements) {
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
                << statement << ": " << (error ? error : "");
            sqlite3_free(error);
        }
        sqlite3_close(db);
        return path;
    }

    static model::ConnConfig sqlite_record(const std::string& id, const std::string& name, const std::string& path) {
        model::ConnConfig record;
        record.id = id;
        record.name = name;
        record.engine = model::Engine::Sqlite;
        record.path = path;
        return record;
    }

    // Saves the record (its password into the keychain) for the rest of the test.
    void save(const model::ConnConfig& record) {
        auto saved = run(m_store->save_connection(record));
        ASSERT_TRUE(saved) << saved.error();
        m_saved.push_back(record.id);
    }

    void share(const std::vector<std::string>& ids, std::uint32_t max_rows = DEFAULT_MAX_ROWS) {
        auto stored = run(set_mcp_settings(*m_store, ids, max_rows));
        ASSERT_TRUE(stored) << stored.error();
    }

    ToolOutcome call(const std::string& tool, const Json& arguments) {
        return run(mcp_call_tool(*m_context, tool, arguments));
    }

    // The tool's JSON result; a failure fails the test and gives null.
    Json result(const std::string& tool, const Json& arguments) {
        auto outcome = call(tool, arguments);
        EXPECT_FALSE(outcome.is_error) << outcome.text;
        if (outcome.is_error) return Json();
        return Json::parse(outcome.text);
    }

    // The failure text of a call that must fail.
    std::string failure(const std::string& tool, const Json& arguments) {
        auto outcome = call(tool, arguments);
        EXPECT_TRUE(outcome.is_error) << outcome.text;
        return outcome.text;
    }

    std::vector<store::HistoryEntry> history() {
        auto entries = run(m_store->query_history(std::nullopt, 100));
        EXPECT_TRUE(entries) << entries.error();
        return entries ? *entries : std::vector<store::HistoryEntry>{};
    }

    std::string m_name;
    std::string m_dir;
    std::shared_ptr<store::MetaStore> m_store;
    std::shared_ptr<McpContext> m_context;
    std::vector<std::string> m_saved;
};

} // namespace zeradeza_client::mcp
