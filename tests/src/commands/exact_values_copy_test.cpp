// Values that only some servers or modes hold, copied by the data tools and
// read back exactly: zero and partly zero dates.
#include "data_tool_fixture.hpp"

#include "tools/sync/structure_sync.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::sync::DataSyncResult;
using tools::transfer::TableResult;
using tools::transfer::TransferReport;
using Strings = std::vector<std::string>;

class ExactValuesCopy : public DataToolTest {};

// MariaDB's default mode takes zero dates, zero months and zero days; they
// are values, and a NOT NULL column holds them.
TEST_F(ExactValuesCopy, ZeroDatesArriveAsTheServerHoldsThem) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", "ZC_ZERADEZA_PORT"));
    const auto s = db::quote_ident(source_db);
    execute("src", {"CREATE TABLE " + s +
                        ".dates (id INT PRIMARY KEY, d DATE NOT NULL, dt DATETIME(3) NOT NULL, ts TIMESTAMP NULL)",
                    "INSERT INTO " + s +
                        ".dates VALUES (1, '0000-00-00', '0000-00-00 00:00:00', '0000-00-00 00:00:00'), "
                        "(2, '2024-00-00', '2024-05-00 01:02:03.250', NULL), (3, '2024-07-00', '0000-00-00 "
                        "00:00:00', '2024-01-02 03:04:05'), (4, '2024-02-29', '2024-02-29 23:59:59.999', NULL)"});
    const std::vector<model::Row> rows = {
        {"1", "0000-00-00", "0000-00-00 00:00:00", "0000-00-00 00:00:00"},
        {"2", "2024-00-00", "2024-05-00 01:02:03.250", std::nullopt},
        {"3", "2024-07-00", "0000-00-00 00:00:00", "2024-01-02 03:04:05"},
        {"4", "2024-02-29", "2024-02-29 23:59:59.999", std::nullopt},
    };
    ASSERT_EQ(fetch("src", "SELECT * FROM " + s + ".dates ORDER BY id").rows, rows);

    auto report =
        call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "dst", target_db, {"dates"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "dates", .rows = 4, .created = true, .error = {}}));
    const auto t = db::quote_ident(target_db);
    EXPECT_EQ(fetch("dst", "SELECT * FROM " + t + ".dates ORDER BY id").rows, rows);

    ASSERT_TRUE(open_sqlite("lite"));
    report = call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "lite", "main", {"dates"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "dates", .rows = 4, .created = true, .error = {}}));
    EXPECT_EQ(fetch("lite", "SELECT * FROM dates ORDER BY id").rows, rows);

    // Data sync finds the copies equal, and brings back a changed zero date.
    execute("dst",
            {"UPDATE " + t + ".dates SET d = '2000-01-01' WHERE id = 1", "DELETE FROM " + t + ".dates WHERE id = 3"});
    auto sync = call_as<DataSyncResult>("data_sync", data_sync_args("src", source_db, "dst", target_db, "dates"));
    EXPECT_EQ(sync.statements,
              (Strings{"UPDATE " + t + ".`dates` SET `d` = '0000-00-00' WHERE `id` = 1;",
                       "INSERT INTO " + t +
                           ".`dates` (`id`, `d`, `dt`, `ts`) VALUES ('3', '2024-07-00', '0000-00-00 00:00:00', "
                           "'2024-01-02 03:04:05');"}));
    EXPECT_TRUE(sync.errors.empty()) << sync.errors.front();
    EXPECT_EQ(fetch("dst", "SELECT * FROM " + t + ".dates ORDER BY id").rows, rows);
}

// A table created on a MySQL-protocol server stores its text as the source
// did, whatever the target database's default (latin1 on the test servers).
TEST_F(ExactValuesCopy, CreatedTablesKeepTheSourcesCharacterSets) {
    ZC_REQUIRE_DB(source_db, open_unicode_mariadb("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", "ZC_ZERADEZA_PORT"));
    const auto s = db::quote_ident(source_db);
    execute("src", {"CREATE TABLE " + s +
                        ".notes (id INT PRIMARY KEY, body VARCHAR(40), name VARCHAR(40) CHARACTER SET latin1 "
                        "COLLATE latin1_german1_ci NOT NULL, tag ENUM('ä','ß')) COLLATE utf8mb4_unicode_ci",
                    "INSERT INTO " + s + ".notes VALUES (1, '😀 naïve ✓', 'Müller', 'ß'), (2, 'plain', 'Strauß', 'ä')"});
    const std::vector<model::Row> rows = {{"1", "😀 naïve ✓", "Müller", "ß"}, {"2", "plain", "Strauß", "ä"}};
    auto report =
        call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "dst", target_db, {"notes"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "notes", .rows = 2, .created = true, .error = {}}));
    const auto t = db::quote_ident(target_db);
    EXPECT_EQ(fetch("dst", "SELECT * FROM " + t + ".notes ORDER BY id").rows, rows);
    const auto collations = [&](const std::string& id, const std::string& database) {
        return scalar(id, "SELECT CONCAT(t.TABLE_COLLATION, ' ', GROUP_CONCAT(c.COLUMN_NAME, ':', c.COLLATION_NAME "
                          "ORDER BY c.ORDINAL_POSITION)) FROM INFORMATION_SCHEMA.TABLES t JOIN "
                          "INFORMATION_SCHEMA.COLUMNS c USING (TABLE_SCHEMA, TABLE_NAME) WHERE t.TABLE_SCHEMA = '" +
                              database + "' AND t.TABLE_NAME = 'notes' AND c.COLLATION_NAME IS NOT NULL");
    };
    EXPECT_EQ(collations("dst", target_db),
              "utf8mb4_unicode_ci body:utf8mb4_unicode_ci,name:latin1_german1_ci,tag:utf8mb4_unicode_ci");
    EXPECT_EQ(collations("dst", target_db), collations("src", source_db));

    // Structure sync creates it alike, and data sync fills it.
    execute("dst", {"DROP TABLE " + t + ".notes"});
    auto structure = call_as<tools::sync::SyncResult>(
        "structure_sync",
        zc_test::msg().arr(6).str("src").str(source_db).str("dst").str(target_db).boolean(true).boolean(false));
    EXPECT_EQ(structure.statements.at(1),
              "CREATE TABLE IF NOT EXISTS " + t +
                  ".`notes` (`id` int(11) NOT NULL, `body` varchar(40), `name` varchar(40) CHARACTER SET latin1 "
                  "COLLATE latin1_german1_ci NOT NULL, `tag` enum('ä','ß'), PRIMARY KEY (`id`)) DEFAULT "
                  "CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;");
    auto sync = call_as<DataSyncResult>("data_sync", data_sync_args("src", source_db, "dst", target_db, "notes"));
    EXPECT_TRUE(sync.errors.empty()) << sync.errors.front();
    EXPECT_EQ(fetch("dst", "SELECT * FROM " + t + ".notes ORDER BY id").rows, rows);
    EXPECT_EQ(collations("dst", target_db), collations("src", source_db));
}

// From another engine, text is Unicode compared by its bytes, as SQLite and
// ClickHouse compare it: keys differing in case or in a trailing blank stay
// apart.
TEST_F(ExactValuesCopy, TextFromOtherEnginesIsStoredAsUnicode) {
    ASSERT_TRUE(open_sqlite("lite", {},
                            {"CREATE TABLE words (w TEXT PRIMARY KEY, note VARCHAR(20))",
                             "INSERT INTO words VALUES ('a', '😀'), ('A', 'naïve'), ('a ', 'blank')"}));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst"));
    auto report = call_as<TransferReport>("transfer_data", transfer_args("lite", "main", "dst", target_db, {"words"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "words", .rows = 3, .created = true, .error = {}}));
    EXPECT_EQ(fetch("dst", "SELECT w, note FROM " + db::quote_ident(target_db) + ".words ORDER BY w").rows,
              (std::vector<model::Row>{{"A", "naïve"}, {"a", "😀"}, {"a ", "blank"}}));
}

// A table the copy created and then could not fill is removed again; one
// that was there before stays as it was.
TEST_F(ExactValuesCopy, FailedCopyRemovesTheTableItCreated) {
    ASSERT_TRUE(open_sqlite(
        "lite", {},
        {"CREATE TABLE counts (id INTEGER PRIMARY KEY, n INTEGER)", "INSERT INTO counts VALUES (1, 5), (2, 'many')"}));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst"));
    const auto t = db::quote_ident(target_db);
    const auto tables = [&] {
        return scalar("dst", "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = '" + target_db + "'");
    };
    auto report = call_as<TransferReport>("transfer_data", transfer_args("lite", "main", "dst", target_db, {"counts"}));
    ASSERT_TRUE(report.tables.at(0).error);
    EXPECT_NE(report.tables.at(0).error->find("many"), std::string::npos) << *report.tables.at(0).error;
    EXPECT_FALSE(report.tables.at(0).created);
    EXPECT_EQ(tables(), "0");

    execute("dst", {"CREATE TABLE " + t + ".counts (id BIGINT PRIMARY KEY, n BIGINT)",
                    "INSERT INTO " + t + ".counts VALUES (9, 9)"});
    report = call_as<TransferReport>("transfer_data", transfer_args("lite", "main", "dst", target_db, {"counts"}));
    ASSERT_TRUE(report.tables.at(0).error);
    EXPECT_EQ(fetch("dst", "SELECT * FROM " + t + ".counts").rows, (std::vector<model::Row>{{"9", "9"}}));
}

// A spatial value reaches the data tools as no text they could write back
// or compare: data sync refuses the table rather than call two different
// shapes equal (transfer and the slice refuse it likewise).
TEST_F(ExactValuesCopy, DataSyncRefusesSpatialColumns) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", "ZC_ZERADEZA_PORT"));
    for (const auto& [id, database, x] : {std::tuple{"src", source_db, 1}, std::tuple{"dst", target_db, 3}})
        execute(id, {"CREATE TABLE " + db::quote_ident(database) + ".places (id INT PRIMARY KEY, shape POINT)",
                     "INSERT INTO " + db::quote_ident(database) + ".places VALUES (1, POINT(" + std::to_string(x) +
                         ", 2))"});
    EXPECT_EQ(call_error("data_sync", data_sync_args("src", source_db, "dst", target_db, "places")),
              "command failed: `places` has a spatial column (`shape` point), which this sync cannot compare or "
              "carry without corrupting it.");
}

// ClickHouse leaves MATERIALIZED and ALIAS columns out of SELECT *, yet the
// catalogue lists them and the created tables have them: a copy carries
// their values as plain columns, so the target holds every column the
// source's structure shows.
TEST_F(ExactValuesCopy, ClickHouseComputedColumnsArriveAsPlainColumns) {
    const auto ch_db = open_clickhouse("ch");
    if (ch_db.empty()) GTEST_SKIP() << "ClickHouse missing";
    const auto table = db::quote_ident(ch_db) + ".`priced`";
    execute("ch", {"CREATE TABLE " + table +
                       " (id UInt32, price Decimal(10, 2), doubled Decimal(10, 2) MATERIALIZED price * 2, label "
                       "String ALIAS concat('#', toString(id)), note String DEFAULT 'n') ENGINE = MergeTree ORDER BY "
                       "id",
                   "INSERT INTO " + table + " (id, price) VALUES (1, 1.25), (2, 10.5)"});
    const std::vector<model::Row> rows = {
        {"1", "1.25", "2.50", "#1", "n"},
        {"2", "10.50", "21.00", "#2", "n"},
    };
    const std::string named = "SELECT id, price, doubled, label, note FROM ";
    ASSERT_EQ(fetch("ch", named + table + " ORDER BY id").rows, rows);

    ASSERT_TRUE(open_sqlite("lite"));
    auto report = call_as<TransferReport>("transfer_data", transfer_args("ch", ch_db, "lite", "main", {"priced"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "priced", .rows = 2, .created = true, .error = {}}));
    EXPECT_EQ(fetch("lite", named + "priced ORDER BY id").rows, rows);

    ZC_REQUIRE_DB(maria_db, open_mariadb("maria"));
    report = call_as<TransferReport>("transfer_data", transfer_args("ch", ch_db, "maria", maria_db, {"priced"}));
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "priced", .rows = 2, .created = true, .error = {}}));
    const auto copied = db::quote_ident(maria_db) + ".`priced`";
    EXPECT_EQ(fetch("maria", named + copied + " ORDER BY id").rows, rows);

    // Data sync compares and writes them as well.
    execute("maria", {"UPDATE " + copied + " SET doubled = 0, label = 'x' WHERE id = 2"});
    auto sync = call_as<DataSyncResult>("data_sync", data_sync_args("ch", ch_db, "maria", maria_db, "priced"));
    EXPECT_EQ(sync.statements,
              Strings{"UPDATE " + copied + " SET `doubled` = '21.00', `label` = '#2' WHERE `id` = 2;"});
    EXPECT_TRUE(sync.errors.empty()) << sync.errors.front();
    EXPECT_EQ(fetch("maria", named + copied + " ORDER BY id").rows, rows);
}

} // namespace
} // namespace zeradeza_client::commands
