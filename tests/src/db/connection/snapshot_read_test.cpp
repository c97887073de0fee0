// SnapshotRead on MariaDB, SQLite and ClickHouse: statement after statement
// sees the data as it was at the first read while another session writes;
// a statement's rows come in pages of the size asked for; a session goes
// back to its pool only clean, so a read left midway (closed early, or
// dropped without a close) never hands a half-read result to the next
// user; and a ClickHouse read that stops early, or that the server breaks
// off, ends.
#include "zc_test/broker_fixture.hpp"
#include "zc_test/broker_setup.hpp"

#include "db/connection/snapshot_read.hpp"

#include <unistd.h>

namespace zeradeza_client::db {
namespace {

// The row counts of each page of `sql` read in pages of `page`, until one
// comes short; a failure as its text.
asio::awaitable<std::expected<std::vector<std::size_t>, std::string>> page_sizes(SnapshotRead& read, std::string sql,
                                                                                 std::uint64_t page) {
    auto sending = read.read(std::move(sql));
    co_await std::move(sending);
    std::vector<std::size_t> sizes;
    for (;;) {
        auto reading = read.next_page(page);
        auto rows = co_await std::move(reading);
        if (!rows) co_return std::unexpected(std::move(rows.error()));
        sizes.push_back(rows->rows.size());
        if (rows->rows.size() < page) co_return sizes;
    }
}

// The one cell of the first row of `sql` read in the snapshot.
asio::awaitable<std::string> cell(SnapshotRead& read, std::string sql) {
    auto sending = read.read(std::move(sql));
    co_await std::move(sending);
    auto reading = read.next_page(1);
    auto rows = co_await std::move(reading);
    if (!rows || rows->rows.empty() || rows->rows[0].empty()) co_return rows ? "no rows" : rows.error();
    co_return rows->rows[0][0].value_or("NULL");
}

class Snapshot : public EngineTableTest {
protected:
    void SetUp() override {
        open_table("snapshot-read", "t", zc_test::Journal::Wal);
        if (HasFatalFailure() || IsSkipped()) return;
        const std::string rows =
            GetParam() == model::Engine::Sqlite
                ? "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 1200) INSERT INTO t "
                  "SELECT n, 'row' FROM s"
                : "INSERT INTO " + m_table + " SELECT seq, 'row' FROM " + m_database + ".seq_1_to_1200";
        auto errors = run(zc_test::execute_each(m_conn, {rows}));
        ASSERT_TRUE(errors.empty()) << errors.front();
    }

    std::string count() {
        auto rows = run(Broker::query_first_row(m_conn, "SELECT COUNT(*) FROM " + m_table));
        return rows && *rows ? (*rows)->at(0).value_or("NULL") : "failed";
    }
};

using Sizes = std::expected<std::vector<std::size_t>, std::string>;

// What one snapshot saw while another session wrote.
struct Seen {
    std::string count_before;
    std::string count_after_write;
    Sizes whole;
    Sizes ending_on_a_page;
    Sizes refused;
};

asio::awaitable<std::expected<Seen, std::string>> read_while_writing(OpenConn conn, std::string table) {
    auto opening = SnapshotRead::open(conn);
    auto opened = co_await std::move(opening);
    if (!opened) co_return std::unexpected(opened.error());
    auto& read = *opened;
    Seen seen;
    const auto counting = "SELECT COUNT(*) FROM " + table;
    auto first = cell(read, counting);
    seen.count_before = co_await std::move(first);
    auto writing = Broker::execute(conn, "INSERT INTO " + table + " VALUES (5000, 'new'), (5001, 'new')");
    auto written = co_await std::move(writing);
    if (!written) co_return std::unexpected(written.error());
    auto second = cell(read, counting);
    seen.count_after_write = co_await std::move(second);
    auto whole = page_sizes(read, "SELECT * FROM " + table, 500);
    seen.whole = co_await std::move(whole);
    auto ending = page_sizes(read, "SELECT * FROM " + table + " WHERE id <= 1000", 500);
    seen.ending_on_a_page = co_await std::move(ending);
    auto refused = page_sizes(read, "SELECT nope FROM " + table, 500);
    seen.refused = co_await std::move(refused);
    auto closing = SnapshotRead::close(std::move(read));
    co_await std::move(closing);
    co_return seen;
}

TEST_P(Snapshot, StatementsSeeTheDataOfTheFirstReadInPages) {
    auto seen = run(read_while_writing(m_conn, m_table));
    ASSERT_TRUE(seen) << seen.error();
    // Another session's rows, committed after the first read, stay out of it.
    EXPECT_EQ(seen->count_before, "1200");
    EXPECT_EQ(seen->count_after_write, "1200");
    EXPECT_EQ(count(), "1202");
    ASSERT_TRUE(seen->whole) << seen->whole.error();
    EXPECT_EQ(*seen->whole, (std::vector<std::size_t>{500, 500, 200}));
    // A page that ends a statement exactly is followed by an empty one.
    ASSERT_TRUE(seen->ending_on_a_page) << seen->ending_on_a_page.error();
    EXPECT_EQ(*seen->ending_on_a_page, (std::vector<std::size_t>{500, 500, 0}));
    // A statement the server refuses fails its page.
    EXPECT_FALSE(seen->refused);
}

INSTANTIATE_TEST_SUITE_P(Engines, Snapshot, ::testing::Values(model::Engine::MariaDb, model::Engine::Sqlite),
                         [](const auto& info) { return std::string(model::engine_name(info.param)); });

// How a read on a MariaDB session ends.
enum class Ending { ReadToTheEndAndClosed, ClosedMidway, DroppedMidway };

struct EndingCase {
    const char* name;
    Ending ending;
};

class SnapshotEnding : public BrokerTest, public ::testing::WithParamInterface<EndingCase> {};

// The session's id and whether it holds a transaction, read on a session
// of the pool after the read ended.
asio::awaitable<std::expected<std::optional<model::Row>, std::string>> next_user(OpenConn conn) {
    return Broker::query_first_row(std::move(conn), "SELECT CONNECTION_ID(), @@in_transaction");
}

asio::awaitable<std::expected<std::string, std::string>> read_and_end(OpenConn conn, std::string database,
                                                                      Ending ending) {
    auto opening = SnapshotRead::open(conn);
    auto opened = co_await std::move(opening);
    if (!opened) co_return std::unexpected(opened.error());
    auto asking = cell(*opened, "SELECT CONNECTION_ID()");
    const auto id = co_await std::move(asking);
    // Far more rows than the socket holds, so the server is still sending.
    auto sending = opened->read("SELECT seq, REPEAT('x', 200) FROM " + database + ".seq_1_to_50000");
    co_await std::move(sending);
    for (int page = 0; page < (ending == Ending::ReadToTheEndAndClosed ? 1000 : 2); ++page) {
        auto reading = opened->next_page(500);
        auto rows = co_await std::move(reading);
        if (!rows) co_return std::unexpected(rows.error());
        if (rows->rows.size() < 500) break;
    }
    if (ending != Ending::DroppedMidway) {
        auto closing = SnapshotRead::close(std::move(*opened));
        co_await std::move(closing);
    }
    co_return id;
}

TEST_P(SnapshotEnding, OnlyACleanSessionGoesBackToThePool) {
    ZC_REQUIRE_RECORD(record, mariadb("snapshot-ending"));
    auto conn = run(zc_test::open_connection(*m_broker, record));
    // The sequence engine's tables live in any database.
    const auto database = "snapshot_ending_" + std::to_string(::getpid());
    auto errors = run(zc_test::execute_each(conn, {"CREATE DATABASE IF NOT EXISTS " + database}));
    ASSERT_TRUE(errors.empty()) << errors.front();
    const auto ending = GetParam().ending;
    auto id = run(read_and_end(conn, database, ending));
    run(zc_test::execute_each(conn, {"DROP DATABASE IF EXISTS " + database}));
    ASSERT_TRUE(id) << id.error();
    // Every session the pool hands out next serves at once, outside any
    // transaction; the read's own only when it ended clean.
    for (int i = 0; i < 3; ++i) {
        auto row = run(next_user(conn));
        ASSERT_TRUE(row && *row) << (row ? "no row" : row.error());
        EXPECT_EQ((**row)[1], "0");
        if (ending == Ending::ReadToTheEndAndClosed) {
            EXPECT_EQ((**row)[0], *id);
        } else {
            EXPECT_NE((**row)[0], *id);
        }
    }
}

const EndingCase ENDINGS[] = {
    {"ReadToTheEndAndClosed", Ending::ReadToTheEndAndClosed},
    {"ClosedMidway", Ending::ClosedMidway},
    {"DroppedMidway", Ending::DroppedMidway},
};

INSTANTIATE_TEST_SUITE_P(Endings, SnapshotEnding, ::testing::ValuesIn(ENDINGS),
                         [](const auto& info) { return std::string(info.param.name); });

// What one ClickHouse read saw: a whole stream, one the server broke off,
// the first row of one left after its first page, and a read after it.
struct Streamed {
    Sizes whole;
    Sizes broken;
    std::string first_of_endless;
    std::string after;
};

asio::awaitable<std::expected<Streamed, std::string>> stream_clickhouse(OpenConn conn) {
    auto opening = SnapshotRead::open(conn);
    auto opened = co_await std::move(opening);
    if (!opened) co_return std::unexpected(opened.error());
    auto& read = *opened;
    Streamed streamed;
    auto whole = page_sizes(read, "SELECT number, toString(number) FROM system.numbers LIMIT 1700", 500);
    streamed.whole = co_await std::move(whole);
    // Small blocks of wide rows, so that rows are sent before the error.
    auto broken = page_sizes(read,
                             "SELECT number, replicate('x', range(50)), throwIf(number = 10000) FROM system.numbers "
                             "LIMIT 20000 SETTINGS max_block_size = 500",
                             500);
    streamed.broken = co_await std::move(broken);
    auto endless = cell(read, "SELECT number FROM system.numbers LIMIT 100000000");
    streamed.first_of_endless = co_await std::move(endless);
    auto after = cell(read, "SELECT 42");
    streamed.after = co_await std::move(after);
    auto closing = SnapshotRead::close(std::move(read));
    co_await std::move(closing);
    co_return streamed;
}

TEST_F(BrokerTest, ClickHouseSnapshotStreamsStopsAndFails) {
    ZC_REQUIRE_RECORD(record, clickhouse("snapshot-clickhouse"));
    auto conn = run(zc_test::open_connection(*m_broker, record));
    auto streamed = run(stream_clickhouse(conn));
    ASSERT_TRUE(streamed) << streamed.error();
    ASSERT_TRUE(streamed->whole) << streamed->whole.error();
    EXPECT_EQ(*streamed->whole, (std::vector<std::size_t>{500, 500, 500, 200}));
    // An error the server meets after its first rows breaks the read off.
    ASSERT_FALSE(streamed->broken);
    EXPECT_NE(streamed->broken.error().find("DB::Exception"), std::string::npos) << streamed->broken.error();
    // A read left after its first page stops; the next one starts afresh.
    EXPECT_EQ(streamed->first_of_endless, "0");
    EXPECT_EQ(streamed->after, "42");
}

} // namespace
} // namespace zeradeza_client::db
