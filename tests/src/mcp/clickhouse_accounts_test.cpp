// The agent tools over ClickHouse connections saved with the accounts sites
// hand their analysts (readonly = 1, readonly = 2, allow_databases,
// allow_ddl = 0): an agent reads through each what the unrestricted account
// reads, although every agent connection is read-only with a time limit,
// and a refused statement reaches the agent in the server's own words.
#include "db/sqltext/sql_quote.hpp"
#include "mcp_tools_fixture.hpp"
#include "zc_test/broker_setup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::mcp {
namespace {

// Builds one small table on a ClickHouse server and checks that the agent tools give the same
// answers through four limited accounts as through the unrestricted one. SetUp creates the table
// over a broker connection of its own, outside the tools, and TearDown drops it over that same
// connection. The test saves a record for each account and shares their ids before it calls a
// tool. It then takes the unrestricted account's answers as the reference for the others.
class ClickHouseAccountTools : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it is
        // checked here before anything touches the server.
        if (HasFatalFailure() || IsSkipped()) return;
        ZC_REQUIRE_RECORD(full, clickhouse(unique_id("full")));
        ZC_REQUIRE_ENV(granted, "ZC_CLICKHOUSE_GRANTED_DB");
        ZC_REQUIRE_ENV(password, "ZC_CLICKHOUSE_ACCOUNT_PASSWORD");
        m_full = full;
        m_granted_db = granted;
        m_password = password;
        // The process id keeps test runs at the same time on one server from dropping each other's
        // table.
        m_table = "agent_accounts_" + std::to_string(::getpid());
        auto setup = run(zc_test::open_connection(*m_broker, m_full));
        const auto table = db::qualified_name(model::Engine::ClickHouse, m_granted_db, m_table);
        // The 300 rows run from (0, n0) to (299, n299), three times the cap of 100 the test
        // shares, so its query has to come back truncated.
        auto errors = run(zc_test::execute_each(
            setup, {"DROP TABLE IF EXISTS " + table,
                    "CREATE TABLE " + table + " (id UInt64, name String) ENGINE = MergeTree ORDER BY id",
                    "INSERT INTO " + table +
                        " SELECT number, concat('n', toString(number)) FROM system.numbers "
                        "LIMIT 300"}));
        EXPECT_EQ(errors, std::vector<std::string>{});
        // Set last, so TearDown finds it empty and drops nothing when SetUp returned early.
        m_setup = setup;
    }

    void TearDown() override {
        if (m_setup)
            run(zc_test::execute_each(*m_setup, {"DROP TABLE IF EXISTS " + db::qualified_name(model::Engine::ClickHouse,
                                                                                              m_granted_db, m_table)}));
        McpToolsTest::TearDown();
    }

    // What an agent reads of the test's table through the shared connection `id`.
    std::vector<Json> reads(const std::string& id) {
        // Filled in a fixed order the test indexes by: 0 database listed, 1 table entry, 2 table
        // description, 3 query result.
        std::vector<Json> seen;
        const auto databases = result("list_databases", {{"connection", id}});
        seen.push_back(std::find(databases.begin(), databases.end(), m_granted_db) != databases.end());
        // Stays null if the table is not listed, which the test asserts against.
        Json mine;
        const auto listed = result("list_tables", {{"connection", id}, {"database", m_granted_db}});
        for (const auto& table : listed.at("tables"))
            if (table.at("name") == m_table) mine = table;
        seen.push_back(mine);
        seen.push_back(result("describe_table", {{"connection", id}, {"database", m_granted_db}, {"table", m_table}}));
        auto read = result("run_query", {{"connection", id},
                                         {"database", m_granted_db},
                                         {"sql", "SELECT id, name FROM " + m_table + " ORDER BY id"}});
        // The time taken differs from call to call and would break the equality check between
        // accounts.
        read.erase("elapsed_ms");
        seen.push_back(read);
        return seen;
    }

    model::ConnConfig m_full;
    std::optional<db::OpenConn> m_setup;
    std::string m_granted_db;
    std::string m_password;
    std::string m_table;
};

TEST_F(ClickHouseAccountTools, EachAccountReadsWhatTheUnrestrictedOneReads) {
    save(m_full);
    std::vector<model::ConnConfig> accounts;
    for (const char* key : {"ZC_CLICKHOUSE_READONLY_USER", "ZC_CLICKHOUSE_SETTINGS_USER", "ZC_CLICKHOUSE_GRANTED_USER",
                            "ZC_CLICKHOUSE_NO_DDL_USER"}) {
        ZC_REQUIRE_ENV(user, key);
        // Copying the full record keeps the server details the same, so only the identity and
        // login differ.
        auto record = m_full;
        record.id = unique_id(user);
        record.name = user;
        record.username = user;
        record.password = m_password;
        save(record);
        accounts.push_back(record);
    }
    std::vector<std::string> ids = {m_full.id};
    for (const auto& record : accounts)
        ids.push_back(record.id);
    share(ids, 100);

    const auto expected = reads(m_full.id);
    // The reference is checked first, because accounts that all miss the table would otherwise
    // compare equal.
    ASSERT_EQ(expected.at(0), true);
    ASSERT_FALSE(expected.at(1).is_null());
    EXPECT_EQ(expected.at(3).at("row_count"), 100);
    EXPECT_EQ(expected.at(3).at("truncated"), true);
    for (const auto& record : accounts) {
        SCOPED_TRACE(record.username);
        EXPECT_EQ(reads(record.id), expected);
        const auto refused =
            failure("run_query",
                    {{"connection", record.id}, {"database", m_granted_db}, {"sql", "SELECT nope FROM " + m_table}});
        // The server's own wording must come through, while the account's password must not appear
        // in it.
        EXPECT_NE(refused.find("Unknown identifier: nope"), std::string::npos) << refused;
        EXPECT_EQ(refused.find(m_password), std::string::npos) << refused;
    }
}

} // namespace
} // namespace zeradeza_client::mcp
