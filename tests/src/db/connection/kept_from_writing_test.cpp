// A held session that keep_from_writing made read-only stays so for the whole
// hold, on both MySQL-protocol servers: a stored function that a read calls
// can make the session READ WRITE again, and the statement after it must still
// be refused; and the session goes back to its pool as it was.
#include "zc_test/broker_fixture.hpp"
#include "zc_test/session_leftover.hpp"

#include "../../commands/mariadb_client.hpp"

#include "db/connection/held_connection.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace zeradeza_client::db {
namespace {

struct Server {
    const char* name;
    const char* port_key;
};

const Server SERVERS[] = {{"MariaDb", "ZC_MARIADB_PORT"}, {"ZeradEza", "ZC_ZERADEZA_PORT"}};

// How the connection keeps its sessions: made read-only for one hold, or
// read-only from their set-up.
enum class Guard { ForTheHold, ReadOnlyConnection };

class KeptFromWriting : public BrokerTest, public testing::WithParamInterface<std::tuple<Server, Guard>> {
protected:
    KeptFromWriting() { m_broker = std::make_unique<Broker>(zc_test::one_session_pool()); }

    void SetUp() override {
        const auto& [server, guard] = GetParam();
        m_port_key = server.port_key;
        auto record = mariadb("kept-from-writing", m_port_key);
        if (!record) {
            if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
            GTEST_SKIP();
        }
        m_database = fmt::format("kept_{}", ::getpid());
        commands::mariadb_client(m_port_key, "DROP DATABASE IF EXISTS " + m_database + "; CREATE DATABASE " +
                                                 m_database + "; CREATE TABLE " + m_database + ".t (a INT)");
        // The functions' bodies hold semicolons, which the mariadb client
        // would cut at: each goes whole through a connection of the test's.
        auto setup = *record;
        setup.id += "-setup";
        auto made = run(zc_test::execute_each(
            run(zc_test::open_connection(*m_broker, setup)),
            {"CREATE FUNCTION " + m_database +
                 ".add_row() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO t VALUES (1); RETURN 1; END",
             "CREATE FUNCTION " + m_database +
                 ".lift() RETURNS INT BEGIN SET SESSION TRANSACTION READ WRITE; RETURN 1; END",
             "CREATE FUNCTION " + m_database +
                 ".lift_by_name() RETURNS INT BEGIN SET @@session.tx_read_only = 0; RETURN 1; END",
             // No tracker reports what a function gives the next
             // transaction; the user variable's change is all a reply shows.
             "CREATE FUNCTION " + m_database +
                 ".lift_next() RETURNS INT BEGIN SET @z = 1; SET TRANSACTION READ WRITE; RETURN 1; END"}));
        ASSERT_TRUE(made.empty()) << made.front();
        record->database = m_database;
        record->read_only = guard == Guard::ReadOnlyConnection;
        m_conn = run(zc_test::open_connection(*m_broker, *record));
    }

    void TearDown() override {
        if (!m_database.empty()) commands::mariadb_client(m_port_key, "DROP DATABASE IF EXISTS " + m_database);
    }

    std::vector<std::string> rows_of_t() {
        return commands::mariadb_lines(m_port_key, "SELECT COUNT(*) FROM " + m_database + ".t");
    }

    std::string m_port_key;
    std::string m_database;
    OpenConn m_conn;
};

// What each statement gave on one held session: "ok", "refused" (the engine
// refused it as a write) or the failure's text.
using Outcomes = std::vector<std::string>;

std::string outcome_of(const std::expected<std::vector<StatementResult>, RunError>& ran) {
    if (ran) return "ok";
    return ran.error().refused_by_engine ? "refused" : ran.error().detail;
}

// Holds one session, kept from writing when `keep`, and runs each statement
// on it in turn; then gives it back.
asio::awaitable<Outcomes> run_held(OpenConn conn, std::string database, bool keep,
                                   std::vector<std::string> statements) {
    Outcomes outcomes;
    auto held = co_await Broker::hold(conn);
    if (!held) co_return Outcomes{"hold: " + held.error()};
    auto used = co_await held->use_database(database);
    if (used && keep) used = co_await held->keep_from_writing();
    if (!used) co_return Outcomes{"set-up: " + used.error()};
    for (auto& statement : statements) {
        auto ran = co_await held->run(std::move(statement), 100, nullptr, ClickHouseReply::Rows);
        outcomes.push_back(outcome_of(ran));
    }
    co_await HeldConnection::release(std::move(*held));
    co_return outcomes;
}

// The SET statements the session has run, as its server counts them.
asio::awaitable<std::string> sets_so_far(HeldConnection& held) {
    auto rows = co_await held.query_cancellable("SHOW SESSION STATUS LIKE 'Com_set_option'", 1, nullptr);
    if (!rows || rows->rows.empty() || rows->rows.front().size() < 2 || !rows->rows.front()[1]) co_return "?";
    co_return *rows->rows.front()[1];
}

// The count of SET statements before a held session is kept from writing
// and after `statements` ran on it: keeping it costs one, and a statement
// that changes nothing of the session's state costs none more.
asio::awaitable<std::pair<std::string, std::string>> sets_around(OpenConn conn, std::string database,
                                                                 std::vector<std::string> statements) {
    auto held = co_await Broker::hold(conn);
    if (!held) co_return std::pair<std::string, std::string>{"hold: " + held.error(), ""};
    (void)co_await held->use_database(database);
    const auto before = co_await sets_so_far(*held);
    (void)co_await held->keep_from_writing();
    for (auto& statement : statements)
        (void)co_await held->run(std::move(statement), 100, nullptr, ClickHouseReply::Rows);
    const auto after = co_await sets_so_far(*held);
    co_await HeldConnection::release(std::move(*held));
    co_return std::pair<std::string, std::string>{before, after};
}

TEST_P(KeptFromWriting, AFunctionThatLiftsTheModeLeavesTheNextStatementRefused) {
    const Outcomes outcomes =
        run(run_held(m_conn, m_database, true,
                     {"SELECT lift()", "SELECT add_row()", "SELECT lift_by_name()", "SELECT add_row()",
                      "SELECT 1, lift()", "SELECT add_row()", "SET @x = lift()", "SELECT add_row()",
                      "USE " + m_database, "SELECT add_row()", "SET NAMES utf8mb4", "SELECT add_row()",
                      // Rows left unread after the cap end the result all the same.
                      "SELECT lift() FROM seq_1_to_500", "SELECT add_row()", "SELECT lift_next()", "SELECT add_row()",
                      "SET @y = lift_next()", "SELECT add_row()", "SET @w = 5", "SELECT add_row()"}));
    EXPECT_EQ(outcomes,
              (Outcomes{"ok", "refused", "ok", "refused", "ok", "refused", "ok", "refused", "ok", "refused",
                        "ok", "refused", "ok", "refused", "ok", "refused", "ok", "refused", "ok", "refused"}));
    EXPECT_EQ(rows_of_t(), std::vector<std::string>{"0"});

    // Given back, the one session of the pool writes for its next holder
    // unless the connection is read-only.
    const bool read_only = std::get<1>(GetParam()) == Guard::ReadOnlyConnection;
    EXPECT_EQ(run(run_held(m_conn, m_database, false, {"SELECT add_row()"})), Outcomes{read_only ? "refused" : "ok"});
    EXPECT_EQ(rows_of_t(), std::vector<std::string>{read_only ? "0" : "1"});
}

TEST_P(KeptFromWriting, ReadsThatChangeNothingSendNothingMore) {
    const auto [before, after] =
        run(sets_around(m_conn, m_database, {"SELECT 1", "SELECT * FROM t", "SELECT a FROM t FOR UPDATE", "SELECT 2"}));
    ASSERT_NE(before, "?");
    ASSERT_NE(after, "?");
    // A read-only connection's session was made so when it was set up.
    const bool read_only = std::get<1>(GetParam()) == Guard::ReadOnlyConnection;
    EXPECT_EQ(std::stoull(after) - std::stoull(before), read_only ? 0u : 1u);
}

// A SET of user variables that calls no function cannot lift the mode, and
// its reply names no setting that could: the session is not made READ ONLY
// again after it.
TEST_P(KeptFromWriting, UserVariablesSendNothingMore) {
    const auto [before, after] = run(
        sets_around(m_conn, m_database, {"SET @x = 1", "SELECT @x", "SET @y = 'a(b', @z = @x + 1", "SELECT @y, @z"}));
    ASSERT_NE(before, "?");
    ASSERT_NE(after, "?");
    const bool read_only = std::get<1>(GetParam()) == Guard::ReadOnlyConnection;
    // The two SETs count themselves.
    EXPECT_EQ(std::stoull(after) - std::stoull(before), read_only ? 2u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Servers, KeptFromWriting,
                         testing::Combine(testing::ValuesIn(SERVERS),
                                          testing::Values(Guard::ForTheHold, Guard::ReadOnlyConnection)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Guard::ForTheHold ? "ForTheHold"
                                                                                  : "ReadOnlyConnection");
                         });

} // namespace
} // namespace zeradeza_client::db
