// SQLite columns that keep each value's storage class (no declared type, a
// BLOB type, or ANY in a STRICT table) against real SQLite files: filters
// find a value shown in either class, edits leave a number a number, and
// data sync, transfer, the slice and structure sync tell the integer 5 from
// the text '5' as SQLite does, in keys as in values. Typed columns, and ANY
// in an ordinary table, keep the statements they always had.
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"

#include <algorithm>

namespace zeradeza_client::commands {
namespace {

using Strings = std::vector<std::string>;
using tools::browse::BrowsePage;
using tools::browse::Filter;
using tools::browse::Sort;

// The rows every filter case reads: an integer, the same number as a text, a
// real, a text and a NULL, each as the column stores it.
const Strings STORED = {"5", "'5'", "4.5", "'x'", "NULL"};

class SqliteClasses : public DataToolTest {
protected:
    BrowsePage browse(const std::string& id, const std::string& table, std::vector<Filter> filters = {}) {
        return call_as<BrowsePage>("browse_table",
                                   command_args(id, std::string("main"), table, std::optional<std::string>(),
                                                std::uint32_t{1000}, filters, std::vector<Sort>{}));
    }

    // The keys of the rows a filter finds, in key order.
    Strings found(const std::string& id, const std::string& table, const Filter& filter) {
        Strings keys;
        for (const auto& row : browse(id, table, {filter}).rows)
            keys.push_back(row.at(0).value_or("NULL"));
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // typeof and quote of each row's v, in key order.
    std::vector<model::Row> held(const std::string& id, const std::string& table) {
        return fetch(id, "SELECT typeof(v), quote(v) FROM " + table + " ORDER BY k").rows;
    }
};

// A filter on a column that converts nothing finds a value shown as the
// operand in both classes (= and ≠), and orders as the page does: numbers
// by value, then every text, as SQLite sorts the column.
TEST_F(SqliteClasses, FiltersFindAValueInEitherClass) {
    struct Case {
        std::string op;
        std::string operand;
        Strings keys;
    };
    const std::vector<Case> cases = {
        {"eq", "5", {"1", "2"}},
        {"ne", "5", {"3", "4"}},
        {"lt", "5", {"3"}},
        {"le", "5", {"1", "3"}},
        {"gt", "4", {"1", "2", "3", "4"}},
        {"ge", "5", {"1", "2", "4"}},
        {"eq", "4.5", {"3"}},
        {"eq", "x", {"4"}},
        {"ne", "x", {"1", "2", "3"}},
        {"lt", "x", {"1", "2", "3"}},
        {"gt", "x", {}},
        // A number with a leading zero is a text, as in a postcode.
        {"eq", "007", {}},
    };
    // Each table: its name, then what follows "v" up to the table's end.
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"plain", ")"}, {"blobby", " BLOB)"}, {"tight", " ANY) STRICT"}};
    std::vector<std::string> setup;
    for (const auto& [table, declared] : tables) {
        setup.push_back("CREATE TABLE " + table + " (k INTEGER PRIMARY KEY, v" + declared);
        for (std::size_t i = 0; i < STORED.size(); ++i)
            setup.push_back("INSERT INTO " + table + " VALUES (" + std::to_string(i + 1) + ", " + STORED[i] + ")");
    }
    ASSERT_TRUE(open_sqlite("lite", {}, setup));
    for (const auto& [table, declared] : tables)
        for (const auto& c : cases) {
            SCOPED_TRACE(table + " " + c.op + " " + c.operand);
            EXPECT_EQ(found("lite", table, {"v", c.op, c.operand}), c.keys);
        }
    // The statement names both classes for = and ≠, and the number for an order.
    EXPECT_EQ(browse("lite", "plain", {{"v", "eq", "5"}}).rows.size(), 2u);
}

// Columns whose type converts what they store keep the statements they
// always had: the operand a quoted text, which the column's affinity reads.
TEST_F(SqliteClasses, TypedColumnsKeepTheirStatements) {
    // ANY in an ordinary table is only a name, of numeric affinity.
    const Strings types = {"INTEGER", "TEXT", "NUMERIC", "REAL", "ANY"};
    std::vector<std::string> setup;
    for (const auto& type : types) {
        setup.push_back("CREATE TABLE t_" + type + " (k INTEGER PRIMARY KEY, v " + type + ")");
        for (std::size_t i = 0; i < STORED.size(); ++i)
            setup.push_back("INSERT INTO t_" + type + " VALUES (" + std::to_string(i + 1) + ", " + STORED[i] + ")");
    }
    ASSERT_TRUE(open_sqlite("lite", {}, setup));
    const std::vector<std::pair<std::string, std::string>> operators = {{"eq", "="},  {"ne", "<>"}, {"lt", "<"},
                                                                        {"le", "<="}, {"gt", ">"},  {"ge", ">="}};
    for (const auto& type : types)
        for (const auto& [op, sql] : operators)
            for (const std::string operand : {"5", "4.5", "x"}) {
                SCOPED_TRACE(type + " " + op + " " + operand);
                Strings expected;
                for (const auto& row :
                     fetch("lite", "SELECT k FROM t_" + type + " WHERE v " + sql + " '" + operand + "' ORDER BY k")
                         .rows)
                    expected.push_back(row.at(0).value_or("NULL"));
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(found("lite", "t_" + type, {"v", op, operand}), expected);
            }
}

// A typed text that reads as a number goes into a column that converts
// nothing as that number, whatever class the cell held before; anything
// else as a text. Typed columns convert as their affinity does.
TEST_F(SqliteClasses, EditsWriteANumberAsANumber) {
    struct Case {
        std::string type;
        std::string stored;
        std::string typed;
        model::Row held;
        bool strict = false;
    };
    const std::vector<Case> cases = {
        {"", "5", "6", {"integer", "6"}},
        {"", "'x'", "6", {"integer", "6"}},
        {"", "5", "-12", {"integer", "-12"}},
        {"", "5", "1.5", {"real", "1.5"}},
        {"", "5", "abc", {"text", "'abc'"}},
        {"", "5", "007", {"text", "'007'"}},
        {"", "5", " 6", {"text", "' 6'"}},
        // Beyond 64 bits a number would be rounded to a double: its digits stay a text.
        {"", "5", "99999999999999999999", {"text", "'99999999999999999999'"}},
        {"BLOB", "5", "6", {"integer", "6"}},
        {"BLOB", "'x'", "2.5e3", {"real", "2500.0"}},
        {"INTEGER", "'x'", "6", {"integer", "6"}},
        {"TEXT", "5", "6", {"text", "'6'"}},
        {"NUMERIC", "5", "1.50", {"real", "1.5"}},
        {"REAL", "5", "6", {"real", "6.0"}},
        // ANY converts nothing in a STRICT table, and is numeric elsewhere.
        {"ANY", "'x'", "6", {"integer", "6"}, true},
        {"ANY", "5", "2.5", {"real", "2.5"}, true},
        {"ANY", "5", "007", {"text", "'007'"}, true},
        {"ANY", "5", "abc", {"text", "'abc'"}, true},
        {"ANY", "'x'", "007", {"integer", "7"}},
    };
    std::vector<std::string> setup;
    for (std::size_t i = 0; i < cases.size(); ++i)
        setup.push_back("CREATE TABLE c" + std::to_string(i) + " (k INTEGER PRIMARY KEY, v " + cases[i].type + ")" +
                        (cases[i].strict ? " STRICT" : "") + "; INSERT INTO c" + std::to_string(i) + " VALUES (1, " +
                        cases[i].stored + ")");
    ASSERT_TRUE(open_sqlite("lite", {}, setup));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto table = "c" + std::to_string(i);
        SCOPED_TRACE("'" + c.type + "'" + (c.strict ? " STRICT " : " ") + c.stored + " <- " + c.typed);
        tools::edit::ChangeSet changes{.database = "main",
                                       .table = table,
                                       .pk_column = "k",
                                       .updates = {{"1", {{"v", c.typed}}}},
                                       .inserts = {{{{"k", "2"}, {"v", c.typed}}}},
                                       .deletes = {}};
        const auto preview = call_as<Strings>("preview_changes", command_args(std::string("lite"), changes));
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(std::string("lite"), changes, false)), 2u);
        EXPECT_EQ(held("lite", table), (std::vector<model::Row>{c.held, c.held}));
        // The preview is the statement sent: a number bare, a text quoted.
        ASSERT_EQ(preview.size(), 2u);
        const bool loose = c.type.empty() || c.strict;
        const auto literal = c.held[0] == "text" && loose ? "'" + c.typed + "'" : c.typed;
        if (loose) {
            EXPECT_EQ(preview[1], "UPDATE `" + table + "` SET `v` = " + literal + " WHERE `k` = 1;");
        }
    }
}

zc_test::Bytes table_sync_args(const std::string& source, const std::string& source_db, const std::string& table,
                               const std::string& target = "dst") {
    return data_sync_args(source, source_db, target, "main", table);
}

// The kinds of column that keep classes, for tables of one or more such
// columns: without a type, and ANY in a STRICT table.
struct Keeping {
    // What follows each column's name.
    std::string type;
    // What follows the column list.
    std::string table;
};
const std::vector<Keeping> KEEPING = {{"", ""}, {" ANY", " STRICT"}};

// Data sync finds the integer 5 and the text '5' different, as SQLite does,
// and writes each value in the class the source holds it in; numbers of
// either class are one value. Of a blob only its size is read: it is never
// written, nor taken as equal to the target's.
TEST_F(SqliteClasses, DataSyncComparesValuesAndClasses) {
    ZC_REQUIRE_DB(maria_db, open_mariadb("maria"));
    execute("maria", {"CREATE TABLE " + db::quote_ident(maria_db) + ".u (k INT PRIMARY KEY, n INT, s VARCHAR(5))",
                      "INSERT INTO " + db::quote_ident(maria_db) + ".u VALUES (1, 5, '5')"});
    for (std::size_t d = 0; d < KEEPING.size(); ++d) {
        const auto& [type, strict] = KEEPING[d];
        SCOPED_TRACE(type + strict);
        const auto src = "src" + std::to_string(d);
        const auto dst = "dst" + std::to_string(d);
        ASSERT_TRUE(open_sqlite(src, {},
                                {"CREATE TABLE t (k INTEGER PRIMARY KEY, v" + type + ")" + strict,
                                 "INSERT INTO t VALUES (1, 5), (2, '6'), (3, 'x'), (4, 2.0), (5, 7), (7, 0), (8, 2.5), "
                                 "(10, 'ab')"}));
        ASSERT_TRUE(
            open_sqlite(dst, {},
                        {"CREATE TABLE t (k INTEGER PRIMARY KEY, v" + type + ")" + strict,
                         "INSERT INTO t VALUES (1, '5'), (2, 6), (3, 'x'), (4, 2), (6, 8), (7, '0'), (8, '2.5'), "
                         "(10, X'6162')"}));
        auto sync = call_as<tools::sync::DataSyncResult>("data_sync", table_sync_args(src, "main", "t", dst));
        EXPECT_EQ(sync.errors, Strings{});
        // The key column is typed: its keys stay quoted texts it converts.
        EXPECT_EQ(sync.statements,
                  (Strings{"UPDATE `t` SET `v` = 5 WHERE `k` = '1';", "UPDATE `t` SET `v` = '6' WHERE `k` = '2';",
                           "INSERT INTO `t` (`k`, `v`) VALUES ('5', 7);", "UPDATE `t` SET `v` = 0 WHERE `k` = '7';",
                           "UPDATE `t` SET `v` = 2.5 WHERE `k` = '8';", "UPDATE `t` SET `v` = 'ab' WHERE `k` = '10';",
                           "DELETE FROM `t` WHERE `k` = '6';"}));
        // The integer 2 and the real 2.0 are one value to SQLite, and stay.
        EXPECT_EQ(held(dst, "t"), (std::vector<model::Row>{{"integer", "5"},
                                                           {"text", "'6'"},
                                                           {"text", "'x'"},
                                                           {"integer", "2"},
                                                           {"integer", "7"},
                                                           {"integer", "0"},
                                                           {"real", "2.5"},
                                                           {"text", "'ab'"}}));
        sync = call_as<tools::sync::DataSyncResult>("data_sync", table_sync_args(src, "main", "t", dst));
        EXPECT_EQ(sync.statements, Strings{"-- data is already in sync"});

        // From another engine the source column's type tells the class.
        execute(dst, {"CREATE TABLE u (k INTEGER PRIMARY KEY, n" + type + ", s" + type + ")" + strict,
                      "INSERT INTO u VALUES (1, '5', 5)"});
        sync = call_as<tools::sync::DataSyncResult>("data_sync", table_sync_args("maria", maria_db, "u", dst));
        EXPECT_EQ(sync.statements, Strings{"UPDATE `u` SET `n` = 5, `s` = '5' WHERE `k` = '1';"});
        EXPECT_EQ(fetch(dst, "SELECT typeof(n), typeof(s) FROM u").rows,
                  (std::vector<model::Row>{{"integer", "text"}}));

        // A blob is compared and written by its bytes, never as the text it
        // would read as: one of another size, one of the same size, and a
        // text of the same bytes all differ.
        execute(src, {"INSERT INTO t VALUES (9, X'00FF'), (11, X'6162'), (12, X'6162')"});
        execute(dst, {"INSERT INTO t VALUES (9, X'0102'), (11, 'ab'), (12, X'6162')"});
        sync = call_as<tools::sync::DataSyncResult>("data_sync", table_sync_args(src, "main", "t", dst));
        EXPECT_EQ(sync.errors, Strings{});
        EXPECT_EQ(sync.statements, (Strings{"UPDATE `t` SET `v` = X'00FF' WHERE `k` = '9';",
                                            "UPDATE `t` SET `v` = X'6162' WHERE `k` = '11';"}));
        const std::string blobs = "SELECT typeof(v), hex(v) FROM t WHERE k IN (9, 11, 12) ORDER BY k";
        EXPECT_EQ(fetch(dst, blobs).rows, fetch(src, blobs).rows);
        sync = call_as<tools::sync::DataSyncResult>("data_sync", table_sync_args(src, "main", "t", dst));
        EXPECT_EQ(sync.statements, Strings{"-- data is already in sync"});
    }
}

// A transfer reads the classes with the rows: where the key names each row
// it pages past a key in the class it is held in (the integer 500 sorts
// before any text, so the next page starts after it among the numbers), and
// it writes each value in its class into a column created without a type.
TEST_F(SqliteClasses, TransfersPageAndWriteInEachClass) {
    // What follows each column's name, and the column list.
    const std::vector<Keeping> tables = {
        // A rowid table's key may hold NULL: read in one stream.
        {"", ""},
        {"", " WITHOUT ROWID"},
        {" ANY", " STRICT"},
        {" ANY", " STRICT, WITHOUT ROWID"},
    };
    for (std::size_t d = 0; d < tables.size(); ++d) {
        const auto& [type, options] = tables[d];
        SCOPED_TRACE(type + options);
        const auto src = "src" + std::to_string(d);
        const auto dst = "dst" + std::to_string(d);
        ASSERT_TRUE(open_sqlite(src, {},
                                {"CREATE TABLE t (k" + type + " PRIMARY KEY, v" + type + ")" + options,
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                                 "INSERT INTO t SELECT i, CASE i % 3 WHEN 0 THEN i WHEN 1 THEN CAST(i AS TEXT) ELSE "
                                 "i + 0.5 END FROM n",
                                 "INSERT INTO t VALUES ('x', 'y'), ('7', 7), ('2.5', '007')"}));
        ASSERT_TRUE(open_sqlite(dst));
        auto report =
            call_as<tools::transfer::TransferReport>("transfer_data", transfer_args(src, "main", dst, "main", {"t"}));
        ASSERT_EQ(report.tables.size(), 1u);
        EXPECT_EQ(report.tables[0].error, std::nullopt);
        EXPECT_EQ(report.total_rows, 603u);
        const std::string held = "SELECT typeof(k), quote(k), typeof(v), quote(v) FROM t ORDER BY k";
        EXPECT_EQ(fetch(dst, held).rows, fetch(src, held).rows);
    }
}

// Every class an ANY column of a STRICT table holds arrives as it is: in
// its class in a new SQLite table, as its text in a new MariaDB one. A blob
// arrives as a blob in SQLite; a MariaDB text column, which would hold it
// as text, refuses it by its bytes, and the refusal leaves nothing behind.
TEST_F(SqliteClasses, TransfersAnAnyColumnOfAStrictTable) {
    ZC_REQUIRE_DB(maria_db, open_unicode_mariadb("maria"));
    ASSERT_TRUE(open_sqlite("src", {},
                            {"CREATE TABLE every (k INTEGER PRIMARY KEY, v ANY) STRICT",
                             "INSERT INTO every VALUES (1, NULL), (2, 7), (3, -2.5), (4, '2.5'), (5, '007'), "
                             "(6, 'x'), (7, 0), (8, '0'), (9, X'00FF')"}));
    ASSERT_TRUE(open_sqlite("lite"));
    struct Target {
        std::string id;
        std::string database;
        std::string refusal;
    };
    auto report = call_as<tools::transfer::TransferReport>("transfer_data",
                                                           transfer_args("src", "main", "maria", maria_db, {"every"}));
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0].error,
              "In the row whose `k` is '9': `v` (longtext) cannot hold a blob as its bytes, and X'00FF' is a blob.");
    EXPECT_EQ(report.total_rows, 0u);
    EXPECT_TRUE(call_as<std::vector<db::catalog::ColumnInfo>>(
                    "describe_table", command_args(std::string("maria"), maria_db, std::string("every")))
                    .empty());
    report = call_as<tools::transfer::TransferReport>("transfer_data",
                                                      transfer_args("src", "main", "lite", "main", {"every"}));
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0].error, std::nullopt);
    EXPECT_EQ(report.total_rows, 9u);
    const std::string held = "SELECT k, typeof(v), quote(v) FROM every ORDER BY k";
    EXPECT_EQ(fetch("lite", held).rows, fetch("src", held).rows);

    execute("src", {"DELETE FROM every WHERE k = 9"});
    report = call_as<tools::transfer::TransferReport>("transfer_data",
                                                      transfer_args("src", "main", "maria", maria_db, {"every"}));
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0].error, std::nullopt);
    EXPECT_EQ(report.total_rows, 8u);
    EXPECT_EQ(fetch("maria", "SELECT k, v FROM " + db::quote_ident(maria_db) + ".every ORDER BY k").rows,
              fetch("src", "SELECT k, v FROM every ORDER BY k").rows);
}

// A TEXT column holds '5' as a text. Synced into a column that keeps
// classes, it stays a text there, key and value alike: written as a number
// it would be another value, which a second compare would then find equal.
TEST_F(SqliteClasses, DataSyncWritesTextsOfATypedColumnAsTexts) {
    ASSERT_TRUE(open_sqlite("src", {},
                            {"CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT)",
                             "INSERT INTO t VALUES ('1', '5'), ('2', '2.5'), ('3', 'x'), ('4', '7')"}));
    ASSERT_TRUE(open_sqlite("dst", {}, {"CREATE TABLE t (k PRIMARY KEY, v)", "INSERT INTO t VALUES ('4', 7)"}));
    auto sync = call_as<tools::sync::DataSyncResult>("data_sync", table_sync_args("src", "main", "t", "dst"));
    EXPECT_EQ(sync.errors, Strings{});
    EXPECT_EQ(
        sync.statements,
        (Strings{"INSERT INTO `t` (`k`, `v`) VALUES ('1', '5');", "INSERT INTO `t` (`k`, `v`) VALUES ('2', '2.5');",
                 "INSERT INTO `t` (`k`, `v`) VALUES ('3', 'x');", "UPDATE `t` SET `v` = '7' WHERE `k` = '4';"}));
    const std::string held = "SELECT typeof(k), k, typeof(v), v FROM t ORDER BY k";
    EXPECT_EQ(fetch("dst", held).rows, fetch("src", held).rows);
    sync = call_as<tools::sync::DataSyncResult>("data_sync", table_sync_args("src", "main", "t", "dst"));
    EXPECT_EQ(sync.statements, Strings{"-- data is already in sync"});
}

// Data sync matches a key in the class it is held in where the key keeps
// classes: the integer 10 and the text '10' are two rows, each UPDATE and
// DELETE reaches its own, a key the target holds only in the other class is
// inserted, and the rows end as the source's, class for class.
TEST_F(SqliteClasses, DataSyncMatchesKeysInTheirClasses) {
    for (std::size_t d = 0; d < KEEPING.size(); ++d) {
        const auto& [type, strict] = KEEPING[d];
        SCOPED_TRACE(type + strict);
        const auto src = "src" + std::to_string(d);
        const auto dst = "dst" + std::to_string(d);
        const auto table = "CREATE TABLE settings (k" + type + " PRIMARY KEY, v" + type + ")" + strict +
                           (strict.empty() ? " WITHOUT ROWID" : ", WITHOUT ROWID");
        ASSERT_TRUE(open_sqlite(src, {},
                                {table, "INSERT INTO settings VALUES (10, 2.5), ('10', 'ten'), (42, 'int'), "
                                        "('42', 'text'), (1000, 1), ('1000', 2), ('x', 0)"}));
        ASSERT_TRUE(open_sqlite(dst, {},
                                {table, "INSERT INTO settings VALUES (10, '2.5'), ('10', 'ten'), ('42', 'text'), "
                                        "(1000, 2), ('1000', 2), ('x', '0'), (99, 'int'), ('99', 'text')"}));
        auto sync = call_as<tools::sync::DataSyncResult>("data_sync", table_sync_args(src, "main", "settings", dst));
        EXPECT_EQ(sync.errors, Strings{});
        EXPECT_EQ(sync.statements,
                  (Strings{"UPDATE `settings` SET `v` = 2.5 WHERE `k` = 10;",
                           "INSERT INTO `settings` (`k`, `v`) VALUES (42, 'int');",
                           "UPDATE `settings` SET `v` = 1 WHERE `k` = 1000;",
                           "UPDATE `settings` SET `v` = 0 WHERE `k` = 'x';", "DELETE FROM `settings` WHERE `k` = 99;",
                           "DELETE FROM `settings` WHERE `k` = '99';"}));
        EXPECT_EQ(sync.applied, 6u);
        const std::string held = "SELECT typeof(k), quote(k), typeof(v), quote(v) FROM settings ORDER BY k";
        EXPECT_EQ(fetch(dst, held).rows, fetch(src, held).rows);
        sync = call_as<tools::sync::DataSyncResult>("data_sync", table_sync_args(src, "main", "settings", dst));
        EXPECT_EQ(sync.statements, Strings{"-- data is already in sync"});
    }

    // A key that holds one class on the target cannot take both rows.
    ASSERT_TRUE(open_sqlite("texts", {}, {"CREATE TABLE settings (k TEXT PRIMARY KEY, v)"}));
    EXPECT_EQ(call_error("data_sync", table_sync_args("src0", "main", "settings", "texts")),
              "command failed: Two source rows have keys that the target's `k` holds as one value, '10', so the target "
              "cannot hold both rows.");
    EXPECT_EQ(scalar("texts", "SELECT count(*) FROM settings"), "0");
}

zc_test::Bytes child_slice_args(const std::string& filter, const std::string& format) {
    return subset_args("lite", "main", "child", filter, 10, false, format);
}

// A slice follows a key in the class it is held in: the child's integer 5
// reaches the parent 5, not the parent '5'; and the slice keeps every class.
TEST_F(SqliteClasses, SlicesFollowAndKeepTheClasses) {
    ScratchDownloads downloads(zc_test::scratch_dir(unique("sqlite-classes")));
    ASSERT_TRUE(open_sqlite("lite", {},
                            {"CREATE TABLE parent (id PRIMARY KEY, note TEXT)",
                             "INSERT INTO parent VALUES (5, 'the integer'), ('5', 'the text')",
                             "CREATE TABLE child (k INTEGER PRIMARY KEY, parent_id REFERENCES parent (id), v)",
                             "INSERT INTO child VALUES (1, 5, 1), (2, '5', 'one')"}));
    auto report = call_as<tools::subset::SubsetReport>("extract_subset", child_slice_args("k = 1", "Sqlite"));
    ASSERT_EQ(report.tables.size(), 2u);
    EXPECT_EQ(report.total_rows, 2u);
    ASSERT_TRUE(open_sqlite_file("slice", report.path));
    EXPECT_EQ(fetch("slice", "SELECT quote(id), note FROM parent").rows,
              (std::vector<model::Row>{{"5", "the integer"}}));
    EXPECT_EQ(fetch("slice", "SELECT quote(parent_id), quote(v) FROM child").rows,
              (std::vector<model::Row>{{"5", "1"}}));

    report = call_as<tools::subset::SubsetReport>("extract_subset", child_slice_args("k = 2", "Sql"));
    const auto script = read_file(report.path);
    EXPECT_NE(script.find("('5', 'the text')"), std::string::npos) << script;
    EXPECT_EQ(script.find("'the integer'"), std::string::npos) << script;
    EXPECT_NE(script.find("('2', '5', 'one')"), std::string::npos) << script;
}

// A slice of a STRICT table declares its ANY column without a type in the
// file, which keeps every class, and writes each value in its class in a
// script.
TEST_F(SqliteClasses, SlicesOfAStrictTableKeepTheClasses) {
    ScratchDownloads downloads(zc_test::scratch_dir(unique("sqlite-strict-slice")));
    ASSERT_TRUE(open_sqlite("lite", {},
                            {"CREATE TABLE tight (k INTEGER PRIMARY KEY, v ANY) STRICT",
                             "INSERT INTO tight VALUES (1, 5), (2, '5'), (3, 2.5), (4, '007'), (5, NULL)"}));
    auto report = call_as<tools::subset::SubsetReport>("extract_subset",
                                                       subset_args("lite", "main", "tight", "", 10, false, "Sqlite"));
    EXPECT_EQ(report.total_rows, 5u);
    ASSERT_TRUE(open_sqlite_file("slice", report.path));
    EXPECT_EQ(scalar("slice", "SELECT type FROM pragma_table_info('tight') WHERE name = 'v'"), "");
    const std::string held = "SELECT k, typeof(v), quote(v) FROM tight ORDER BY k";
    EXPECT_EQ(fetch("slice", held).rows, fetch("lite", held).rows);

    report = call_as<tools::subset::SubsetReport>("extract_subset",
                                                  subset_args("lite", "main", "tight", "", 10, false, "Sql"));
    const auto script = read_file(report.path);
    for (const std::string row : {"('1', 5)", "('2', '5')", "('3', 2.5)", "('4', '007')", "('5', NULL)"})
        EXPECT_NE(script.find(row), std::string::npos) << row << "\n" << script;
}

// Structure sync creates and adds a column without a type as one, on a
// SQLite target, so the target keeps each value's class as the source does;
// so too the ANY column of a STRICT table, which in the ordinary table it
// creates would be numeric. Columns that keep classes are alike whatever
// their names, and an ordinary ANY is not one of them.
TEST_F(SqliteClasses, StructureSyncKeepsAColumnWithoutAType) {
    ASSERT_TRUE(open_sqlite(
        "src", {},
        {"CREATE TABLE fresh (k INTEGER PRIMARY KEY, v)", "CREATE TABLE shared (k INTEGER PRIMARY KEY, v, w BLOB)",
         "CREATE TABLE tight (k ANY PRIMARY KEY, v ANY) STRICT", "CREATE TABLE alike (k INTEGER PRIMARY KEY, v)",
         "CREATE TABLE same (k INTEGER PRIMARY KEY, v ANY) STRICT",
         "CREATE TABLE numeric (k INTEGER PRIMARY KEY, v ANY) STRICT"}));
    ASSERT_TRUE(open_sqlite(
        "dst", {},
        {"CREATE TABLE shared (k INTEGER PRIMARY KEY)", "CREATE TABLE alike (k INTEGER PRIMARY KEY, v ANY) STRICT",
         "CREATE TABLE same (k INTEGER PRIMARY KEY, v)", "CREATE TABLE numeric (k INTEGER PRIMARY KEY, v ANY)"}));
    auto sync = call_as<tools::sync::SyncResult>(
        "structure_sync",
        zc_test::msg().arr(6).str("src").str("main").str("dst").str("main").boolean(true).boolean(false));
    EXPECT_EQ(sync.errors, Strings{});
    EXPECT_EQ(
        sync.statements,
        (Strings{"-- new table: fresh", "CREATE TABLE IF NOT EXISTS `fresh` (`k` INTEGER, `v`, PRIMARY KEY (`k`));",
                 "-- column `numeric`.`v` differs (source ANY (STRICT) nullable=true, target ANY nullable=true) "
                 "— SQLite can't MODIFY COLUMN",
                 "ALTER TABLE `shared` ADD COLUMN `v`;", "ALTER TABLE `shared` ADD COLUMN `w` BLOB;",
                 "-- new table: tight", "CREATE TABLE IF NOT EXISTS `tight` (`k` NOT NULL, `v`, PRIMARY KEY (`k`));"}));
    execute("dst", {"INSERT INTO fresh VALUES (1, 5)", "INSERT INTO shared VALUES (1, 5, 5)",
                    "INSERT INTO tight VALUES ('007', '2.5')"});
    EXPECT_EQ(fetch("dst", "SELECT typeof(v) FROM fresh UNION ALL SELECT typeof(v) FROM shared UNION ALL SELECT "
                           "typeof(k) || ' ' || typeof(v) FROM tight")
                  .rows,
              (std::vector<model::Row>{{"integer"}, {"integer"}, {"text text"}}));
}

} // namespace
} // namespace zeradeza_client::commands
