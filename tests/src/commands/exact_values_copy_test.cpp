// Values that only some servers or modes hold, copied by the data tools and
// read back exactly: zero and partly zero dates.
#include "data_tool_fixture.hpp"

namespace zeradeza_client::commands {
namespace {

using db::datasync::DataSyncResult;
using db::transfer::TableResult;
using db::transfer::TransferReport;
using Strings = std::vector<std::string>;

zc_test::Bytes transfer_args(const std::string& source, const std::string& source_db, const std::string& target,
                             const std::string& target_db, const Strings& tables, bool create = true) {
    auto m = zc_test::msg().arr(8).str(source).str(source_db).str(target).str(target_db).arr(
        static_cast<std::uint32_t>(tables.size()));
    for (const auto& table : tables)
        m.str(table);
    return m.boolean(create).boolean(false).boolean(false);
}

zc_test::Bytes data_sync_args(const std::string& source, const std::string& source_db, const std::string& target,
                              const std::string& target_db, const std::string& table) {
    return zc_test::msg()
        .arr(8)
        .str(source)
        .str(source_db)
        .str(target)
        .str(target_db)
        .str(table)
        .boolean(true)
        .boolean(true)
        .boolean(false);
}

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
    const std::vector<db::Row> rows = {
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
              (Strings{"UPDATE " + t + ".`dates` SET `d` = '0000-00-00' WHERE `id` = '1';",
                       "INSERT INTO " + t +
                           ".`dates` (`id`, `d`, `dt`, `ts`) VALUES ('3', '2024-07-00', '0000-00-00 00:00:00', "
                           "'2024-01-02 03:04:05');"}));
    EXPECT_TRUE(sync.errors.empty()) << sync.errors.front();
    EXPECT_EQ(fetch("dst", "SELECT * FROM " + t + ".dates ORDER BY id").rows, rows);
}

} // namespace
} // namespace zeradeza_client::commands
