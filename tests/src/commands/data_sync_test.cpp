// data_sync between MariaDB servers and SQLite files: inserts, updates and
// deletes with NULLs, the preview bound, the one-transaction apply and its
// rollback, the key and size refusals, and targets whose server writes
// columns itself (stamped on UPDATE, generated).
#include "data_tool_fixture.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::sync::DataSyncResult;
using Strings = std::vector<std::string>;

// Packs the arguments as one array, and since the values carry no names, their order here is the
// whole contract. The 8 passed to arr must equal the number of values appended after it, so a new
// argument means raising it too. The source connection is fixed as "src", while the target can be
// swapped to reach the same database through another connection.
zc_test::Bytes sync_args(const std::string& source_db, const std::string& target_db, const std::string& table,
                         bool deletes, bool apply, bool confirm = false, const std::string& target = "dst") {
    return zc_test::msg()
        .arr(8)
        .str("src")
        .str(source_db)
        .str(target)
        .str(target_db)
        .str(table)
        .boolean(deletes)
        .boolean(apply)
        .boolean(confirm);
}

class DataSync : public DataToolTest {};

TEST_F(DataSync, MariaDbPairInsertsUpdatesAndDeletes) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src", "ZC_MARIADB_PORT"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", "ZC_ZERADEZA_PORT"));
    const auto s = db::quote_ident(source_db) + ".`t`";
    const auto t = db::quote_ident(target_db) + ".`t`";
    // Each row is one case. 'same' matches the target in every shared column, and its NULL in
    // only_src must not count as a change although the target has no such column. The fourth key
    // is written with two backslashes in the SQL, which MariaDB stores as one, so the key holds
    // both a quote and a backslash.
    execute("src", {"CREATE TABLE " + s + " (k VARCHAR(10) PRIMARY KEY, a VARCHAR(10), b INT, only_src INT)",
                    "INSERT INTO " + s +
                        " VALUES ('same', 'x', 1, NULL), ('nul', NULL, 2, NULL), ('empty', '', 3, NULL), "
                        "('it''s\\\\', 'q', 4, 7), ('new', 'n', NULL, 1)"});
    // 'nul' and 'empty' swap NULL and the empty string against the source, so treating the two as
    // equal would lose both updates. 'Q' against 'q' differs only in case, which a
    // case-insensitive collation would call equal.
    execute("dst", {"CREATE TABLE " + t + " (k VARCHAR(10) PRIMARY KEY, a VARCHAR(10), b INT)",
                    "INSERT INTO " + t +
                        " VALUES ('same', 'x', 1), ('nul', '', 2), ('empty', NULL, 3), ('it''s\\\\', 'Q', 4), "
                        "('gone', 'g', 9)"});
    auto preview = call_as<DataSyncResult>("data_sync", sync_args(source_db, target_db, "t", true, false));
    // The C++ literal yields two backslashes and a doubled quote, the escaped SQL form of the key,
    // not its stored value.
    const auto key = std::string("'it''s\\\\'");
    // Values are written as quoted strings even for INT columns, so 7 becomes '7', and NULL stays
    // a bare keyword. An UPDATE names just the columns that differ: b is equal in all three
    // changed rows and appears in none of them. 'same' yields no statement.
    const Strings expected = {
        "UPDATE " + t + " SET `a` = NULL WHERE `k` = 'nul';",
        "UPDATE " + t + " SET `a` = '' WHERE `k` = 'empty';",
        "UPDATE " + t + " SET `a` = 'q', `only_src` = '7' WHERE `k` = " + key + ";",
        "INSERT INTO " + t + " (`k`, `a`, `b`, `only_src`) VALUES ('new', 'n', NULL, '1');",
        "DELETE FROM " + t + " WHERE `k` = 'gone';",
    };
    // The source's row order is the server's; compare as a set of lines.
    auto sorted = [](Strings lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sorted(preview.statements), sorted(expected));
    EXPECT_EQ(preview.statement_count, 5);
    EXPECT_EQ(preview.inserts, 1);
    EXPECT_EQ(preview.updates, 3);
    EXPECT_EQ(preview.deletes, 1);
    EXPECT_EQ(preview.applied, 0u);

    // The target lacks only_src, so applying fails in the middle and rolls back everything.
    auto failed = call_as<DataSyncResult>("data_sync", sync_args(source_db, target_db, "t", true, true));
    EXPECT_EQ(failed.applied, 0u);
    // Two statements name only_src, the UPDATE that sets it to '7' and the INSERT, yet one error
    // is reported.
    ASSERT_EQ(failed.errors.size(), 1u);
    EXPECT_NE(failed.errors[0].find("only_src"), std::string::npos) << failed.errors[0];
    // "5:1" is the state before the call: five rows, with a NULL only in 'empty'. A delete of
    // 'gone' that survived would give a count of 4.
    EXPECT_EQ(scalar("dst", "SELECT CONCAT(COUNT(*), ':', SUM(a IS NULL)) FROM " + t), "5:1");

    // A connection whose sessions never read the table before the change.
    execute("dst", {"ALTER TABLE " + t + " ADD COLUMN only_src INT"});
    auto record = zc_test::mariadb_record("dst2", "ZC_ZERADEZA_PORT");
    // The check on record comes first because the pointer-like value is dereferenced in the same
    // condition.
    ASSERT_TRUE(record && open(*record));
    auto applied =
        call_as<DataSyncResult>("data_sync", sync_args(source_db, target_db, "t", true, true, false, "dst2"));
    EXPECT_EQ(applied.applied, 5u);
    EXPECT_TRUE(applied.errors.empty());
    auto rows = fetch("dst", "SELECT k, a, b, only_src FROM " + t + " ORDER BY k");
    auto source_rows = fetch("src", "SELECT k, a, b, only_src FROM " + s + " ORDER BY k");
    // Both queries list the columns in the same order and sort by key, so equal rows mean that all
    // four columns match and 'gone' is no longer there.
    EXPECT_EQ(rows.rows, source_rows.rows);

    auto again = call_as<DataSyncResult>("data_sync", sync_args(source_db, target_db, "t", true, true, false, "dst2"));
    // When nothing differs the list holds a single SQL comment, and that line is counted too:
    // statement_count is 1 while applied stays 0.
    EXPECT_EQ(again.statements, (Strings{"-- data is already in sync"}));
    EXPECT_EQ(again.statement_count, 1);
    EXPECT_EQ(again.applied, 0u);
}

TEST_F(DataSync, SqlitePairPreviewIsBoundedAndApplyRunsAll) {
    ASSERT_TRUE(open_sqlite("src"));
    ASSERT_TRUE(open_sqlite("dst"));
    // The trailing space lets an INSERT be appended directly. The sequence runs from 1 to 1200.
    const std::string numbers = "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 1200) ";
    execute("src", {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)", numbers + "INSERT INTO t SELECT n, 'v' FROM seq",
                    "INSERT INTO t VALUES (5000, NULL)"});
    // Row 5000 is NULL on both sides and must compare equal. Row 7 exists with another value, so
    // of the 1200 numbered source rows 1199 are inserts and one is an update.
    execute("dst",
            {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)", "INSERT INTO t VALUES (5000, NULL), (7, 'old')"});
    auto result = call_as<DataSyncResult>("data_sync", sync_args("main", "main", "t", true, true));
    // The returned list stops at 500, but the counts and the apply cover all 1200 statements, so
    // the list's size must not be read as the amount of work.
    EXPECT_EQ(result.statements.size(), 500u);
    EXPECT_EQ(result.statement_count, 1200);
    EXPECT_EQ(result.inserts, 1199);
    EXPECT_EQ(result.updates, 1);
    EXPECT_EQ(result.applied, 1200u);
    // COUNT(v) skips NULL: 1201 rows in total, less row 5000, gives 1200.
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) || ':' || COUNT(v) FROM t"), "1201:1200");
}

TEST_F(DataSync, RefusesWhatItCannotCompare) {
    ASSERT_TRUE(open_sqlite("src"));
    ASSERT_TRUE(open_sqlite("dst"));
    // Runs to 100001, one row past the accepted size, so big is refused while fits, cut at 100000
    // below, is not.
    const std::string numbers = "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 100001) ";
    // pair has a two-column key, none has no key and bin has a BLOB column. These three and big
    // get no table in the target, so the expected messages must come from what the source holds.
    execute("src", {"CREATE TABLE pair (a INT, b INT, PRIMARY KEY (a, b))", "CREATE TABLE none (a INT)",
                    "CREATE TABLE bin (id INT PRIMARY KEY, data BLOB)", "CREATE TABLE big (id INTEGER PRIMARY KEY)",
                    numbers + "INSERT INTO big SELECT n FROM seq", "CREATE TABLE fits (id INTEGER PRIMARY KEY)",
                    numbers + "INSERT INTO fits SELECT n FROM seq WHERE n <= 100000",
                    "CREATE TABLE renamed (id INTEGER PRIMARY KEY)"});
    // renamed differs from the source only in the case of its key column. SQLite itself ignores
    // that case, but the sync matches column names exactly and reports the key as missing.
    execute("dst", {"CREATE TABLE fits (id INTEGER PRIMARY KEY)", "CREATE TABLE renamed (ID INTEGER PRIMARY KEY)"});
    struct Case {
        const char* table;
        std::string error;
    };
    const Case cases[] = {
        {"pair", "Data sync needs a single-column primary key on the table."},
        {"none", "Data sync needs a single-column primary key on the table."},
        {"bin", "`bin` has a binary column (`data` BLOB), which this sync cannot compare or carry without corrupting "
                "it."},
        {"big", "`big` has more than 100000 rows — too large for data sync"},
        {"renamed", "primary key not found in target"},
    };
    // Deletes and apply are both off, so the refusals are shown to hold for a plain preview as
    // well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(call_error("data_sync", sync_args("main", "main", c.table, false, false)),
                  "command failed: " + c.error);
    }
    // An empty side is compared like any other: an empty source with
    // deletes clears the target.
    execute("dst", {"CREATE TABLE emptied (id INTEGER PRIMARY KEY)", "INSERT INTO emptied VALUES (1), (2)"});
    execute("src", {"CREATE TABLE emptied (id INTEGER PRIMARY KEY)"});
    EXPECT_EQ(call_as<DataSyncResult>("data_sync", sync_args("main", "main", "emptied", true, true)).applied, 2u);
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM emptied"), "0");
    // Exactly 100000 rows are still compared.
    auto fits = call_as<DataSyncResult>("data_sync", sync_args("main", "main", "fits", false, false));
    // The target table is empty, so each source row becomes an insert. The count is complete even
    // though the preview list is cut to 500.
    EXPECT_EQ(fits.inserts, 100000);
    EXPECT_EQ(fits.statements.size(), 500u);
}

TEST_F(DataSync, GuardsTheTargetOnlyWhenApplying) {
    model::ConnConfig live;
    // The refusal message quotes this name.
    live.name = "live";
    const std::vector<std::string> table = {"CREATE TABLE t (id INTEGER PRIMARY KEY)", "INSERT INTO t VALUES (1)"};
    ASSERT_TRUE(open_sqlite("src", {}, table));
    ASSERT_TRUE(open_sqlite("dst", live));
    execute("dst", {"CREATE TABLE t (id INTEGER PRIMARY KEY)"});
    // A preview writes nothing, so it runs against the production target without confirmation.
    EXPECT_EQ(call_as<DataSyncResult>("data_sync", sync_args("main", "main", "t", false, false)).inserts, 1);
    EXPECT_EQ(call_error("data_sync", sync_args("main", "main", "t", false, true)),
              "command failed: PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'live'.");
    // One applied row also shows that the refused call wrote nothing: had row 1 already been
    // inserted, the tables would match and applied would be 0.
    EXPECT_EQ(call_as<DataSyncResult>("data_sync", sync_args("main", "main", "t", false, true, true)).applied, 1u);
}

// A MariaDB target with columns its server writes itself, synced from
// MariaDB (which stamps its own rows too) or from a SQLite file (false,
// true). Row 1 changed on the target, row 2 on the source, row 3 alike,
// row 4 only in the source, row 5 only in the target.
class DataSyncServerSetColumns : public DataSync, public testing::WithParamInterface<bool> {};

TEST_P(DataSyncServerSetColumns, AppliedRowsEqualTheSourceAndNothingIsLeft) {
    const bool from_sqlite = GetParam();
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", "ZC_ZERADEZA_PORT"));
    const auto t = db::quote_ident(target_db) + ".`t`";
    // Both sides start from this same text, so rows 1 to 3 are equal until one side is changed on
    // purpose. The fractions have three digits at most, to fit DATETIME(3).
    const std::string rows = "(1, 'one', 1, '2020-01-01 00:00:01', '2020-01-01 00:00:01.500'), "
                             "(2, 'two', 2, '2020-01-02 00:00:02', NULL), "
                             "(3, 'three', 3, '2020-01-03 00:00:03', '2020-01-03 00:00:03.250')";
    // The generated columns are left out because MariaDB computes them and does not take values
    // for them.
    const std::string columns = "(id, a, n, last_update, touched)";
    std::string source_db = "main";
    std::string s = "t";
    if (from_sqlite) {
        ASSERT_TRUE(open_sqlite("src"));
        // Stored as the target's computed columns would hold them.
        execute("src",
                {"CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, n INT, last_update TEXT, touched TEXT, "
                 "doubled INT, tripled INT)",
                 "INSERT INTO t " + columns + " VALUES " + rows + ", (4, 'four', 4, '2020-01-04 00:00:04', NULL)",
                 "UPDATE t SET n = 20, last_update = '2021-06-01 12:00:00', touched = '2021-06-01 12:00:00.125' "
                 "WHERE id = 2",
                 "UPDATE t SET doubled = n * 2, tripled = n * 3"});
    } else {
        source_db = open_mariadb("src", "ZC_MARIADB_PORT");
        ASSERT_FALSE(source_db.empty());
        // From here on s names the source table for either kind of source, bare for SQLite and
        // qualified for MariaDB, so the later queries need no branch.
        s = db::quote_ident(source_db) + ".`t`";
    }
    // Covers both kinds of stamp, a NOT NULL one in whole seconds and a nullable one in
    // milliseconds, and both kinds of generated column, VIRTUAL and STORED.
    const std::string server_set = " (id INT PRIMARY KEY, a VARCHAR(10), n INT, last_update TIMESTAMP NOT NULL DEFAULT "
                                   "CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, touched DATETIME(3) NULL ON UPDATE "
                                   "CURRENT_TIMESTAMP(3), doubled INT AS (n * 2) VIRTUAL, tripled INT AS (n * 3) "
                                   "STORED)";
    if (!from_sqlite)
        execute("src", {"CREATE TABLE " + s + server_set,
                        "INSERT INTO " + s + " " + columns + " VALUES " + rows +
                            ", (4, 'four', 4, '2020-01-04 00:00:04', NULL)",
                        // The source's server stamps the changed row.
                        "UPDATE " + s + " SET n = 20 WHERE id = 2"});
    // Assigning a column to itself keeps ON UPDATE from firing, so row 1 differs from the source
    // in a alone.
    execute("dst",
            {"CREATE TABLE " + t + server_set,
             "INSERT INTO " + t + " " + columns + " VALUES " + rows + ", (5, 'five', 5, '2020-01-05 00:00:05', NULL)",
             // Keeping the stamp here, as a second client may.
             "UPDATE " + t + " SET a = 'ONE', last_update = last_update, touched = touched WHERE id = 1"});

    // With a MariaDB source the stamp is the server's clock at the time of the UPDATE, so the
    // expected text has to be read back. The checks below make sure both values can be
    // dereferenced and that the stamp really moved, without which row 2 would test only n.
    const auto stamp = fetch("src", "SELECT last_update, touched FROM " + s + " WHERE id = 2");
    ASSERT_EQ(stamp.rows.size(), 1u);
    ASSERT_TRUE(stamp.rows[0][0] && stamp.rows[0][1]);
    ASSERT_NE(*stamp.rows[0][0], "2020-01-02 00:00:02");
    auto preview = call_as<DataSyncResult>("data_sync", sync_args(source_db, target_db, "t", true, false));
    // The stamped columns are assigned in every UPDATE, equal or not; the
    // generated ones never, though row 2's differ.
    const Strings expected = {
        "UPDATE " + t +
            " SET `a` = 'one', `last_update` = '2020-01-01 00:00:01', `touched` = '2020-01-01 00:00:01.500' WHERE "
            "`id` = 1;",
        "UPDATE " + t + " SET `n` = '20', `last_update` = '" + *stamp.rows[0][0] + "', `touched` = '" +
            *stamp.rows[0][1] + "' WHERE `id` = 2;",
        "INSERT INTO " + t +
            " (`id`, `a`, `n`, `last_update`, `touched`) VALUES ('4', 'four', '4', '2020-01-04 00:00:04', NULL);",
        "DELETE FROM " + t + " WHERE `id` = 5;",
    };
    auto sorted = [](Strings lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sorted(preview.statements), sorted(expected));

    auto applied = call_as<DataSyncResult>("data_sync", sync_args(source_db, target_db, "t", true, true));
    // Comparing with an empty list, not just testing for emptiness, prints the messages when the
    // apply fails.
    EXPECT_EQ(applied.errors, Strings{});
    EXPECT_EQ(applied.applied, 4u);
    const std::string all = "SELECT id, a, n, last_update, touched, doubled, tripled FROM ";
    // Includes the generated columns, which the target server has recomputed from the synced n.
    EXPECT_EQ(fetch("dst", all + t + " ORDER BY id").rows, fetch("src", all + s + " ORDER BY id").rows);
    // A second preview would show updates again if the server had replaced any stamp during the
    // apply.
    auto again = call_as<DataSyncResult>("data_sync", sync_args(source_db, target_db, "t", true, false));
    EXPECT_EQ(again.statements, (Strings{"-- data is already in sync"}));
}

// The generator turns the bool into a readable test suffix, false for MariaDb and true for Sqlite.
INSTANTIATE_TEST_SUITE_P(Sources, DataSyncServerSetColumns, testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Sqlite") : std::string("MariaDb"); });

} // namespace
} // namespace zeradeza_client::commands
