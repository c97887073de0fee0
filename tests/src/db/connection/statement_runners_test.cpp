// The statement runners and transactions on MariaDB, SQLite and ClickHouse.
#include "zc_test/broker_fixture.hpp"
#include "zc_test/broker_setup.hpp"

#include "db/connection/transaction.hpp"

namespace zeradeza_client::db {
namespace {

using RowsOutcome = std::expected<model::QueryRows, std::string>;

class Runners : public EngineTableTest {
protected:
    void SetUp() override {
        open_table("broker-runners", "broker_runners_t");
        if (HasFatalFailure() || IsSkipped()) return;
        auto errors = run(zc_test::execute_each(
            m_conn, {"INSERT INTO " + m_table +
                     " VALUES (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),(6,'f'),(7,'g'),(8,'h'),(9,'i'),(10,'j')"}));
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
};

TEST_P(Runners, QueryFetchAndCaps) {
    auto all = run(Broker::query(m_conn, "SELECT id, name FROM " + m_table + " ORDER BY id"));
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->columns, (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(all->rows.size(), 10u);
    EXPECT_EQ(all->rows.at(9), (model::Row{"10", "j"}));

    struct Case {
        std::uint64_t max_rows;
        std::size_t rows;
    };
    for (auto c : {Case{0, 1}, Case{5, 6}, Case{20, 10}, Case{UINT64_MAX, 10}}) {
        SCOPED_TRACE(c.max_rows);
        auto capped = run(Broker::query_capped(m_conn, "SELECT id FROM " + m_table + " ORDER BY id", c.max_rows));
        ASSERT_TRUE(capped) << capped.error();
        EXPECT_EQ(capped->rows.size(), c.rows);
    }
    // The session that stopped early serves the next statement cleanly.
    auto after = run(Broker::query_first_row(m_conn, "SELECT name FROM " + m_table + " WHERE id = 3"));
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(*after, (model::Row{"c"}));

    auto none = run(Broker::fetch_first_row(m_conn, "SELECT name FROM " + m_table + " WHERE id = 99"));
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);
    auto empty = run(Broker::query(m_conn, "SELECT name FROM " + m_table + " WHERE id = 99"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->columns.empty());
    EXPECT_TRUE(empty->rows.empty());

    auto bad = run(Broker::query(m_conn, "SELECT nope FROM " + m_table));
    EXPECT_FALSE(bad);
}

TEST_P(Runners, ExecuteCountsAndApplyAtomicallyRollsBack) {
    auto changed = run(Broker::execute(m_conn, "UPDATE " + m_table + " SET name = 'z' WHERE id <= 3"));
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(*changed, 3u);

    // The second statement breaks the primary key: the first is undone and
    // the third never runs.
    auto failed = run(
        Broker::apply_atomically(m_conn, {"DELETE FROM " + m_table + " WHERE id = 10",
                                          "INSERT INTO " + m_table + " VALUES (1, 'dup')", "DELETE FROM " + m_table}));
    ASSERT_FALSE(failed);
    auto count = run(Broker::query_first_row(m_conn, "SELECT count(*) FROM " + m_table));
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, (model::Row{"10"}));

    auto applied = run(Broker::apply_atomically(
        m_conn, {"DELETE FROM " + m_table + " WHERE id > 8", "UPDATE " + m_table + " SET name = 'y' WHERE id = 1"}));
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(*applied, 3u);
    auto nothing = run(Broker::apply_atomically(m_conn, {}));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, 0u);
}

TEST_P(Runners, DroppedTransactionNeverReachesTheNextUser) {
    auto left_open = run([](OpenConn conn, std::string table) -> asio::awaitable<bool> {
        auto transaction = co_await Broker::begin(conn);
        if (!transaction) co_return false;
        auto done = co_await transaction->execute("DELETE FROM " + table);
        co_return done.has_value();
        // Dropped here without commit or rollback.
    }(m_conn, m_table));
    ASSERT_TRUE(left_open);
    auto count = run(Broker::query_first_row(m_conn, "SELECT count(*) FROM " + m_table));
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, (model::Row{"10"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, Runners, ::testing::Values(model::Engine::MariaDb, model::Engine::Sqlite),
                         [](const auto& info) { return std::string(model::engine_name(info.param)); });

TEST_F(BrokerTest, MySqlSpecifics) {
    ZC_REQUIRE_RECORD(record, mariadb("broker-mysql-specifics"));
    auto conn = run(zc_test::open_connection(*m_broker, record));
    // No parameter is ever bound, so a marker is an error.
    EXPECT_FALSE(run(Broker::query(conn, "SELECT ?")));
    // Binary cells: a byte count for query, the text for fetch when it is UTF-8.
    auto queried = run(Broker::query(conn, "SELECT CAST('abc' AS BINARY)"));
    auto fetched = run(Broker::fetch(conn, "SELECT CAST('abc' AS BINARY)"));
    ASSERT_TRUE(queried && fetched);
    EXPECT_EQ(queried->rows.at(0).at(0), "[3 bytes]");
    EXPECT_EQ(fetched->rows.at(0).at(0), "abc");
    // A kill of a session id that does not exist is refused.
    EXPECT_FALSE(run(Broker::kill_running(conn, 999999999)));
}

TEST_F(BrokerTest, ClickHouseRunners) {
    ZC_REQUIRE_RECORD(record, clickhouse("broker-ch-runners"));
    auto conn = run(zc_test::open_connection(*m_broker, record));
    auto capped = run(Broker::query_capped(conn, "SELECT number FROM system.numbers LIMIT 100", 5));
    ASSERT_TRUE(capped) << capped.error();
    EXPECT_EQ(capped->rows.size(), 6u);
    auto first = run(Broker::query_first_row(conn, "SELECT 42"));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (model::Row{"42"}));
    auto executed = run(Broker::execute(conn, "SELECT 1"));
    ASSERT_TRUE(executed) << executed.error();
    EXPECT_EQ(*executed, 0u);
    auto refused = run(Broker::apply_atomically(conn, {"SELECT 1"}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CLICKHOUSE_NO_TRANSACTIONS);
}

TEST_F(BrokerTest, SqliteKillAnswersFalse) {
    auto conn = run(zc_test::open_connection(
        *m_broker, zc_test::sqlite_record("broker-sqlite-kill", "broker-sqlite-kill", "k.db")));
    EXPECT_FALSE(run(Broker::kill_running(conn, 1)));
}

} // namespace
} // namespace zeradeza_client::db
