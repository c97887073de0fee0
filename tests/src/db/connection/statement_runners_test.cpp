// The statement runners and transactions on MariaDB, SQLite and ClickHouse.
#include "zc_test/broker_fixture.hpp"
#include "zc_test/broker_setup.hpp"

#include "db/connection/transaction.hpp"

#include <set>
#include <sstream>

namespace zeradeza_client::db {
namespace {

using RowsOutcome = std::expected<model::QueryRows, std::string>;

// Each test starts from ten rows, ids 1 to 10 with names 'a' to 'j', and the row counts expected
// below are worked out from that. The tests run once for each engine listed at the instantiation,
// so their SQL has to suit both MariaDB and SQLite.
class Runners : public EngineTableTest {
protected:
    void SetUp() override {
        open_table("broker-runners", "broker_runners_t");
        // A fatal failure or a skip inside open_table only returns from open_table, so SetUp has
        // to look for it here before it uses the connection and the table.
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

    // A cap of n lets up to n + 1 rows through, so a caller can tell a result that was cut from
    // one that fits exactly: 0 gives 1 row, 5 gives 6, and 20 gives all ten. At UINT64_MAX, adding
    // one would wrap to 0, yet all ten rows must still come.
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
    // The value is itself an optional row; an empty one would compare unequal, so this also proves
    // that a row was found.
    EXPECT_EQ(*after, (model::Row{"c"}));

    // Finding no row is a success that holds an empty optional, hence two checks: one on the
    // outcome, one on the row inside it.
    auto none = run(Broker::fetch_first_row(m_conn, "SELECT name FROM " + m_table + " WHERE id = 99"));
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none);
    auto empty = run(Broker::query(m_conn, "SELECT name FROM " + m_table + " WHERE id = 99"));
    ASSERT_TRUE(empty);
    // Column names come only along with rows: a query that matches nothing reports no columns,
    // even though the statement names one.
    EXPECT_TRUE(empty->columns.empty());
    EXPECT_TRUE(empty->rows.empty());

    auto bad = run(Broker::query(m_conn, "SELECT nope FROM " + m_table));
    EXPECT_FALSE(bad);
}

TEST_P(Runners, ExecuteCountsAndApplyAtomicallyRollsBack) {
    auto changed = run(Broker::execute(m_conn, "UPDATE " + m_table + " SET name = 'z' WHERE id <= 3"));
    ASSERT_TRUE(changed) << changed.error();
    // The names of rows 1 to 3 all differ from 'z', so the count is 3 whether an engine counts
    // matched or changed rows.
    EXPECT_EQ(*changed, 3u);

    // The second statement breaks the primary key: the first is undone and
    // the third never runs.
    auto failed = run(
        Broker::apply_atomically(m_conn, {"DELETE FROM " + m_table + " WHERE id = 10",
                                          "INSERT INTO " + m_table + " VALUES (1, 'dup')", "DELETE FROM " + m_table}));
    ASSERT_FALSE(failed);
    auto count = run(Broker::query_first_row(m_conn, "SELECT count(*) FROM " + m_table));
    ASSERT_TRUE(count);
    // Ten rows rule out both ways of going wrong: a first delete that stayed would leave 9, a
    // third statement that ran and was kept would leave 0.
    EXPECT_EQ(*count, (model::Row{"10"}));

    auto applied = run(Broker::apply_atomically(
        m_conn, {"DELETE FROM " + m_table + " WHERE id > 8", "UPDATE " + m_table + " SET name = 'y' WHERE id = 1"}));
    ASSERT_TRUE(applied) << applied.error();
    // The count is the sum over the statements: ids 9 and 10 deleted make 2, and the one row
    // updated makes 3.
    EXPECT_EQ(*applied, 3u);
    // An empty list of statements succeeds and counts 0.
    auto nothing = run(Broker::apply_atomically(m_conn, {}));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, 0u);
}

TEST_P(Runners, DroppedTransactionNeverReachesTheNextUser) {
    // The connection and the table name are taken by value, so they live in the coroutine's own
    // frame across each suspension.
    auto left_open = run([](OpenConn conn, std::string table) -> asio::awaitable<bool> {
        auto transaction = co_await Broker::begin(conn);
        if (!transaction) co_return false;
        auto done = co_await transaction->execute("DELETE FROM " + table);
        // The result is worked out before the locals are destroyed, so true means the delete ran
        // inside the transaction, not that it was kept.
        co_return done.has_value();
        // Dropped here without commit or rollback.
    }(m_conn, m_table));
    // Without this check, a begin or delete that failed would also leave ten rows and the count
    // below would prove nothing.
    ASSERT_TRUE(left_open);
    auto count = run(Broker::query_first_row(m_conn, "SELECT count(*) FROM " + m_table));
    ASSERT_TRUE(count) << count.error();
    EXPECT_EQ(*count, (model::Row{"10"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, Runners, ::testing::Values(model::Engine::MariaDb, model::Engine::Sqlite),
                         [](const auto& info) { return std::string(model::engine_name(info.param)); });

// The names of a sql_mode.
std::set<std::string> mode_names(const model::Cell& mode) {
    // A set, so that two modes compare equal whatever the order of their names. A NULL or empty
    // mode gives an empty set.
    std::set<std::string> names;
    std::istringstream in(mode.value_or(""));
    for (std::string name; std::getline(in, name, ',');)
        names.insert(name);
    return names;
}

// How a transaction takes a 0 key and how it ends, and the key the row gets.
struct ZeroKeyRound {
    const char* name;
    ZeroKeys zero_keys;
    bool commit;
    // Kept as text because cells are compared as text.
    const char* key;
};

// Just one round draws a key from the AUTO_INCREMENT counter, and so gets 1. Deleting rows between
// rounds does not reset the counter, so another such round after it would get 2.
const ZeroKeyRound ZERO_KEY_ROUNDS[] = {
    {"KeptThenCommitted", ZeroKeys::Kept, true, "0"},
    {"KeptThenRolledBack", ZeroKeys::Kept, false, "0"},
    {"AsTheSessionReads", ZeroKeys::AsTheSessionReads, true, "1"},
};

// The row's key, the session and its sql_mode inside a transaction that
// writes a 0 key into `table`, ended as the round says.
asio::awaitable<std::expected<model::Row, std::string>> write_zero_key(OpenConn conn, std::string table,
                                                                       ZeroKeyRound round) {
    auto beginning = Broker::begin(std::move(conn), {}, round.zero_keys);
    auto transaction = co_await std::move(beginning);
    if (!transaction) co_return std::unexpected(transaction.error());
    auto inserting = transaction->execute("INSERT INTO " + table + " (id) VALUES (0)");
    auto inserted = co_await std::move(inserting);
    if (!inserted) co_return std::unexpected(inserted.error());
    // Read before the transaction ends, while its sql_mode is still in force and the row is there
    // even if it is rolled back later.
    auto reading = transaction->query("SELECT id, CONNECTION_ID(), @@SESSION.sql_mode FROM " + table);
    auto read = co_await std::move(reading);
    // The table must have been empty before the insert; a row left by an earlier round fails here
    // as "not one row".
    if (!read || read->rows.size() != 1) co_return std::unexpected(read ? "not one row" : read.error());
    // Either way the transaction is moved from and must not be used afterwards. A failed commit
    // becomes the outcome, while a rollback yields nothing that is checked.
    if (round.commit) {
        auto committing = Transaction::commit(std::move(*transaction));
        auto committed = co_await std::move(committing);
        if (!committed) co_return std::unexpected(committed.error());
    } else {
        auto rolling_back = Transaction::rollback(std::move(*transaction));
        co_await std::move(rolling_back);
    }
    co_return read->rows.front();
}

// A transaction keeps a 0 written into an AUTO_INCREMENT column as the key 0
// by adding NO_AUTO_VALUE_ON_ZERO to its session's own sql_mode, and its
// session goes back to the pool with the mode it had, after a commit and a
// rollback alike; one asked to read the key as the session does leaves the
// mode alone.
class TransactionZeroKeys : public BrokerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TransactionZeroKeys, KeepsTheKeyAndGivesTheSessionItsModeBack) {
    ZC_REQUIRE_RECORD(record, mariadb("zero-keys", GetParam()));
    auto conn = run(zc_test::open_connection(*m_broker, record));
    // The process id keeps test processes running at the same time on one server out of each
    // other's database.
    const auto database = "zero_keys_" + std::to_string(::getpid());
    const auto table = database + ".t";
    auto errors = run(zc_test::execute_each(conn, {"DROP DATABASE IF EXISTS " + database, "CREATE DATABASE " + database,
                                                   "CREATE TABLE " + table + " (id INT AUTO_INCREMENT PRIMARY KEY)"}));
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::string session = "SELECT CONNECTION_ID(), @@SESSION.sql_mode";
    for (const auto& round : ZERO_KEY_ROUNDS) {
        SCOPED_TRACE(round.name);
        const auto before = run(Broker::query_first_row(conn, session));
        ASSERT_TRUE(before && *before) << (before ? "no row" : before.error());
        auto names = mode_names((*before)->at(1));
        // If the server already set this mode, a transaction that adds it would look the same as
        // one that leaves the mode alone.
        ASSERT_FALSE(names.contains("NO_AUTO_VALUE_ON_ZERO"));
        // From here on, names holds the mode expected inside the transaction: the session's own
        // names, plus this one if the round keeps zero keys.
        if (round.zero_keys == ZeroKeys::Kept) names.insert("NO_AUTO_VALUE_ON_ZERO");

        const auto inside = run(write_zero_key(conn, table, round));
        ASSERT_TRUE(inside) << inside.error();
        EXPECT_EQ(inside->at(0), round.key);
        // The same connection id shows that the transaction ran on the session read before it, so
        // the two modes can be compared.
        EXPECT_EQ(inside->at(1), (*before)->at(0));
        EXPECT_EQ(mode_names(inside->at(2)), names);
        // Compares id and mode together: the same session must be back with its sql_mode text
        // unchanged, order of names included.
        EXPECT_EQ(run(Broker::query_first_row(conn, session)), before);
        // Empties the table for the next round, which expects to find its own row alone. After a
        // rollback there is nothing to delete, and that still succeeds.
        EXPECT_TRUE(run(zc_test::execute_each(conn, {"DELETE FROM " + table})).empty());
    }
    run(zc_test::execute_each(conn, {"DROP DATABASE IF EXISTS " + database}));
}

// Each parameter is handed to the mariadb record helper to choose the server, so the whole set of
// rounds runs once per server.
INSTANTIATE_TEST_SUITE_P(Servers, TransactionZeroKeys,
                         ::testing::Values("ZC_MARIADB_PORT", "ZC_MARIADB_NO_BACKSLASH_PORT"), [](const auto& info) {
                             return std::string(info.param) == "ZC_MARIADB_PORT" ? "MariaDb" : "NoBackslashEscapes";
                         });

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
    // The cap works as on the other engines: 5 allowed out of 100 gives 6 rows.
    EXPECT_EQ(capped->rows.size(), 6u);
    auto first = run(Broker::query_first_row(conn, "SELECT 42"));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (model::Row{"42"}));
    auto executed = run(Broker::execute(conn, "SELECT 1"));
    ASSERT_TRUE(executed) << executed.error();
    // A statement that changes nothing succeeds with a count of 0.
    EXPECT_EQ(*executed, 0u);
    // Even a single harmless SELECT is refused, with a fixed text, since ClickHouse is given no
    // transaction to run it in.
    auto refused = run(Broker::apply_atomically(conn, {"SELECT 1"}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CLICKHOUSE_NO_TRANSACTIONS);
}

TEST_F(BrokerTest, SqliteKillAnswersFalse) {
    auto conn = run(zc_test::open_connection(
        *m_broker, zc_test::sqlite_record("broker-sqlite-kill", "broker-sqlite-kill", "k.db")));
    // SQLite runs inside the process and has no server sessions, so there is nothing a session id
    // could name.
    EXPECT_FALSE(run(Broker::kill_running(conn, 1)));
}

} // namespace
} // namespace zeradeza_client::db
