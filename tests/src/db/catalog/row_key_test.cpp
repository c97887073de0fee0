// Which key a whole table is read by, on a real MariaDB server and real
// SQLite files: the primary key first, else the unique key of the fewest
// parts, each part a whole NOT NULL column kept in an ordered index; none
// for a key that may hold NULL, an index prefix, a hash index, an ENUM
// part, an expression or a partial index, or a SQLite key going both ways
// (such tables are read in one streaming read).
#include "zc_test/broker_fixture.hpp"
#include "zc_test/broker_setup.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/row_key.hpp"

#include <unistd.h>

namespace zeradeza_client::db::catalog {
namespace {

struct KeyCase {
    const char* name;
    model::Engine engine;
    // The table `t`: its columns and keys, its options, and its indexes after.
    std::string definition;
    std::string options;
    std::vector<std::string> indexes;
    std::optional<RowKey> key;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

asio::awaitable<std::expected<std::optional<RowKey>, std::string>> key_of(OpenConn conn, std::string database) {
    auto reading = fetch_columns(conn, database, "t");
    auto columns = co_await std::move(reading);
    if (!columns) co_return std::unexpected(columns.error());
    auto keying = fetch_row_key(std::move(conn), std::move(database), "t", std::move(*columns));
    co_return co_await std::move(keying);
}

class RowKeyChoice : public BrokerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RowKeyChoice, ReadsByTheKeyThatNamesEachRow) {
    const auto& c = GetParam();
    std::optional<model::ConnConfig> record;
    std::string database = "main";
    std::vector<std::string> setup;
    if (c.engine == model::Engine::Sqlite) {
        record = zc_test::sqlite_record("row-key", "row-key", std::string(c.name) + ".db");
        setup.push_back("CREATE TABLE t (" + c.definition + ")" + c.options);
    } else {
        record = mariadb("row-key");
        database = "row_key_" + std::to_string(::getpid());
        setup = {"DROP DATABASE IF EXISTS " + database, "CREATE DATABASE " + database,
                 "CREATE TABLE " + database + ".t (" + c.definition + ")" + c.options};
    }
    if (!record) {
        if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
        GTEST_SKIP();
    }
    setup.insert(setup.end(), c.indexes.begin(), c.indexes.end());
    auto conn = run(zc_test::open_connection(*m_broker, *record));
    auto errors = run(zc_test::execute_each(conn, setup));
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto key = run(key_of(conn, database));
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(*key, c.key);
    if (c.engine != model::Engine::Sqlite) run(zc_test::execute_each(conn, {"DROP DATABASE " + database}));
}

using E = model::Engine;

RowKey key(std::string index, std::vector<KeysetPart> parts) {
    return RowKey{.index = std::move(index), .parts = std::move(parts)};
}

const KeyCase CASES[] = {
    {"PrimaryWithDescendingPart",
     E::MariaDb,
     "a INT NOT NULL, b VARCHAR(9) NOT NULL, c INT NOT NULL, PRIMARY KEY (a, b DESC), UNIQUE KEY one (c)",
     "",
     {},
     key("PRIMARY", {{"a", false}, {"b", true}})},
    {"FewestPartsWithoutPrimary",
     E::MariaDb,
     "x INT NOT NULL, y INT NOT NULL, z CHAR(3) NOT NULL, UNIQUE KEY a_two (x, y), UNIQUE KEY b_one (z)",
     "",
     {},
     key("b_one", {{"z", false}})},
    {"NullableUnique", E::MariaDb, "z INT NULL, UNIQUE KEY (z)", "", {}, std::nullopt},
    {"PrefixOfAText", E::MariaDb, "t TEXT NOT NULL, PRIMARY KEY (t(10))", "", {}, std::nullopt},
    {"EnumPartPassedOver",
     E::MariaDb,
     "e ENUM('b', 'a') NOT NULL, n INT NOT NULL, PRIMARY KEY (e, n), UNIQUE KEY by_n (n)",
     "",
     {},
     key("by_n", {{"n", false}})},
    {"HashIndex", E::MariaDb, "n INT NOT NULL PRIMARY KEY", " ENGINE = MEMORY", {}, std::nullopt},
    {"RowidAlias", E::Sqlite, "id INTEGER PRIMARY KEY, v TEXT", "", {}, key("", {{"id", false}})},
    {"TextKeyThatMayHoldNull", E::Sqlite, "a TEXT PRIMARY KEY, v TEXT", "", {}, std::nullopt},
    {"TextKeyNotNull",
     E::Sqlite,
     "a TEXT NOT NULL PRIMARY KEY, v TEXT",
     "",
     {},
     key("sqlite_autoindex_t_1", {{"a", false}})},
    {"BothWaysWithoutRowid",
     E::Sqlite,
     "a INT NOT NULL, b TEXT NOT NULL, PRIMARY KEY (a, b DESC)",
     " WITHOUT ROWID",
     {},
     std::nullopt},
    {"AllDownUnique",
     E::Sqlite,
     "a INT NOT NULL, b TEXT NOT NULL",
     "",
     {"CREATE UNIQUE INDEX down ON t (a DESC, b DESC)"},
     key("down", {{"a", true}, {"b", true}})},
    {"ExpressionAndPartialIndexes",
     E::Sqlite,
     "a TEXT NOT NULL, b INT NOT NULL",
     "",
     {"CREATE UNIQUE INDEX lowered ON t (lower(a))", "CREATE UNIQUE INDEX some ON t (b) WHERE b > 0"},
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Keys, RowKeyChoice, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zeradeza_client::db::catalog
