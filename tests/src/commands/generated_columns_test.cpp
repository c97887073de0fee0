// Tables with VIRTUAL and STORED generated columns moved between SQLite
// files and MariaDB servers, each way: a transfer creates them generated
// and never writes their values, structure sync then finds nothing to do and
// adds a missing one as generated, data sync leaves them to the target. A
// generated column that cannot be recreated on the target is said so, never
// reported in sync.
#include "data_tool_fixture.hpp"

#include "tools/sync/structure_sync.hpp"

#include <algorithm>

namespace zeradeza_client::commands {
namespace {

using model::Engine;
using tools::sync::DataSyncResult;
using tools::sync::SyncResult;
using tools::transfer::TableResult;
using tools::transfer::TransferReport;
using Strings = std::vector<std::string>;

const Strings IN_SYNC = {"-- schemas are already in sync"};

zc_test::Bytes structure_sync_args(const std::string& source_db, const std::string& target_db, bool apply) {
    return zc_test::msg().arr(6).str("src").str(source_db).str("dst").str(target_db).boolean(apply).boolean(false);
}

zc_test::Bytes prices_sync_args(const std::string& source_db, const std::string& target_db, bool apply) {
    return zc_test::msg()
        .arr(8)
        .str("src")
        .str(source_db)
        .str("dst")
        .str(target_db)
        .str("prices")
        .boolean(true)
        .boolean(apply)
        .boolean(false);
}

struct Ends {
    const char* name;
    Engine source;
    Engine target;
};

void PrintTo(const Ends& ends, std::ostream* out) {
    *out << ends.name;
}

class GeneratedColumns : public DataToolTest, public testing::WithParamInterface<Ends> {
protected:
    // Opens `id` on `engine` (the source MariaDB on one server, the target
    // on the other); the database, or empty when the service is missing.
    std::string open_side(const std::string& id, Engine engine) {
        if (engine == Engine::Sqlite) return open_sqlite(id) ? "main" : "";
        return open_mariadb(id, id == "src" ? "ZC_MARIADB_PORT" : "ZC_ZERADEZA_PORT");
    }

    // The rows of `prices` on `id`, every column by name, in key order.
    std::vector<model::Row> prices(const std::string& id, Engine engine, const std::string& database) {
        return fetch(id, "SELECT id, price, qty, total, discounted FROM " +
                             db::qualified_name(engine, database, "prices") + " ORDER BY id")
            .rows;
    }
};

TEST_P(GeneratedColumns, MoveAsGeneratedAndAreNeverWritten) {
    const auto pair = GetParam();
    ZC_REQUIRE_DB(source_db, open_side("src", pair.source));
    ZC_REQUIRE_DB(target_db, open_side("dst", pair.target));
    const auto s = db::qualified_name(pair.source, source_db, "prices");
    const auto t = db::qualified_name(pair.target, target_db, "prices");
    // Each engine's own spelling of the same two columns.
    execute("src",
            {"CREATE TABLE " + s +
                 (pair.source == Engine::Sqlite
                      ? " (id INTEGER NOT NULL PRIMARY KEY, price INT, qty INT, total INT GENERATED ALWAYS "
                        "AS (price * qty) VIRTUAL, discounted INT AS (price - qty) STORED)"
                      : " (id INT PRIMARY KEY, price INT, qty INT, total INT AS (price * qty) VIRTUAL, "
                        "discounted INT AS (price - qty) STORED)"),
             "INSERT INTO " + s + " (id, price, qty) VALUES (1, 10, 3), (2, 7, NULL), (3, 100, 20), (4, -5, 2)"});
    const std::vector<model::Row> copied = {
        {"1", "10", "3", "30", "7"},
        {"2", "7", std::nullopt, std::nullopt, std::nullopt},
        {"3", "100", "20", "2000", "80"},
        {"4", "-5", "2", "-10", "-7"},
    };
    ASSERT_EQ(prices("src", pair.source, source_db), copied);

    // Created with its generated columns, which the target then computes.
    auto report = call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "dst", target_db, {}));
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0], (TableResult{.table = "prices", .rows = 4, .created = true, .error = {}}));
    EXPECT_EQ(prices("dst", pair.target, target_db), copied);
    EXPECT_EQ(call_as<SyncResult>("structure_sync", structure_sync_args(source_db, target_db, false)).statements,
              IN_SYNC);

    execute("src", {"UPDATE " + s + " SET price = 11 WHERE id = 1", "DELETE FROM " + s + " WHERE id = 4",
                    "INSERT INTO " + s + " (id, price, qty) VALUES (5, 2, 2)"});
    execute("dst", {"UPDATE " + t + " SET qty = 9 WHERE id = 2"});
    auto synced = call_as<DataSyncResult>("data_sync", prices_sync_args(source_db, target_db, true));
    EXPECT_EQ(synced.errors, Strings{});
    EXPECT_EQ(synced.applied, 4u);
    for (const auto& statement : synced.statements) {
        SCOPED_TRACE(statement);
        EXPECT_EQ(statement.find("total"), std::string::npos);
        EXPECT_EQ(statement.find("discounted"), std::string::npos);
    }
    const auto changed = prices("src", pair.source, source_db);
    ASSERT_EQ(changed.size(), 4u);
    EXPECT_EQ(changed[0], (model::Row{"1", "11", "3", "33", "8"}));
    EXPECT_EQ(prices("dst", pair.target, target_db), changed);
    EXPECT_EQ(call_as<DataSyncResult>("data_sync", prices_sync_args(source_db, target_db, false)).statements,
              Strings{"-- data is already in sync"});

    // A generated column the target lacks is added generated.
    execute("dst", {"ALTER TABLE " + t + " DROP COLUMN total"});
    auto added = call_as<SyncResult>("structure_sync", structure_sync_args(source_db, target_db, true));
    EXPECT_EQ(added.errors, Strings{});
    EXPECT_EQ(added.applied, 1u);
    ASSERT_EQ(added.statements.size(), 1u);
    EXPECT_TRUE(added.statements[0].starts_with("ALTER TABLE " + t + " ADD COLUMN `total`")) << added.statements[0];
    EXPECT_NE(added.statements[0].find(" GENERATED ALWAYS AS ("), std::string::npos) << added.statements[0];
    EXPECT_TRUE(added.statements[0].ends_with(") VIRTUAL;")) << added.statements[0];
    EXPECT_EQ(call_as<SyncResult>("structure_sync", structure_sync_args(source_db, target_db, false)).statements,
              IN_SYNC);
    EXPECT_EQ(prices("dst", pair.target, target_db), changed);

    // Changed on the target, the expression is told apart.
    execute("dst", {"ALTER TABLE " + t + " DROP COLUMN total",
                    "ALTER TABLE " + t + " ADD COLUMN total INT " +
                        (pair.target == Engine::Sqlite ? "GENERATED ALWAYS AS (price + qty)" : "AS (price + qty)") +
                        " VIRTUAL"});
    const auto differs = call_as<SyncResult>("structure_sync", structure_sync_args(source_db, target_db, false));
    ASSERT_EQ(differs.statements.size(), 1u);
    EXPECT_NE(differs.statements[0].find("`total`"), std::string::npos) << differs.statements[0];
}

INSTANTIATE_TEST_SUITE_P(Engines, GeneratedColumns,
                         testing::Values(Ends{"SqliteToSqlite", Engine::Sqlite, Engine::Sqlite},
                                         Ends{"SqliteToMariaDb", Engine::Sqlite, Engine::MariaDb},
                                         Ends{"MariaDbToSqlite", Engine::MariaDb, Engine::Sqlite},
                                         Ends{"MariaDbToMariaDb", Engine::MariaDb, Engine::MariaDb}),
                         [](const auto& info) { return std::string(info.param.name); });

class GeneratedColumnsRefused : public DataToolTest {};

// What cannot be recreated is refused before anything is written, and a
// compare says so every time it runs.
TEST_F(GeneratedColumnsRefused, ThatCannotBeRecreatedAreSaidSo) {
    ASSERT_TRUE(open_sqlite("src", {},
                            {"CREATE TABLE labels (id INTEGER PRIMARY KEY, label TEXT AS ('#' || id) STORED)",
                             "INSERT INTO labels (id) VALUES (1), (2)"}));
    ZC_REQUIRE_DB(maria_db, open_mariadb("dst"));
    const std::string why = "generated column `label` has no faithful form on MySQL or MariaDB: its expression ('#' "
                            "|| id) is not one that both engines read alike";
    auto report = call_as<TransferReport>("transfer_data", transfer_args("src", "main", "dst", maria_db, {"labels"}));
    EXPECT_EQ(
        report.tables.at(0),
        (TableResult{
            .table = "labels", .rows = 0, .created = false, .error = why + ", so nothing of `labels` was written."}));
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = '" + maria_db + "'"),
              "0");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto result = call_as<SyncResult>(
            "structure_sync",
            zc_test::msg().arr(6).str("src").str("main").str("dst").str(maria_db).boolean(true).boolean(false));
        EXPECT_EQ(result.statements, (Strings{"-- new table: labels", "-- `labels` not created — " + why}));
        EXPECT_EQ(result.errors, Strings{"`labels` not created — " + why});
    }

    // SQLite adds no STORED generated column to a table it holds.
    ASSERT_TRUE(open_sqlite("lite", {}, {"CREATE TABLE labels (id INTEGER PRIMARY KEY)"}));
    const std::string refusal = "column `labels`.`label` not added — SQLite adds no STORED generated column to a "
                                "table it holds; the table must be created again with it";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto result = call_as<SyncResult>(
            "structure_sync",
            zc_test::msg().arr(6).str("src").str("main").str("lite").str("main").boolean(true).boolean(false));
        EXPECT_EQ(result.statements, Strings{"-- " + refusal});
        EXPECT_EQ(result.errors, Strings{refusal});
    }
}

} // namespace
} // namespace zeradeza_client::commands
