// transfer_data of tables of every kind of key, on the real servers, each
// over many pages: composite keys of two and three parts with text parts
// under case- and accent-blind collations and a part kept in descending
// order, a unique key standing in for a missing primary key, keys a seek
// cannot follow (an ENUM part, a SQLite key going both ways), and tables
// with no key at all whose rows repeat, hold NULLs, or differ only in bytes
// the collation ignores or past the length the server sorts by. Each target
// must hold exactly the source's rows, compared as multisets of their bytes
// (and, between SQLite files, of their storage classes). Then a copy while
// another session inserts and deletes in the source: every row that stayed
// unchanged arrives exactly once.
#include "data_tool_fixture.hpp"
#include "held_first_write.hpp"

#include "db/catalog/column_reader.hpp"
#include "zc_test/bare_mysql.hpp"
#include "zc_test/co_eventually.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace zeradeza_client::commands {
namespace {

using tools::transfer::TableResult;
using tools::transfer::TransferReport;

enum class EngineKind { MariaDb, ZeradEza, Sqlite, ClickHouse };

struct RowsCase {
    const char* name;
    EngineKind source;
    EngineKind target;
    // Set-up of the source table `t`: "{t}" stands for its name as the
    // source qualifies it, "{seq}" for a row source of n from 1 to 4000.
    std::vector<std::string> setup;
    // The target's own table `t` ("{t}" as above), when the copy is not to
    // create it.
    std::string target_table = {};
};

void PrintTo(const RowsCase& c, std::ostream* out) {
    *out << c.name;
}

// A side of the copy: its connection, its database, and the name of `t` in it.
struct CopySide {
    std::string id;
    EngineKind kind = EngineKind::MariaDb;
    std::string database;

    std::string table(const std::string& name) const {
        if (kind == EngineKind::Sqlite) return db::quote_ident(name);
        return db::quote_ident(database) + "." + db::quote_ident(name);
    }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Rows sorted, so two reads compare as multisets.
std::vector<model::Row> sorted_rows(std::vector<model::Row> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// "" when the two multisets are equal; otherwise how many rows each lacks,
// and the first few of them.
std::string multiset_difference(const std::vector<model::Row>& source, const std::vector<model::Row>& target) {
    std::vector<model::Row> missing;
    std::vector<model::Row> extra;
    std::set_difference(source.begin(), source.end(), target.begin(), target.end(), std::back_inserter(missing));
    std::set_difference(target.begin(), target.end(), source.begin(), source.end(), std::back_inserter(extra));
    if (missing.empty() && extra.empty()) return {};
    auto show = [](const std::vector<model::Row>& rows) {
        std::string text;
        for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 3); ++i) {
            text += " (";
            for (const auto& cell : rows[i])
                text += cell.value_or("NULL").substr(0, 40) + ",";
            text += ")";
        }
        return text;
    };
    return std::to_string(missing.size()) + " missing:" + show(missing) + "; " + std::to_string(extra.size()) +
           " extra:" + show(extra);
}

model::EngineFamily family(EngineKind kind) {
    switch (kind) {
    case EngineKind::Sqlite:
        return model::EngineFamily::Sqlite;
    case EngineKind::ClickHouse:
        return model::EngineFamily::ClickHouse;
    case EngineKind::MariaDb:
    case EngineKind::ZeradEza:
        break;
    }
    return model::EngineFamily::MySqlWire;
}

class WholeRowsTest : public DataToolTest {
protected:
    CopySide open_side(EngineKind kind, const std::string& id) {
        CopySide side{.id = id, .kind = kind, .database = {}};
        switch (kind) {
        case EngineKind::Sqlite:
            if (open_sqlite(id)) side.database = "main";
            break;
        case EngineKind::ClickHouse:
            side.database = open_clickhouse(id);
            break;
        case EngineKind::MariaDb:
        case EngineKind::ZeradEza:
            side.database =
                open_unicode_mariadb(id, kind == EngineKind::MariaDb ? "ZC_MARIADB_PORT" : "ZC_ZERADEZA_PORT");
            break;
        }
        return side;
    }

    // The rows of `table` in a form that tells apart what the collation
    // does not: each cell's bytes, on SQLite with its storage class; plain
    // text where the other side is another engine, whose bytes differ.
    std::vector<model::Row> rows_of(const CopySide& side, const std::string& table, bool as_bytes) {
        auto reading = db::catalog::fetch_columns(conn(side.id), side.database, table);
        auto columns = run(std::move(reading));
        EXPECT_TRUE(columns) << columns.error();
        std::string list;
        for (const auto& column : columns.value_or(std::vector<db::catalog::ColumnInfo>{})) {
            const auto name = db::quote_ident(column.name);
            if (!list.empty()) list += ", ";
            if (!as_bytes)
                list += name;
            else if (side.kind == EngineKind::Sqlite)
                list += "typeof(" + name + ") || ':' || hex(" + name + ")";
            else
                list += "HEX(" + name + ")";
        }
        return sorted_rows(fetch(side.id, "SELECT " + list + " FROM " + side.table(table)).rows);
    }

    // Copies `t` from `source` into `target`, creating the table there
    // when `create`, and compares them.
    void expect_whole_copy(const CopySide& source, const CopySide& target, bool create) {
        auto report = call_as<TransferReport>(
            "transfer_data", transfer_args(source.id, source.database, target.id, target.database, {"t"}, create));
        const bool as_bytes = family(source.kind) == family(target.kind);
        const auto expected = rows_of(source, "t", as_bytes);
        ASSERT_EQ(report.tables.size(), 1u);
        EXPECT_EQ(report.tables.front(),
                  (TableResult{.table = "t", .rows = expected.size(), .created = create, .error = {}}));
        EXPECT_GE(expected.size(), 4000u);
        EXPECT_EQ(multiset_difference(expected, rows_of(target, "t", as_bytes)), "");
    }
};

class TransferWholeRows : public WholeRowsTest, public testing::WithParamInterface<RowsCase> {};

TEST_P(TransferWholeRows, EveryRowArrivesOnce) {
    const auto& c = GetParam();
    auto source = open_side(c.source, "src");
    ZC_REQUIRE_DB(source_db, source.database);
    auto target = open_side(c.target, "dst");
    ZC_REQUIRE_DB(target_db, target.database);
    std::string seq;
    switch (c.source) {
    case EngineKind::Sqlite:
        seq = "(WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 4000) SELECT n FROM s)";
        break;
    case EngineKind::ClickHouse:
        seq = "(SELECT number + 1 AS n FROM system.numbers LIMIT 4000)";
        break;
    case EngineKind::MariaDb:
    case EngineKind::ZeradEza:
        seq = "(SELECT seq AS n FROM " + source.table("seq_1_to_4000") + ") s";
        break;
    }
    std::vector<std::string> setup;
    for (const auto& sql : c.setup)
        setup.push_back(replaced(replaced(sql, "{t}", source.table("t")), "{seq}", seq));
    execute(source.id, setup);
    if (!c.target_table.empty()) execute(target.id, {replaced(c.target_table, "{t}", target.table("t"))});
    expect_whole_copy(source, target, c.target_table.empty());
}

// Texts that one case- and accent-blind collation finds equal: case,
// trailing spaces and accents apart.
constexpr const char* ALIKE = "ELT(1 + n % 6, 'abc', 'ABC', 'abc ', 'Abç', 'ábc', 'ABC  ')";

const RowsCase CASES[] = {
    {"TwoPartKeyUnderCaseBlindCollation",
     EngineKind::MariaDb,
     EngineKind::ZeradEza,
     {"CREATE TABLE {t} (name VARCHAR(20) COLLATE utf8mb4_unicode_ci NOT NULL, n INT NOT NULL, note VARCHAR(20), "
      "PRIMARY KEY (name, n))",
      std::string("INSERT INTO {t} SELECT CONCAT(CHAR(65 + n % 3), ") + ALIKE +
          "), n, IF(n % 5 = 0, NULL, n) FROM {seq}"}},
    {"ThreePartKeyWithDescendingPart",
     EngineKind::MariaDb,
     EngineKind::ZeradEza,
     {"CREATE TABLE {t} (a TINYINT NOT NULL, b VARCHAR(10) COLLATE utf8mb4_general_ci NOT NULL, c DATE NOT NULL, "
      "PRIMARY KEY (a, b DESC, c))",
      "INSERT INTO {t} SELECT n % 2, IF(n % 3 = 0, CONCAT('K', n % 40), CONCAT('k', n % 41)), "
      "DATE '2000-01-01' + INTERVAL n DAY FROM {seq}"}},
    {"UniqueKeyOfNotNullColumnsWithoutPrimary",
     EngineKind::MariaDb,
     EngineKind::ZeradEza,
     {"CREATE TABLE {t} (code CHAR(6) COLLATE utf8mb4_unicode_ci NOT NULL, part SMALLINT NOT NULL, note TEXT, "
      "UNIQUE KEY by_code (code, part)) ENGINE = Aria",
      std::string("INSERT INTO {t} SELECT ") + ALIKE + ", n, REPEAT('z', n % 7) FROM {seq}"}},
    // ENUM sorts by member number but compares a quoted member by its text.
    {"KeyWithEnumPart",
     EngineKind::MariaDb,
     EngineKind::ZeradEza,
     {"CREATE TABLE {t} (e ENUM('zeta', 'alpha', 'mid') NOT NULL, n INT NOT NULL, PRIMARY KEY (e, n))",
      "INSERT INTO {t} SELECT 1 + n % 3, n FROM {seq}"}},
    {"NoKeyRepeatedRowsNullsAndAlikeTexts",
     EngineKind::MariaDb,
     EngineKind::ZeradEza,
     {"CREATE TABLE {t} (name VARCHAR(20) COLLATE utf8mb4_unicode_ci, n INT)",
      std::string("INSERT INTO {t} SELECT IF(n % 11 = 0, NULL, ") + ALIKE + "), IF(n % 7 = 0, NULL, n % 50) FROM {seq}",
      "INSERT INTO {t} SELECT * FROM {t} WHERE n < 10"}},
    // Only the first 1024 bytes of a value take part in a sort.
    {"NoKeyTextsAlikeBeyondTheSortLength",
     EngineKind::MariaDb,
     EngineKind::ZeradEza,
     {"CREATE TABLE {t} (body TEXT COLLATE utf8mb4_unicode_ci NOT NULL, n INT NOT NULL)",
      std::string("INSERT INTO {t} SELECT CONCAT(REPEAT('x', 2000), ") + ALIKE + ", n % 9), n % 2 FROM {seq}"}},
    // A unique key that may hold NULL names no row when it does.
    {"OnlyNullableUniqueKey",
     EngineKind::MariaDb,
     EngineKind::ZeradEza,
     {"CREATE TABLE {t} (code INT NULL, n INT NOT NULL, UNIQUE KEY (code))",
      "INSERT INTO {t} SELECT IF(n % 4 = 0, NULL, n), n % 3 FROM {seq}"}},
    {"SqliteKeyUnderNocase",
     EngineKind::Sqlite,
     EngineKind::Sqlite,
     {"CREATE TABLE t (name TEXT COLLATE NOCASE NOT NULL, n INTEGER NOT NULL, PRIMARY KEY (name, n)) WITHOUT ROWID",
      "INSERT INTO t SELECT char(65 + n % 3) || (CASE n % 2 WHEN 0 THEN 'abc' ELSE 'ABC' END), n FROM {seq}"}},
    // A key column of no declared type keeps the class each value came in:
    // the integer 7 and the text '7' are two keys, sorted apart.
    {"SqliteKeyHoldingNumbersAndTexts",
     EngineKind::Sqlite,
     EngineKind::Sqlite,
     {"CREATE TABLE t (k NOT NULL, n INTEGER NOT NULL, PRIMARY KEY (k, n))",
      "INSERT INTO t SELECT CASE n % 2 WHEN 0 THEN n % 40 ELSE CAST(n % 40 AS TEXT) END, n FROM {seq}"}},
    {"SqliteKeyGoingBothWays",
     EngineKind::Sqlite,
     EngineKind::Sqlite,
     {"CREATE TABLE t (a INTEGER NOT NULL, b TEXT NOT NULL, UNIQUE (a DESC, b))",
      "INSERT INTO t SELECT n % 5, 'v' || n FROM {seq}"}},
    {"SqliteNoKeyIntoMariaDb",
     EngineKind::Sqlite,
     EngineKind::MariaDb,
     {"CREATE TABLE t (name TEXT, n INTEGER)",
      "INSERT INTO t SELECT CASE WHEN n % 11 = 0 THEN NULL ELSE 'v' || (n % 30) END, n % 7 FROM {seq}",
      "INSERT INTO t SELECT * FROM t WHERE n = 1"}},
    // Its sorting key repeats: it orders the data but names no row.
    {"ClickHouseRepeatingSortingKey",
     EngineKind::ClickHouse,
     EngineKind::MariaDb,
     {"CREATE TABLE {t} (k UInt32, v String) ENGINE = MergeTree ORDER BY k",
      "INSERT INTO {t} SELECT n % 7, toString(n % 13) FROM {seq}"},
     // A table created from it would take the sorting key as its primary key.
     "CREATE TABLE {t} (k INT UNSIGNED NOT NULL, v TEXT NOT NULL)"},
};

INSTANTIATE_TEST_SUITE_P(Keys, TransferWholeRows, testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer of its own session that inserts and deletes rows of the
// source's table `t` without a pause until it is stopped, each of its rows
// marked by a negative n and unique.
class SourceWriter {
public:
    SourceWriter(const model::ConnConfig& record, std::string table) : m_table(std::move(table)) {
        m_thread = std::thread([this, record] { write(record); });
    }
    SourceWriter(const SourceWriter&) = delete;
    SourceWriter& operator=(const SourceWriter&) = delete;
    ~SourceWriter() {
        m_stop = true;
        m_thread.join();
    }

    std::uint64_t writes() const { return m_writes; }

    // Waits, with a bound, until the writer has written; false when it never did.
    bool wait_for_first_write() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_writes == 0 && !m_failed && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return m_writes > 0;
    }

private:
    void write(const model::ConnConfig& record) {
        zc_test::BareMysql session(record, zc_test::BareSession::Plain);
        if (session.error()) {
            m_failed = true;
            return;
        }
        for (int i = 1; !m_stop; ++i) {
            // New rows sort before every old one; the older of them go again.
            session.rows("INSERT INTO " + m_table + " VALUES ('A', " + std::to_string(-i) + ", 'new')");
            if (i > 20) session.rows("DELETE FROM " + m_table + " WHERE n = " + std::to_string(20 - i));
            ++m_writes;
        }
    }

    std::string m_table;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<std::uint64_t> m_writes{0};
    std::thread m_thread;
};

struct WriteCase {
    const char* name;
    bool keyed;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

asio::awaitable<bool> wrote_past(const SourceWriter* writer, std::uint64_t count) {
    co_return writer->writes() > count;
}

// Waits, while the copy is held, until the writer has written again: ""
// once it has.
asio::awaitable<std::string> writes_while_held(const SourceWriter* writer) {
    const auto count = writer->writes();
    auto writing = zc_test::co_eventually([writer, count] { return wrote_past(writer, count); });
    if (co_await std::move(writing)) co_return std::string();
    co_return "the writer wrote nothing while the copy was held";
}

// The transfer_data call, held at its first INSERT by `lock` until the
// writer has written: its answer, and what the wait for the writer answered.
asio::awaitable<std::tuple<tirlo::CommandResult, std::string>>
transfer_held_for_writes(const tirlo::Command* transfer, tirlo::ContainerRef ctx, zc_test::Bytes args,
                         db::OpenConn watcher, TableLock lock, std::string database, const SourceWriter* writer) {
    using namespace asio::experimental::awaitable_operators;
    const auto wait_for_writes = [writer] { return writes_while_held(writer); };
    // The arguments stay in this frame: the call reads them as a view.
    co_return co_await (
        transfer->call(std::move(ctx), args) &&
        act_at_first_write(std::move(watcher), std::move(lock), std::move(database), "t", wait_for_writes));
}

class TransferDuringWrites : public WholeRowsTest, public testing::WithParamInterface<WriteCase> {};

// The copy is held at its first write, with its snapshot taken and its first
// page read, until the writer has written, so writes land between the
// copy's pages at any speed.
TEST_P(TransferDuringWrites, RowsThatStayArriveOnce) {
    auto source = open_side(EngineKind::MariaDb, "src");
    ZC_REQUIRE_DB(source_db, source.database);
    auto target = open_side(EngineKind::ZeradEza, "dst");
    ZC_REQUIRE_DB(target_db, target.database);
    const auto table = source.table("t");
    const auto ddl = [&](const std::string& name) {
        return "CREATE TABLE " + name + " (g CHAR(1) NOT NULL, n INT NOT NULL, note VARCHAR(10)" +
               (GetParam().keyed ? ", PRIMARY KEY (g, n)" : "") + ")";
    };
    execute(source.id, {
                           ddl(table),
                           "INSERT INTO " + table + " SELECT CHAR(66 + seq % 3), seq, 'old' FROM " +
                               source.table("seq_1_to_20000"),
                       });
    execute(target.id, {ddl(target.table("t"))});
    auto record = zc_test::mariadb_record("writer", "ZC_MARIADB_PORT");
    ASSERT_TRUE(record);
    SourceWriter writer(*record, table);
    ASSERT_TRUE(writer.wait_for_first_write());
    const auto before = writer.writes();
    auto lock = run(lock_table(conn(target.id), target.database, "t"));
    ASSERT_TRUE(lock.session) << lock.error;
    auto [answer, held] =
        run(transfer_held_for_writes(m_commands.at("transfer_data").get(), m_ctx,
                                     transfer_args(source.id, source.database, target.id, target.database, {"t"}, true),
                                     conn(target.id), std::move(lock), target.database, &writer));
    EXPECT_EQ(held, "");
    // The copy ran while the writer wrote.
    EXPECT_GT(writer.writes(), before);
    const auto report = decoded<TransferReport>("transfer_data", answer);
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables.front().error, std::nullopt);

    auto read = [&](const CopySide& side) {
        return sorted_rows(fetch(side.id, "SELECT g, n, note FROM " + side.table("t") + " WHERE n > 0").rows);
    };
    EXPECT_EQ(multiset_difference(read(source), read(target)), "");
    EXPECT_EQ(read(target).size(), 20000u);
    // The writer's rows that arrived came once each.
    EXPECT_EQ(scalar(target.id, "SELECT COUNT(*) - COUNT(DISTINCT n) FROM " + target.table("t")), "0");
}

const WriteCase WRITES[] = {{"CompositeKey", true}, {"NoKey", false}};

INSTANTIATE_TEST_SUITE_P(Keys, TransferDuringWrites, testing::ValuesIn(WRITES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zeradeza_client::commands
