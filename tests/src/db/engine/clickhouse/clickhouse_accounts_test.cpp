// The ClickHouse client with the accounts sites hand their analysts, on the
// server of the test services: what each account lets a request set is
// learned with a read that sets nothing, requests name only that, and what
// a refused setting would have done is kept by the client: the row cap by
// reading no further, the statement timeout by ending the request and
// killing the statement.
#include "db/engine/clickhouse/client.hpp"
#include "db/engine/clickhouse/request.hpp"
#include "db/sqltext/sql_quote.hpp"

#include "zc_test/clickhouse_service.hpp"
#include "zc_test/eventually.hpp"
#include "zc_test/loopback_http.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zeradeza_client::db::clickhouse {
namespace {

class ClickHouseAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        zc_test::require_clickhouse(m_full);
        if (IsSkipped() || HasFatalFailure()) return;
        ZC_REQUIRE_ENV(account_password, "ZC_CLICKHOUSE_ACCOUNT_PASSWORD");
        m_account_password = account_password;
    }

    // The endpoint of the account named by the env key `user_key`, with
    // what it accepts learned as a connect learns it.
    ClickHouseEndpoint account(const std::string& user_key) {
        auto user = zc_test::env(user_key);
        EXPECT_TRUE(user) << user_key << " is missing: restart the test services' ClickHouse";
        ClickHouseEndpoint endpoint = m_full;
        endpoint.user = user.value_or("");
        endpoint.password = m_account_password;
        auto accepts = clickhouse_account_settings(endpoint);
        EXPECT_TRUE(accepts) << accepts.error();
        endpoint.accepts = accepts.value_or(AccountSettings::none());
        return endpoint;
    }

    // What `read` answers, run on a thread of its own. A fault would let it
    // run for ever, so one still running after the bound is ended by
    // killing the account's statements, and fails the test.
    template <class Read> std::optional<std::invoke_result_t<Read&>> bounded(Read read, const std::string& user) {
        auto reading = std::async(std::launch::async, std::move(read));
        if (reading.wait_for(zc_test::STATE_BOUND) == std::future_status::ready) return reading.get();
        const auto kill =
            "KILL QUERY WHERE user = " + sql_literal(Quoting::default_mode(model::Engine::ClickHouse), user) + " ASYNC";
        EXPECT_TRUE(clickhouse_post(m_full, kill, std::nullopt, false, 0));
        ADD_FAILURE() << "the request went on";
        return std::nullopt;
    }

    // Whether the server still runs a statement under `query_id`.
    bool running(const std::string& query_id) {
        auto rows = clickhouse_query(m_full,
                                     "SELECT query_id FROM system.processes WHERE query_id = " +
                                         sql_literal(Quoting::default_mode(model::Engine::ClickHouse), query_id),
                                     std::nullopt, 0);
        EXPECT_TRUE(rows) << rows.error();
        return !rows || !rows->rows.empty();
    }

    ClickHouseEndpoint m_full;
    std::string m_account_password;
};

TEST_F(ClickHouseAccounts, EachAccountAcceptsWhatItsProfileAllows) {
    struct Case {
        const char* user_key;
        AccountSettings accepts;
    };
    const Case cases[] = {
        {"ZC_CLICKHOUSE_READONLY_USER", AccountSettings::none()},
        {"ZC_CLICKHOUSE_SETTINGS_USER", {true, true, true, false}},
        {"ZC_CLICKHOUSE_GRANTED_USER", {}},
        {"ZC_CLICKHOUSE_NO_DDL_USER", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user_key);
        auto endpoint = account(c.user_key);
        EXPECT_EQ(endpoint.accepts, c.accepts);
        // Every request it makes with them is accepted, on a read-only
        // connection with a time limit and a row cap too.
        endpoint.read_only = true;
        endpoint.timeout_secs = 30;
        auto rows = clickhouse_query(endpoint, "SELECT number FROM system.numbers LIMIT 10", std::nullopt, 4);
        ASSERT_TRUE(rows) << rows.error();
        EXPECT_EQ(rows->rows, (std::vector<model::Row>{{"0"}, {"1"}, {"2"}, {"3"}}));
    }
    EXPECT_EQ(clickhouse_account_settings(m_full), AccountSettings{});

    auto wrong = m_full;
    wrong.password = "not-the-password";
    auto refused = clickhouse_account_settings(wrong);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(clickhouse_status_text(401) + "\nCode: 193")) << refused.error();
}

// A setting the account refuses, named all the same: the server's own words
// say which and why.
TEST_F(ClickHouseAccounts, ARefusedSettingIsNamedByTheServer) {
    auto endpoint = account("ZC_CLICKHOUSE_READONLY_USER");
    endpoint.accepts = AccountSettings{};
    auto refused = clickhouse_query(endpoint, "SELECT 1", std::nullopt, 0);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("ClickHouse returned HTTP 500.\nCode: 164")) << refused.error();
    EXPECT_NE(refused.error().find("in readonly mode"), std::string::npos) << refused.error();
    EXPECT_EQ(refused.error().find(m_account_password), std::string::npos) << refused.error();
}

// Without the server's cap the reply is read no further than the rows
// wanted, which also ends the statement: an endless one included.
TEST_F(ClickHouseAccounts, TheRowCapIsKeptByReadingNoFurther) {
    const auto endpoint = account("ZC_CLICKHOUSE_READONLY_USER");
    ASSERT_FALSE(endpoint.accepts.result_rows);
    const std::string query_id = "accounts-cap-" + std::to_string(::getpid());
    auto rows = bounded(
        [&] {
            return clickhouse_query(endpoint, "SELECT number, toString(number) AS s FROM system.numbers", query_id, 3);
        },
        endpoint.user);
    ASSERT_TRUE(rows);
    ASSERT_TRUE(*rows) << rows->error();
    EXPECT_EQ((*rows)->columns, (std::vector<std::string>{"number", "s"}));
    EXPECT_EQ((*rows)->column_types, (std::vector<std::string>{"UInt64", "String"}));
    EXPECT_EQ((*rows)->rows, (std::vector<model::Row>{{"0", "0"}, {"1", "1"}, {"2", "2"}}));
    EXPECT_TRUE(zc_test::eventually([&] { return !running(query_id); })) << "the statement went on";

    // A reply shorter than the cap is read whole, as is an empty one.
    auto short_reply = clickhouse_query(endpoint, "SELECT number FROM system.numbers LIMIT 2", std::nullopt, 3);
    ASSERT_TRUE(short_reply) << short_reply.error();
    EXPECT_EQ(short_reply->rows, (std::vector<model::Row>{{"0"}, {"1"}}));
    auto none = clickhouse_query(endpoint, "SELECT 1 AS x WHERE 0", std::nullopt, 3);
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(none->columns, std::vector<std::string>{"x"});
    EXPECT_TRUE(none->rows.empty());
}

// Without the server's time limit the request ends at the connection's
// statement timeout, and the statement with it, by a kill of its own.
TEST_F(ClickHouseAccounts, TheStatementTimeoutIsKeptByEndingTheRequest) {
    auto endpoint = account("ZC_CLICKHOUSE_READONLY_USER");
    ASSERT_FALSE(endpoint.accepts.execution_time);
    endpoint.timeout_secs = 1;
    const std::string query_id = "accounts-time-" + std::to_string(::getpid());
    auto stopped = bounded(
        [&] { return clickhouse_query(endpoint, "SELECT count() FROM system.numbers", query_id, 0); }, endpoint.user);
    ASSERT_TRUE(stopped);
    ASSERT_FALSE(*stopped);
    EXPECT_EQ(stopped->error(), clickhouse_status_text(408));
    EXPECT_TRUE(zc_test::eventually([&] { return !running(query_id); })) << "the statement went on";

    // A request without an id of its own is given one to be killed by.
    auto unnamed =
        bounded([&] { return clickhouse_post(endpoint, "SELECT count() FROM system.numbers", std::nullopt, false, 0); },
                endpoint.user);
    ASSERT_TRUE(unnamed);
    ASSERT_FALSE(*unnamed);
    EXPECT_EQ(unnamed->error(), clickhouse_status_text(408));
    auto left = [&] {
        auto rows = clickhouse_query(m_full,
                                     "SELECT query_id FROM system.processes WHERE user = " +
                                         sql_literal(Quoting::default_mode(model::Engine::ClickHouse), endpoint.user) +
                                         " AND query LIKE '%count() FROM system.numbers%'",
                                     std::nullopt, 0);
        return rows && rows->rows.empty();
    };
    EXPECT_TRUE(zc_test::eventually(left)) << "the statement went on";
}

// A server that keeps system.settings from the account (a newer one may)
// is asked whether the account can connect at all, and nothing is named for
// it; any other failure of the read is the connection's.
TEST(ClickHouseAccountProbe, AnAccountKeptFromTheSettingsIsAskedForTheVersion) {
    struct Case {
        int status;
        std::string refusal;
        std::size_t requests;
        std::expected<AccountSettings, std::string> learned;
    };
    const std::string denied = "Code: 497. DB::Exception: analyst: Not enough privileges. (ACCESS_DENIED)";
    const std::string wrong = "Code: 516. DB::Exception: analyst: Authentication failed. (AUTHENTICATION_FAILED)";
    const Case cases[] = {
        {403, denied, 2, AccountSettings::none()},
        {401, wrong, 1, std::unexpected(clickhouse_status_text(401) + "\n" + wrong)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        zc_test::LoopbackHttpServer server([&](const zc_test::ReceivedRequest& request) {
            if (request.body.find("system.settings") != std::string::npos)
                return zc_test::json_reply(c.status, c.refusal);
            return zc_test::json_reply(200, R"json({"meta": [["version()", "String"]], "data": [["26.7.2.1"]]})json");
        });
        ClickHouseEndpoint endpoint{server.base_url(), "analyst", "pw", "", 0, false};
        EXPECT_EQ(clickhouse_account_settings(endpoint), c.learned);
        EXPECT_EQ(server.requests().size(), c.requests);
    }
}

} // namespace
} // namespace zeradeza_client::db::clickhouse
