// browse_table against real tables of 10,000 rows on every engine: every row
// once, in order, through keyset and offset pages, under filters of every
// operator; keys at the top of BIGINT UNSIGNED and long DECIMAL keys; NULL
// and binary keys; keys of every stored type each engine sorts its own way;
// text filters on ClickHouse columns of every type; and the failures the
// command passes on.
#include "table_command_fixture.hpp"

#include "http/http_client.hpp"

#include <algorithm>
#include <functional>
#include <numeric>

namespace zeradeza_client::commands {
namespace {

using tools::browse::BrowsePage;
using tools::browse::Filter;
using tools::browse::Sort;

constexpr std::uint64_t ROWS = 10000;

// The rows every engine's `items` table holds: id 1 to 10,000; grp = id % 7;
// name 'n' followed by 100000 + id, except four names that carry LIKE's
// wildcards, its escape character and a quote; note NULL for every fifth
// row, else 'x' followed by id % 3.
struct Item {
    std::uint64_t id;
    std::uint64_t grp;
    std::string name;
    std::optional<std::string> note;
};

std::vector<Item> model_items() {
    std::vector<Item> items;
    for (std::uint64_t id = 1; id <= ROWS; ++id) {
        std::string name = "n" + std::to_string(100000 + id);
        if (id == 1) name = "a%b";
        if (id == 2) name = "a_b";
        if (id == 3) name = "a\\b";
        if (id == 4) name = "a'b";
        std::optional<std::string> note;
        if (id % 5 != 0) note = "x" + std::to_string(id % 3);
        items.push_back({id, id % 7, name, note});
    }
    return items;
}

std::string name_sql(const char* id, const char* concat_open, const char* concat_close) {
    return std::string("CASE WHEN ") + id + " = 1 THEN 'a%b' WHEN " + id + " = 2 THEN 'a_b' WHEN " + id +
           " = 3 THEN 'a\\\\b' WHEN " + id + " = 4 THEN 'a''b' ELSE " + concat_open + id + concat_close + " END";
}

class BrowseTable : public TableCommandTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    void SetUp() override {
        open_engine(GetParam(), std::string("browse-") + GetParam().name);
        if (IsSkipped() || HasFatalFailure()) return;
        const auto items = table("items");
        switch (m_engine) {
        case Engine::Sqlite:
            execute({"CREATE TABLE items (id INTEGER PRIMARY KEY, grp INTEGER NOT NULL, name TEXT NOT NULL, note "
                     "TEXT)",
                     "INSERT INTO items WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < "
                     "10000) SELECT n, n % 7, " +
                         // SQLite keeps a backslash as it is.
                         std::string("CASE WHEN n = 1 THEN 'a%b' WHEN n = 2 THEN 'a_b' WHEN n = 3 THEN 'a\\b' WHEN "
                                     "n = 4 THEN 'a''b' ELSE 'n' || (100000 + n) END") +
                         ", CASE WHEN n % 5 = 0 THEN NULL ELSE 'x' || (n % 3) END FROM s"});
            break;
        case Engine::ClickHouse:
            execute({"CREATE TABLE " + items +
                         " (id UInt64, grp UInt64, name String, note Nullable(String)) ENGINE = MergeTree() ORDER "
                         "BY id",
                     "INSERT INTO " + items + " SELECT number + 1, (number + 1) % 7, " +
                         name_sql("(number + 1)", "concat('n', toString(100000 + ", "))") +
                         ", if((number + 1) % 5 = 0, NULL, concat('x', toString((number + 1) % 3))) FROM "
                         "numbers(10000)"});
            break;
        default:
            execute({"CREATE TABLE " + items +
                         " (id BIGINT UNSIGNED NOT NULL PRIMARY KEY, grp INT NOT NULL, name VARCHAR(20) NOT NULL, "
                         "note VARCHAR(5) NULL) ENGINE=InnoDB",
                     "INSERT INTO " + items + " SELECT n, n % 7, " + name_sql("n", "CONCAT('n', 100000 + ", ")") +
                         ", CASE WHEN n % 5 = 0 THEN NULL ELSE CONCAT('x', n % 3) END FROM " + mysql_numbers(4),
                     "ANALYZE TABLE " + items});
        }
    }

    bool keyset() const { return m_engine != Engine::ClickHouse; }

    // The ids the model keeps under `keep`, in id order.
    static std::vector<std::uint64_t> model_ids(const std::function<bool(const Item&)>& keep) {
        std::vector<std::uint64_t> out;
        for (const auto& item : model_items())
            if (keep(item)) out.push_back(item.id);
        return out;
    }
};

TEST_P(BrowseTable, EveryRowOnceInKeyOrder) {
    // ClickHouse pages by offset, ordered by every column (the key first
    // here), so it too must give every row once in key order.
    std::size_t pages = 0;
    const auto rows = browse_all("items", 1000, {}, {}, &pages);
    EXPECT_EQ(pages, 10u);
    ASSERT_EQ(rows.size(), ROWS);
    EXPECT_EQ(ids(rows), model_ids([](const Item&) { return true; }));
    EXPECT_EQ(rows[0], (model::Row{"1", "1", "a%b", "x1"}));
    EXPECT_EQ(rows[4], (model::Row{"5", "5", "n100005", std::nullopt}));

    const auto first = browse("items", std::nullopt, 1000);
    EXPECT_EQ(first.columns, (std::vector<std::string>{"id", "grp", "name", "note"}));
    EXPECT_EQ(first.column_types.size(), 4u);
    EXPECT_TRUE(first.has_more);
    if (keyset()) {
        EXPECT_EQ(first.keyset_column, "id");
        EXPECT_EQ(first.next_cursor, "1000");
    } else {
        EXPECT_FALSE(first.keyset_column);
        EXPECT_EQ(first.next_cursor, "1000");
        EXPECT_EQ(browse("items", "9000", 1000).next_cursor, std::nullopt);
    }
    if (m_engine == Engine::Sqlite)
        EXPECT_FALSE(first.total_estimate);
    else if (m_engine == Engine::ClickHouse)
        EXPECT_EQ(first.total_estimate, static_cast<std::int64_t>(ROWS));
    else
        EXPECT_TRUE(first.total_estimate);
}

TEST_P(BrowseTable, SortedPagesComeByOffset) {
    const std::vector<Sort> sort = {{"grp", "DESC"}, {"id", "asc"}};
    const auto first = browse("items", std::nullopt, 1000, {}, sort);
    EXPECT_FALSE(first.keyset_column);
    EXPECT_EQ(first.next_cursor, "1000");
    EXPECT_EQ(browse("items", "1000", 1000, {}, sort).next_cursor, "2000");

    auto items = model_items();
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.grp > b.grp; });
    std::vector<std::uint64_t> expected;
    for (const auto& item : items)
        expected.push_back(item.id);
    EXPECT_EQ(ids(browse_all("items", 1000, {}, sort)), expected);
}

TEST_P(BrowseTable, FiltersOfEveryOperator) {
    struct Case {
        const char* name;
        std::vector<Filter> filters;
        std::function<bool(const Item&)> keep;
    };
    const std::vector<Case> cases = {
        {"eq", {{"name", "eq", "n100010"}}, [](const Item& i) { return i.id == 10; }},
        {"eq_numeric", {{"grp", "eq", "3"}}, [](const Item& i) { return i.grp == 3; }},
        {"eq_without_value", {{"note", "eq", std::nullopt}}, [](const Item&) { return false; }},
        {"ne", {{"note", "ne", "x1"}}, [](const Item& i) { return i.note && *i.note != "x1"; }},
        {"lt", {{"name", "lt", "n100100"}}, [](const Item& i) { return i.id < 100; }},
        {"le", {{"name", "le", "n100100"}}, [](const Item& i) { return i.id <= 100; }},
        {"gt", {{"name", "gt", "n109900"}}, [](const Item& i) { return i.id > 9900; }},
        {"ge", {{"name", "ge", "n109900"}}, [](const Item& i) { return i.id >= 9900; }},
        {"ge_numeric", {{"id", "ge", "9990"}}, [](const Item& i) { return i.id >= 9990; }},
        {"starts", {{"name", "starts", "n10999"}}, [](const Item& i) { return i.id >= 9990 && i.id <= 9999; }},
        {"starts_quote", {{"name", "starts", "a'"}}, [](const Item& i) { return i.id == 4; }},
        {"contains_percent", {{"name", "contains", "%"}}, [](const Item& i) { return i.id == 1; }},
        {"contains_underscore", {{"name", "contains", "_"}}, [](const Item& i) { return i.id == 2; }},
        {"contains_backslash", {{"name", "contains", "\\"}}, [](const Item& i) { return i.id == 3; }},
        {"contains_without_value", {{"note", "contains", std::nullopt}}, [](const Item& i) { return !!i.note; }},
        {"isnull", {{"note", "isnull", std::nullopt}}, [](const Item& i) { return !i.note; }},
        {"notnull", {{"note", "notnull", "ignored"}}, [](const Item& i) { return !!i.note; }},
        {"all_of_them",
         {{"note", "notnull", std::nullopt}, {"name", "starts", "n1000"}, {"bad", "EQ", "x"}},
         [](const Item& i) { return i.note && i.id >= 5 && i.id <= 99; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = model_ids(c.keep);
        // Key order (keyset pages where the engine has them) and a sort (offset pages).
        if (m_engine != Engine::ClickHouse) {
            EXPECT_EQ(ids(browse_all("items", 1000, c.filters)), expected);
        }
        EXPECT_EQ(ids(browse_all("items", 700, c.filters, {{"id", "asc"}})), expected);
    }
}

TEST_P(BrowseTable, PageSizeLimits) {
    const auto one = browse("items", std::nullopt, 0);
    EXPECT_EQ(one.rows.size(), 1u);
    EXPECT_TRUE(one.has_more);
    EXPECT_EQ(browse("items", std::nullopt, 10000, {}, {{"id", "asc"}}).rows.size(), 5000u);
}

TEST_P(BrowseTable, Failures) {
    EXPECT_EQ(call_error("browse_table",
                         command_args(std::string("nope"), m_db, std::string("items"), std::optional<std::string>(),
                                      std::uint32_t{10}, std::vector<Filter>{}, std::vector<Sort>{})),
              "command failed: no open connection with id 'nope'");
    // A filter on a column the table lacks reaches the server, whose error fails the page.
    const auto error = call_error("browse_table", browse_args("items", std::nullopt, 10, {{"missing", "eq", "1"}}));
    EXPECT_TRUE(error.starts_with("command failed: ")) << error;
    EXPECT_NE(error.find(m_engine == Engine::ClickHouse ? "ClickHouse" : "missing"), std::string::npos) << error;
}

TEST_P(BrowseTable, EmptyTable) {
    if (m_engine == Engine::ClickHouse)
        execute({"CREATE TABLE " + table("empty") + " (id UInt64) ENGINE = MergeTree() ORDER BY id"});
    else
        execute({"CREATE TABLE " + table("empty") + " (id INTEGER PRIMARY KEY)"});
    const auto page = browse("empty", std::nullopt, 1000);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_FALSE(page.has_more);
    EXPECT_FALSE(page.next_cursor);
    // Every engine names the table's column, which the grid heads its
    // header with (ClickHouse in its result, the others from the catalogue).
    EXPECT_EQ(page.columns, std::vector<std::string>{"id"});
    EXPECT_EQ(page.column_types.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, BrowseTable,
                         ::testing::Values(MYSQL_WIRE_ENGINES[0], MYSQL_WIRE_ENGINES[1],
                                           EngineCase{"Sqlite", model::Engine::Sqlite}, CLICKHOUSE_SERVERS[0],
                                           CLICKHOUSE_SERVERS[1]),
                         engine_case_name);

class BrowseKeys : public TableCommandTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    void SetUp() override { open_engine(GetParam(), std::string("browse-keys-") + GetParam().name); }

    // Every key of `name` through pages of `limit` rows, checked for keyset mode.
    std::vector<std::string> keys(const std::string& name, std::uint32_t limit) {
        std::vector<std::string> out;
        for (const auto& row : browse_all(name, limit))
            out.push_back(row.at(0).value_or("NULL"));
        EXPECT_EQ(browse(name, std::nullopt, limit).keyset_column, "k");
        return out;
    }
};

TEST_P(BrowseKeys, KeysBeyondADoublesPrecisionPageWithoutSkippingOrRepeating) {
    // Neighbouring keys that a double would round to one value.
    execute({"CREATE TABLE " + table("big") + " (k BIGINT UNSIGNED NOT NULL PRIMARY KEY, v INT)",
             "INSERT INTO " + table("big") + " SELECT 18446744073709551615 - (n - 1), n FROM " + mysql_numbers(2) +
                 " WHERE n <= 25",
             "CREATE TABLE " + table("dec") + " (k DECIMAL(32,6) NOT NULL PRIMARY KEY, v INT)",
             "INSERT INTO " + table("dec") + " SELECT 98765432109876543210.000000 + n * 0.000001, n FROM " +
                 mysql_numbers(2) + " WHERE n <= 25"});
    std::vector<std::string> big;
    std::vector<std::string> dec;
    for (int n = 24; n >= 0; --n)
        big.push_back(std::to_string(18446744073709551615ull - static_cast<unsigned>(n)));
    for (int n = 0; n <= 24; ++n)
        dec.push_back("98765432109876543210.0000" + std::string(n + 1 < 10 ? "0" : "") + std::to_string(n + 1));
    EXPECT_EQ(keys("big", 4), big);
    EXPECT_EQ(keys("dec", 4), dec);
}

TEST_P(BrowseKeys, BinaryKeysPageByOffset) {
    execute({"CREATE TABLE " + table("bin") + " (k VARBINARY(4) NOT NULL PRIMARY KEY, v INT)",
             "INSERT INTO " + table("bin") + " VALUES (0x00, 1), (0x01, 2), (0x02, 3), (0xFF, 4), (0x0100, 5)"});
    const auto page = browse("bin", std::nullopt, 2);
    EXPECT_FALSE(page.keyset_column);
    EXPECT_EQ(page.next_cursor, "2");
    std::vector<std::string> values;
    for (const auto& row : browse_all("bin", 2))
        values.push_back(row.at(1).value_or("NULL"));
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "5", "3", "4"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, BrowseKeys, ::testing::ValuesIn(MYSQL_WIRE_ENGINES), engine_case_name);

class BrowseSqlite : public TableCommandTest {
protected:
    void SetUp() override { open_engine({"Sqlite", model::Engine::Sqlite}, "browse-sqlite"); }
};

TEST_F(BrowseSqlite, NullKeysComeFirstAndPagingGoesOnPastThem) {
    // SQLite lets a non-integer primary key hold NULLs; they sort first, in
    // row id order, and a page that ends on one still has a cursor.
    execute({"CREATE TABLE nk (k TEXT PRIMARY KEY, v INTEGER)",
             "INSERT INTO nk VALUES (NULL, 1), ('b', 3), (NULL, 2), ('a', 4)"});
    const auto first = browse("nk", std::nullopt, 1);
    EXPECT_EQ(first.keyset_column, "k");
    ASSERT_EQ(first.rows.size(), 1u);
    EXPECT_EQ(first.rows[0][0], std::nullopt);
    EXPECT_TRUE(first.has_more);
    EXPECT_TRUE(first.next_cursor);
    EXPECT_EQ(first.row_keys, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(browse_all("nk", 1),
              (std::vector<model::Row>{{std::nullopt, "1"}, {std::nullopt, "2"}, {"a", "4"}, {"b", "3"}}));
    // A page that ends on a key goes on from there, past the NULLs.
    const auto rest = browse("nk", std::nullopt, 3);
    EXPECT_EQ(rest.next_cursor, "'a'");
    // A cursor made by hand compares as text.
    for (const std::string cursor : {"'a'", "a"}) {
        const auto last = browse("nk", cursor, 3);
        ASSERT_EQ(last.rows.size(), 1u);
        EXPECT_EQ(last.rows[0], (model::Row{"b", "3"}));
        EXPECT_FALSE(last.has_more);
    }
}

TEST_F(BrowseSqlite, ForeignKeysComeWithThePage) {
    execute({"CREATE TABLE parent (id INTEGER PRIMARY KEY)",
             "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id))",
             "INSERT INTO parent VALUES (1)", "INSERT INTO child VALUES (1, 1)"});
    const auto page = browse("child", std::nullopt, 10);
    ASSERT_EQ(page.foreign_keys.size(), 1u);
    EXPECT_EQ(page.foreign_keys[0].column, "parent_id");
    EXPECT_EQ(page.foreign_keys[0].ref_table, "parent");
    EXPECT_EQ(page.foreign_keys[0].ref_column, "id");
}

class BrowseClickHouse : public TableCommandTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    void SetUp() override { open_engine(GetParam(), std::string("browse-") + GetParam().name); }
};

TEST_P(BrowseClickHouse, ComparisonsOnEveryNumericType) {
    // A Log-family table keeps no parts, so there is no estimate rather than 0.
    execute({"CREATE TABLE " + table("nums") +
                 " (id UInt32, small Nullable(Int32), price Decimal(10, 2), ratio Float64, day Date, label String) "
                 "ENGINE = TinyLog",
             "INSERT INTO " + table("nums") +
                 " VALUES (1, -5, 1.25, 0.5, '2020-01-01', '10'), (2, NULL, 2.50, 1.5, '2020-01-02', '9'), "
                 "(3, 7, 10.00, 2.5, '2020-01-03', '8')"});
    struct Case {
        const char* name;
        Filter filter;
        std::vector<std::uint64_t> ids;
    };
    const std::vector<Case> cases = {
        {"unsigned", {"id", "gt", "1"}, {2, 3}},
        {"nullable_negative", {"small", "eq", "-5"}, {1}},
        {"nullable_ne_skips_null", {"small", "ne", "-5"}, {3}},
        {"decimal_scale", {"price", "ge", "2.5"}, {2, 3}},
        {"decimal_whole", {"price", "eq", "10"}, {3}},
        {"float", {"ratio", "lt", "1.5"}, {1}},
        {"date_text", {"day", "eq", "2020-01-02"}, {2}},
        // Text compares as text: '10' sorts before '9'.
        {"string_stays_text", {"label", "lt", "9"}, {1, 3}},
        {"without_value", {"small", "eq", std::nullopt}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = browse("nums", std::nullopt, 10, {c.filter}, {{"id", "asc"}});
        EXPECT_EQ(ids(page.rows), c.ids);
        EXPECT_FALSE(page.total_estimate);
    }
    // A value that is no number of an integer column fails before any statement, naming both.
    EXPECT_EQ(call_error("browse_table", browse_args("nums", std::nullopt, 10, {{"id", "eq", "x"}})),
              "command failed: `id` (UInt32) compares with numbers, and 'x' is not one.");
}

// Keys of every kind each engine can page by: a page ends on a key and the
// next page must start right after it in the order the server sorts the key,
// whatever the key's stored type (SQLite values of any storage class in one
// column, ENUM and SET members in definition order, single-precision FLOAT).
// Every walk is compared, row for row, with the server's own read of the
// whole table in the same order.
struct KeyKind {
    const char* name;
    // Statements with {t} standing for the quoted table.
    std::vector<std::string> setup;
    // The server's order of the whole table, as the pages must follow it.
    std::string order;
    bool keyset;
};

const std::vector<KeyKind> SQLITE_KEY_KINDS = {
    // No declared type: integers stay integers and order before any text.
    {"untyped_integers",
     {"CREATE TABLE {t} (k PRIMARY KEY, v)",
      "INSERT INTO {t} WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 30) SELECT n, n FROM "
      "s"},
     "k",
     true},
    // Integer 10 and text '10' are two keys; reals, negatives and a blob among them.
    {"untyped_mixed",
     {"CREATE TABLE {t} (k PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES (10, 1), ('10', 2), (9, 3), ('9', 4), (2.5, 5), (-3, 6), ('abc', 7), ('it''s', 8), "
      "(x'00ff', 9), (x'01', 10), (1e300, 11), (0.30000000000000004, 12), (0.3, 13), ('', 14), (-9223372036854775808, "
      "15), (9223372036854775807, 16)"},
     "k",
     true},
    {"numeric_affinity",
     {"CREATE TABLE {t} (k NUMERIC PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES (1, 1), ('2', 2), (2.5, 3), ('10', 4), (100, 5), ('abc', 6), ('1e3', 7), (-1, 8)"},
     "k",
     true},
    // DATE and STRING carry NUMERIC affinity too: numbers and text side by side.
    {"date_affinity",
     {"CREATE TABLE {t} (k DATE PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES ('2020-01-02', 1), ('2020-01-10', 2), (20200103, 3), ('2019-12-31', 4), (5, 5)"},
     "k",
     true},
    {"string_affinity",
     {"CREATE TABLE {t} (k STRING PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES ('10', 1), ('9', 2), ('abc', 3), ('Abc', 4), ('1.5', 5), ('x', 6)"},
     "k",
     true},
    // INT affinity that is no rowid: text that does not read as a number stays text.
    {"int_affinity_with_text",
     {"CREATE TABLE {t} (k INT PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES (1, 1), ('2', 2), ('abc', 3), ('zz', 4), (x'01', 5), (30, 6), (-7, 7)"},
     "k",
     true},
    // Only an INTEGER PRIMARY KEY is the row id: any other key may hold
    // NULLs, which sort first and equal, so the row id orders them.
    {"untyped_with_nulls",
     {"CREATE TABLE {t} (k PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES (NULL, 1), (3, 2), (NULL, 3), ('a', 4), (NULL, 5), (1, 6), (NULL, 7)"},
     "k, rowid",
     true},
    {"text_with_nulls_and_rowid_column",
     {"CREATE TABLE {t} (k TEXT PRIMARY KEY, rowid INT, v)",
      "INSERT INTO {t} VALUES (NULL, 9, 1), ('b', 8, 2), (NULL, 7, 3), (NULL, 6, 4), ('a', 5, 5)"},
     "k, _rowid_",
     true},
    {"rowid_alias",
     {"CREATE TABLE {t} (k INTEGER PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES (-5, 1), (0, 2), (7, 3), (9223372036854775807, 4), (100, 5), (3, 6), (4, 7)"},
     "k",
     true},
    // quote() stops at a NUL byte: these keys must still page and name their rows apart.
    {"text_with_nul",
     {"CREATE TABLE {t} (k TEXT PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES ('a', 1), ('a' || char(0) || 'b', 2), ('a' || char(0) || 'a', 3), ('b', 4), (char(0), "
      "5), ('a' || char(0), 6)"},
     "k",
     true},
    // Bytes an application stored in a TEXT key: blobs, and texts that are
    // not UTF-8, which the grid shows alike through U+FFFD, must still page
    // and name their rows apart.
    {"bytes_in_text",
     {"CREATE TABLE {t} (k TEXT PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES (X'FFFF', 1), (X'FEFF', 2), (CAST(X'61FF' AS TEXT), 3), (CAST(X'61FE' AS TEXT), 4), "
      "('a', 5), (CAST(X'61FF0062' AS TEXT), 6), ('café', 7), (X'6B33', 8), ('k3', 9), (CAST(X'80' AS TEXT), 10), "
      "(CAST(X'C3' AS TEXT), 11), (CAST(X'E282' AS TEXT), 12), ('it''s' || char(13), 13)"},
     "k",
     true},
    {"text_nocase",
     {"CREATE TABLE {t} (k TEXT COLLATE NOCASE PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES ('b', 1), ('A', 2), ('c', 3), ('10', 4), ('9', 5), ('it''s', 6), ('Ä', 7)"},
     "k",
     true},
    {"real",
     {"CREATE TABLE {t} (k REAL PRIMARY KEY, v)",
      "INSERT INTO {t} VALUES (0.1, 1), (0.30000000000000004, 2), (0.3, 3), (1e300, 4), (-0.5, 5), (3, 6), (1e-300, "
      "7)"},
     "k",
     true},
    {"without_rowid",
     {"CREATE TABLE {t} (k TEXT PRIMARY KEY, v) WITHOUT ROWID",
      "INSERT INTO {t} VALUES ('b', 1), ('a', 2), ('c', 3), ('a b', 4), ('a''b', 5)"},
     "k",
     true},
    {"composite",
     {"CREATE TABLE {t} (a, b, v, PRIMARY KEY (a, b))",
      "INSERT INTO {t} VALUES (1, 'x', 1), (1, 2, 2), ('1', 1, 3), (2, 'a', 4), (1, 1, 5), ('b', 'b', 6)"},
     "a, b, v",
     false},
    // A rowid table without a declared key pages by offset over all its columns.
    {"no_declared_key",
     {"CREATE TABLE {t} (a, b)",
      "INSERT INTO {t} VALUES (2, 'x'), (1, 'y'), ('1', 'z'), (1, 'a'), (NULL, 'n'), (2, 'x'), (x'00', 'b')"},
     "a, b",
     false},
};

const std::vector<KeyKind> MYSQL_KEY_KINDS = {
    // Members sort by their place in the definition, not by their text.
    {"enum",
     {"CREATE TABLE {t} (k ENUM('zeta','alpha','mid','it''s','Beta','10','9') NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES ('zeta', 1), ('alpha', 2), ('mid', 3), ('it''s', 4), ('Beta', 5), ('10', 6), ('9', 7)"},
     "k",
     true},
    {"set",
     {"CREATE TABLE {t} (k SET('x','y','z') NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES ('', 0), ('x', 1), ('y', 2), ('x,y', 3), ('z', 4), ('x,z', 5), ('y,z', 6), ('x,y,z', 7)"},
     "k",
     true},
    // A FLOAT holds 0.1 as 0.100000001490116..., which the text 0.1 is below.
    {"float",
     {"CREATE TABLE {t} (k FLOAT NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES (0.1, 1), (0.2, 2), (0.3, 3), (1e20, 4), (-1.5, 5), (3, 6), (16777217, 7), (1e-30, 8)"},
     "k",
     true},
    {"double",
     {"CREATE TABLE {t} (k DOUBLE NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES (0.1, 1), (0.30000000000000004, 2), (0.3, 3), (1e20, 4), (-1.5, 5), (1e-30, 6), "
      "(1e300, 7), (1e-300, 8), (-1e300, 9)"},
     "k",
     true},
    {"bit",
     {"CREATE TABLE {t} (k BIT(10) NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES (b'1', 1), (b'10', 2), (b'1111111111', 3), (50, 4), (9, 5), (100, 6)"},
     "k",
     true},
    {"int",
     {"CREATE TABLE {t} (k INT NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES (-2147483648, 1), (10, 2), (9, 3), (0, 4), (2147483647, 5)"},
     "k",
     true},
    {"text_case_insensitive",
     {"CREATE TABLE {t} (k VARCHAR(10) NOT NULL PRIMARY KEY, v INT) DEFAULT CHARSET utf8mb4 COLLATE "
      "utf8mb4_general_ci",
      "INSERT INTO {t} VALUES ('b', 1), ('A', 2), ('c', 3), ('10', 4), ('9', 5), ('it''s', 6), ('Ö', 7), ('a\\\\b', "
      "8)"},
     "k",
     true},
    {"text_with_nul",
     {"CREATE TABLE {t} (k VARCHAR(10) NOT NULL PRIMARY KEY, v INT) DEFAULT CHARSET utf8mb4",
      "INSERT INTO {t} VALUES ('a', 1), (CONCAT('a', CHAR(0), 'b'), 2), (CONCAT('a', CHAR(0), 'a'), 3), ('b', 4), "
      "(CHAR(0), 5), (CONCAT('a', CHAR(0)), 6)"},
     "k",
     true},
    {"decimal",
     {"CREATE TABLE {t} (k DECIMAL(12,4) NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES (1.5, 1), (1.25, 2), (-3, 3), (10, 4), (9.9999, 5), (0.0001, 6)"},
     "k",
     true},
    {"date",
     {"CREATE TABLE {t} (k DATE NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES ('2020-01-02', 1), ('2019-12-31', 2), ('2020-10-01', 3), ('1000-01-01', 4)"},
     "k",
     true},
    {"datetime",
     {"CREATE TABLE {t} (k DATETIME(6) NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES ('2020-01-02 03:04:05.000001', 1), ('2020-01-02 03:04:05', 2), ('2020-01-02 "
      "03:04:05.5', 3), ('2019-01-01 00:00:00', 4)"},
     "k",
     true},
    {"year",
     {"CREATE TABLE {t} (k YEAR NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES (2020, 1), (1999, 2), (2155, 3), (1901, 4)"},
     "k",
     true},
    // MariaDB orders a UUID by its time parts first, as it compares them.
    {"uuid",
     {"CREATE TABLE {t} (k UUID NOT NULL PRIMARY KEY, v INT)",
      "INSERT INTO {t} VALUES ('00000000-0000-0000-0000-000000000002', 1), ('00000000-0000-0000-0001-000000000001', "
      "2), ('ffffffff-0000-0000-0000-000000000000', 3), ('00000001-0000-0000-0000-000000000000', 4), "
      "('00000000-0000-0001-0000-000000000000', 5)"},
     "k",
     true},
    {"composite",
     {"CREATE TABLE {t} (a INT NOT NULL, b VARCHAR(5) NOT NULL, v INT, PRIMARY KEY (a, b))",
      "INSERT INTO {t} VALUES (1, 'x', 1), (1, 'a', 2), (2, 'a', 3), (0, 'z', 4), (1, 'b', 5)"},
     "a, b, v",
     false},
    {"no_key",
     {"CREATE TABLE {t} (a INT, b VARCHAR(5))",
      "INSERT INTO {t} VALUES (2, 'x'), (1, 'y'), (1, 'a'), (NULL, 'n'), (2, 'x')"},
     "a, b",
     false},
};

const std::vector<KeyKind> CLICKHOUSE_KEY_KINDS = {
    // Its sort key need not be unique, so it pages by offset over all columns.
    {"sort_key",
     {"CREATE TABLE {t} (k String, n Nullable(Int32), v UInt8) ENGINE = MergeTree() ORDER BY k",
      "INSERT INTO {t} VALUES ('b', 1, 1), ('a', NULL, 2), ('b', 1, 3), ('10', -4, 4), ('9', 5, 5), ('a', 2, 6)"},
     "k, n, v",
     false},
};

class BrowseKeyKinds : public TableCommandTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    void SetUp() override { open_engine(GetParam(), std::string("browse-kinds-") + GetParam().name); }

    const std::vector<KeyKind>& kinds() const {
        if (m_engine == Engine::Sqlite) return SQLITE_KEY_KINDS;
        if (m_engine == Engine::ClickHouse) return CLICKHOUSE_KEY_KINDS;
        return MYSQL_KEY_KINDS;
    }

    // Creates the kind's table and answers its name.
    std::string create(const KeyKind& kind) {
        const std::string name = std::string("k_") + kind.name;
        std::vector<std::string> setup;
        for (std::string statement : kind.setup) {
            statement.replace(statement.find("{t}"), 3, table(name));
            setup.push_back(std::move(statement));
        }
        execute(setup);
        return name;
    }

    std::vector<model::Row> whole(const std::string& name, const KeyKind& kind) {
        return fetch("SELECT * FROM " + table(name) + " ORDER BY " + kind.order).rows;
    }

    // Every page from the first until has_more is false, giving up once more
    // pages came than the table has rows (a cursor that does not advance).
    std::vector<model::Row> walk(const std::string& name, std::uint32_t limit, std::size_t rows_in_table) {
        std::vector<model::Row> rows;
        std::optional<std::string> cursor;
        for (std::size_t page_no = 1;; ++page_no) {
            auto page = browse(name, cursor, limit);
            rows.insert(rows.end(), page.rows.begin(), page.rows.end());
            if (!page.has_more) break;
            if (!page.next_cursor || page_no > rows_in_table + 1) {
                ADD_FAILURE() << "page " << page_no << " of " << limit << " rows leads nowhere";
                break;
            }
            cursor = page.next_cursor;
        }
        return rows;
    }
};

TEST_P(BrowseKeyKinds, EveryRowOnceInTheServersOrder) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string name = create(kind);
        const auto rows = whole(name, kind);
        ASSERT_GE(rows.size(), 4u);
        const auto first = browse(name, std::nullopt, 2);
        EXPECT_EQ(first.keyset_column, kind.keyset ? std::optional<std::string>("k") : std::nullopt);
        EXPECT_EQ(first.columns.size(), rows.front().size());
        for (std::uint32_t limit : {1u, 2u, 3u, 1000u}) {
            SCOPED_TRACE(limit);
            EXPECT_EQ(walk(name, limit, rows.size()), rows);
        }
    }
}

// The grid names each row by the key the page gave it, and a change set must
// reach exactly that row, whatever the key's stored type: every row of each
// kind is updated through its key, then every other row deleted.
TEST_P(BrowseKeyKinds, ChangeSetsReachEachRowByItsPagesKey) {
    for (const auto& kind : kinds()) {
        if (!kind.keyset) continue;
        SCOPED_TRACE(kind.name);
        const std::string name = create(kind);
        const auto before = whole(name, kind);
        const auto page = browse(name, std::nullopt, 1000);
        ASSERT_EQ(page.rows, before);
        ASSERT_EQ(page.row_keys.size(), page.rows.size());
        const auto v_at =
            static_cast<std::size_t>(std::find(page.columns.begin(), page.columns.end(), "v") - page.columns.begin());
        ASSERT_LT(v_at, page.columns.size());

        tools::edit::ChangeSet updates{
            .database = m_db, .table = name, .pk_column = "k", .updates = {}, .inserts = {}, .deletes = {}};
        tools::edit::ChangeSet deletes = updates;
        auto expected = before;
        std::vector<model::Row> kept;
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            const auto& key = page.row_keys[i];
            if (!key) {
                kept.push_back(before[i]);
                continue;
            }
            const std::string value = std::to_string(500 + i);
            updates.updates.push_back({*key, {{"v", value}}});
            expected[i][v_at] = value;
            if (i % 2 == 0)
                deletes.deletes.push_back(*key);
            else
                kept.push_back(expected[i]);
        }
        ASSERT_FALSE(updates.updates.empty());
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(m_id, updates, false)), updates.updates.size());
        EXPECT_EQ(whole(name, kind), expected);
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(m_id, deletes, false)), deletes.deletes.size());
        EXPECT_EQ(whole(name, kind), kept);
    }
}

// MariaDB sorts by only the first max_sort_length bytes of a value, while an
// index orders whole values: a sort by an indexed column whose values are
// alike that far came in index order on one page and in prefix order on the
// next, so rows came twice and others never.
TEST_P(BrowseKeyKinds, SortedPagesOverLongValuesBringEveryRowOnce) {
    if (m_engine == Engine::ClickHouse) GTEST_SKIP() << "its pages are covered by the sort-key kind";
    const bool mysql = m_engine != Engine::Sqlite;
    const std::string long_values = table("long_values");
    execute({"CREATE TABLE " + long_values + " (id INT NOT NULL PRIMARY KEY, g VARCHAR(1500)" +
                 (mysql ? " CHARACTER SET ascii" : "") + ", v INT)",
             "CREATE INDEX long_values_g ON " + long_values + " (g)"});
    const int count = 300;
    const std::string pad(1100, 'a');
    std::string values;
    for (int n = 0; n < count; ++n)
        values += (n ? ", (" : "(") + std::to_string(n) + ", '" + pad + std::to_string(1000 + (n * 7) % count) + "', " +
                  std::to_string(n) + ")";
    execute({"INSERT INTO " + long_values + " VALUES " + values});
    if (mysql) execute({"ANALYZE TABLE " + long_values});
    for (const std::string dir : {"asc", "desc"}) {
        for (std::uint32_t limit : {7u, 10u}) {
            SCOPED_TRACE(dir + " " + std::to_string(limit));
            std::vector<std::uint64_t> seen = ids(browse_all("long_values", limit, {}, {{"g", dir}}));
            std::sort(seen.begin(), seen.end());
            std::vector<std::uint64_t> every(count);
            std::iota(every.begin(), every.end(), 0);
            EXPECT_EQ(seen, every);
        }
    }
}

// "starts" and "contains" on a column of any type match the text its cell
// shows: every needle is checked against a client-side search of the cells
// the grid itself got for the whole table.
TEST_P(BrowseClickHouse, TextFiltersMatchTheCellsOfEveryType) {
    const std::string texts = table("texts");
    // Older servers create LowCardinality columns only when asked to.
    http::HttpRequest create;
    create.method = "POST";
    create.url =
        "http://" + m_record.host + ":" + std::to_string(m_record.port) + "/?allow_experimental_low_cardinality_type=1";
    create.headers = {{"X-ClickHouse-User", m_record.username}, {"X-ClickHouse-Key", m_record.password}};
    create.body = "CREATE TABLE " + texts +
                  " (id UInt32, i Int32, u UInt64, f Float64, f32 Float32, d Date, dt DateTime, dec Decimal(10, 2), "
                  "e Enum8('alpha' = 1, 'beta2' = 2), uu UUID, ni Nullable(Int32), nd Nullable(DateTime), s String, fs "
                  "FixedString(3), lcs LowCardinality(String), lcn LowCardinality(Nullable(String))) ENGINE = "
                  "MergeTree() ORDER BY id";
    const auto created = http::http_fetch(create, 1 << 16);
    ASSERT_TRUE(created) << created.error().description;
    execute({"INSERT INTO " + texts +
             " VALUES (1, 12, 18446744073709551615, 0.125, 1.5, '2020-01-02', '2021-03-04 05:06:07', 2.50, 'alpha', "
             "'61f0c404-5cb3-11e7-907b-a6006ad3dba0', NULL, '2020-12-25 10:00:00', 'a2', 'ab', 'x1', NULL), (2, -3, 0, "
             "-2.5, 0.1, '1999-09-09', '2000-01-01 00:00:00', -10.00, 'beta2', '00000000-0000-0000-0000-000000000000', "
             "20, NULL, '', 'xyz', 'y2', 'q2'), (3, 2020, 42, 1e20, -0.25, '2022-02-22', '2022-02-22 22:22:22', 0.05, "
             "'alpha', 'ffffffff-ffff-ffff-ffff-fffffffffff2', -7, '1999-01-01 01:02:03', '%_', 'a%', '', 'a2')"});

    const auto whole = browse("texts", std::nullopt, 100, {}, {{"id", "asc"}});
    ASSERT_EQ(whole.rows.size(), 3u);
    for (std::size_t c = 1; c < whole.columns.size(); ++c) {
        const std::string& column = whole.columns[c];
        std::vector<std::string> needles = {"2", "-", ":", "%"};
        for (const auto& row : whole.rows) {
            if (!row[c]) continue;
            needles.push_back(row[c]->substr(0, 2));
            if (row[c]->size() > 3) needles.push_back(row[c]->substr(1, 3));
        }
        for (const std::string op : {"starts", "contains"}) {
            for (const auto& needle : needles) {
                SCOPED_TRACE(column + " " + op + " " + needle);
                std::vector<std::uint64_t> expected;
                for (const auto& row : whole.rows) {
                    const bool hit = row[c] && (op == "starts" ? row[c]->starts_with(needle)
                                                               : row[c]->find(needle) != std::string::npos);
                    if (hit) expected.push_back(std::stoull(*row[0]));
                }
                const auto page = browse("texts", std::nullopt, 100, {{column, op, needle}}, {{"id", "asc"}});
                EXPECT_EQ(ids(page.rows), expected);
                // Together with a comparison, which older servers need in another form.
                const auto both =
                    browse("texts", std::nullopt, 100, {{column, op, needle}, {"id", "ge", "2"}}, {{"id", "asc"}});
                std::erase_if(expected, [](std::uint64_t id) { return id < 2; });
                EXPECT_EQ(ids(both.rows), expected);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, BrowseClickHouse, ::testing::ValuesIn(CLICKHOUSE_SERVERS), engine_case_name);

INSTANTIATE_TEST_SUITE_P(Engines, BrowseKeyKinds,
                         ::testing::Values(MYSQL_WIRE_ENGINES[0], MYSQL_WIRE_ENGINES[1],
                                           EngineCase{"Sqlite", model::Engine::Sqlite}, CLICKHOUSE_SERVERS[0],
                                           CLICKHOUSE_SERVERS[1]),
                         engine_case_name);

} // namespace
} // namespace zeradeza_client::commands
