// The page statement chosen for a table and the page made from its answer:
// keyset mode only for a usable single key without a sort, offset mode
// otherwise, and one extra row to learn whether more follow.
#include "tools/browse/page_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::tools::browse {
namespace {

using db::catalog::ColumnInfo;
using model::Engine;

ColumnInfo column_info(std::string name, std::string type, std::string key = "") {
    return ColumnInfo{.name = std::move(name),
                      .data_type = std::move(type),
                      .nullable = false,
                      .key = std::move(key),
                      .default_value = std::nullopt,
                      .extra = ""};
}

const db::Quoting MARIADB = db::Quoting::default_mode(Engine::MariaDb);
const db::Quoting SQLITE = db::Quoting::default_mode(Engine::Sqlite);

const std::vector<ColumnInfo> ORDERS = {column_info("id", "int(11)", "PRI"), column_info("total", "decimal(10,2)")};

PageRequest orders(std::optional<std::string> cursor = std::nullopt, std::uint32_t limit = 1000) {
    return PageRequest{
        .database = "shop", .table = "orders", .cursor = std::move(cursor), .limit = limit, .filters = {}, .sort = {}};
}

TEST(PagePlan, PageSizeIsClampedAndOneMoreRowIsAskedFor) {
    struct Case {
        std::uint32_t limit;
        std::uint32_t page;
        const char* tail;
    };
    for (const Case& c : {Case{0, 1, " LIMIT 2"}, Case{1000, 1000, " LIMIT 1001"}, Case{10000, 5000, " LIMIT 5001"}}) {
        SCOPED_TRACE(c.limit);
        const auto plan = plan_page(MARIADB, orders(std::nullopt, c.limit), ORDERS).value();
        EXPECT_EQ(plan.page_size, c.page);
        EXPECT_TRUE(plan.statement.ends_with(c.tail)) << plan.statement;
    }
}

TEST(PagePlan, KeysetStatements) {
    auto first = plan_page(MARIADB, orders(), ORDERS).value();
    EXPECT_EQ(first.statement, "SELECT * FROM `shop`.`orders` ORDER BY `id` ASC LIMIT 1001");
    EXPECT_EQ(first.key_column, "id");

    EXPECT_EQ(plan_page(MARIADB, orders("1000"), ORDERS).value().statement,
              "SELECT * FROM `shop`.`orders` WHERE `id` > 1000 ORDER BY `id` ASC LIMIT 1001");
    // An empty cursor still adds its condition.
    EXPECT_EQ(plan_page(MARIADB, orders(""), ORDERS).value().statement,
              "SELECT * FROM `shop`.`orders` WHERE `id` > '' ORDER BY `id` ASC LIMIT 1001");
    EXPECT_EQ(plan_page(MARIADB, orders("x'1"), ORDERS).value().statement,
              "SELECT * FROM `shop`.`orders` WHERE `id` > 'x''1' ORDER BY `id` ASC LIMIT 1001");

    // Filters first, then the cursor; a sort without a column keeps keyset
    // mode. A number column compares with a number.
    auto request = orders("7");
    request.filters = {{"total", "gt", "5"}, {"total", "notnull", std::nullopt}};
    request.sort = {{"", "desc"}};
    EXPECT_EQ(plan_page(MARIADB, request, ORDERS).value().statement,
              "SELECT * FROM `shop`.`orders` WHERE `total` > 5 AND `total` IS "
              "NOT NULL AND `id` > 7 ORDER BY `id` ASC LIMIT 1001");
}

TEST(PagePlan, VarcharKeyComparesWithALiteral) {
    const std::vector<ColumnInfo> columns = {column_info("code", "varchar(10)", "PRI")};
    auto request = orders("abc");
    EXPECT_EQ(plan_page(MARIADB, request, columns).value().statement,
              "SELECT * FROM `shop`.`orders` WHERE `code` > 'abc' ORDER BY `code` ASC LIMIT 1001");
}

TEST(PagePlan, CursorsInTheKeysStoredType) {
    struct Case {
        const char* name;
        Engine engine;
        ColumnInfo key;
        const char* cursor;
        const char* condition;
    };
    const std::vector<Case> cases = {
        {"sqlite_untyped_integer", Engine::Sqlite, column_info("k", "", "PRI"), "10", "`k` > 10"},
        {"sqlite_untyped_text", Engine::Sqlite, column_info("k", "", "PRI"), "'10'", "`k` > '10'"},
        {"sqlite_blob_value", Engine::Sqlite, column_info("k", "INT", "PRI"), "X'01'", "`k` > X'01'"},
        {"sqlite_hand_made", Engine::Sqlite, column_info("k", "TEXT", "PRI"), "abc", "`k` > 'abc'"},
        {"enum", Engine::MariaDb, column_info("k", "enum('zeta','alpha')", "PRI"), "2", "`k` > 2"},
        {"set", Engine::ZeradEza, column_info("k", "set('x','y')", "PRI"), "3", "`k` > 3"},
        {"float", Engine::MariaDb, column_info("k", "float", "PRI"), "0.1", "`k` > 1.0000000149011612e-01"},
        {"bit", Engine::MySql, column_info("k", "bit(8)", "PRI"), "9", "`k` > 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request{.database = "d", .table = "t", .cursor = c.cursor, .limit = 10, .filters = {}, .sort = {}};
        const auto plan =
            plan_page(db::Quoting::default_mode(c.engine), request, {c.key, column_info("v", "int")}).value();
        EXPECT_NE(plan.statement.find(std::string(" WHERE ") + c.condition + " ORDER BY "), std::string::npos)
            << plan.statement;
    }
}

TEST(PagePlan, OffsetStatements) {
    auto request = orders();
    request.sort = {{"total", "desc"}};
    auto first = plan_page(MARIADB, request, ORDERS).value();
    // The key after the sort: rows of one total come in one order on every page.
    EXPECT_EQ(first.statement, "SELECT * FROM `shop`.`orders` ORDER BY `total` DESC, `id` LIMIT 1001 OFFSET 0");
    EXPECT_FALSE(first.key_column);

    request.cursor = "2000";
    request.filters = {{"total", "lt", "9"}};
    EXPECT_EQ(plan_page(MARIADB, request, ORDERS).value().statement,
              "SELECT * FROM `shop`.`orders` WHERE `total` < 9 ORDER BY `total` DESC, `id` LIMIT 1001 OFFSET 2000");
    // A sort on the key itself needs nothing after it.
    request.sort = {{"id", "desc"}};
    request.filters = {};
    EXPECT_EQ(plan_page(MARIADB, request, ORDERS).value().statement,
              "SELECT * FROM `shop`.`orders` ORDER BY `id` DESC LIMIT 1001 OFFSET 2000");
}

TEST(PagePlan, TablesWithoutAUsableKeyPageByOffsetInColumnOrder) {
    struct Case {
        const char* name;
        Engine engine;
        std::vector<ColumnInfo> columns;
        const char* statement;
    };
    const std::vector<Case> cases = {
        {"no_key",
         Engine::MariaDb,
         {column_info("a", "int"), column_info("b", "int")},
         "SELECT * FROM `d`.`t` ORDER BY `a`, `b` LIMIT 1001 OFFSET 0"},
        {"composite_key",
         Engine::MariaDb,
         {column_info("a", "int", "PRI"), column_info("b", "int", "PRI")},
         "SELECT * FROM `d`.`t` ORDER BY `a`, `b` LIMIT 1001 OFFSET 0"},
        {"lower_case_pri",
         Engine::MariaDb,
         {column_info("a", "int", "pri"), column_info("b", "int")},
         "SELECT * FROM `d`.`t` ORDER BY `a`, `b` LIMIT 1001 OFFSET 0"},
        // Its cells are "[N bytes]", which no key equals; it still orders the rows.
        {"binary_key",
         Engine::MariaDb,
         {column_info("a", "varbinary(16)", "PRI"), column_info("b", "int")},
         "SELECT * FROM `d`.`t` ORDER BY `a` LIMIT 1001 OFFSET 0"},
        {"blob_key_sqlite",
         Engine::Sqlite,
         {column_info("a", "BLOB", "PRI")},
         "SELECT * FROM `t` ORDER BY `a` LIMIT 1001 OFFSET 0"},
        // Its primary key is a sort key and need not be unique.
        {"clickhouse",
         Engine::ClickHouse,
         {column_info("a", "UInt64", "PRI"), column_info("b", "String")},
         "SELECT * FROM `d`.`t` ORDER BY `a`, `b` LIMIT 1001 OFFSET 0"},
        {"columns_unknown", Engine::MariaDb, {}, "SELECT * FROM `d`.`t` LIMIT 1001 OFFSET 0"},
        // The next cursor is the key as quote() writes it, storage class and
        // all, or by its bytes for a text that quote() would cut at a NUL or
        // that may not be valid text.
        {"sqlite_keyset_unqualified",
         Engine::Sqlite,
         {column_info("id", "INTEGER", "PRI")},
         "SELECT *, CASE WHEN typeof(`id`) = 'text' AND (instr(`id`, char(0)) > 0 OR `id` GLOB '*[^' || char(1) || "
         "'-' || char(127) || ']*') THEN 'CAST(X''' || hex(`id`) || ''' AS TEXT)' ELSE quote(`id`) END FROM `t` "
         "ORDER BY `id` ASC LIMIT 1001"},
        // ENUM and SET sort by member number, and their cursor is that number.
        {"enum_member_number",
         Engine::MariaDb,
         {column_info("k", "enum('zeta','alpha')", "PRI")},
         "SELECT *, `k` + 0 FROM `d`.`t` ORDER BY `k` ASC LIMIT 1001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request{
            .database = "d", .table = "t", .cursor = std::nullopt, .limit = 1000, .filters = {}, .sort = {}};
        EXPECT_EQ(plan_page(db::Quoting::default_mode(c.engine), request, c.columns).value().statement, c.statement);
    }
}

// Offset pages need an order without ties, or tied rows trade places
// between one page's statement and the next.
TEST(PagePlan, OffsetOrderEndsInColumnsNoTwoRowsShare) {
    auto nullable = column_info("k", "", "PRI");
    nullable.nullable = true;
    struct Case {
        const char* name;
        Engine engine;
        std::vector<ColumnInfo> columns;
        const char* statement;
    };
    const std::vector<Case> cases = {
        {"key",
         Engine::MariaDb,
         {column_info("k", "int", "PRI"), column_info("v", "text")},
         "SELECT * FROM `d`.`t` ORDER BY `v` ASC, `k` LIMIT 11 OFFSET 0"},
        {"composite_key",
         Engine::MariaDb,
         {column_info("a", "int", "PRI"), column_info("v", "text"), column_info("b", "int", "PRI")},
         "SELECT * FROM `d`.`t` ORDER BY `v` ASC, `a`, `b` LIMIT 11 OFFSET 0"},
        {"no_key",
         Engine::MariaDb,
         {column_info("a", "int"), column_info("v", "text")},
         "SELECT * FROM `d`.`t` ORDER BY `v` ASC, `a` LIMIT 11 OFFSET 0"},
        // A SQLite key that may hold NULL does not tell rows apart.
        {"sqlite_nullable_key",
         Engine::Sqlite,
         {nullable, column_info("v", "TEXT")},
         "SELECT * FROM `t` ORDER BY `v` ASC, `k` LIMIT 11 OFFSET 0"},
        // MariaDB sorts by a prefix of max_sort_length bytes, an index by the
        // whole value: a key that may be longer is sorted whole.
        {"long_varchar_key",
         Engine::MariaDb,
         {column_info("k", "varchar(500)", "PRI"), column_info("v", "text")},
         "/*M!100102 SET STATEMENT max_sort_length = 2000 FOR */ SELECT * FROM `d`.`t` ORDER BY `v` ASC, `k` LIMIT "
         "11 OFFSET 0"},
        {"short_varchar_key",
         Engine::MariaDb,
         {column_info("k", "varchar(256)", "PRI"), column_info("v", "text")},
         "SELECT * FROM `d`.`t` ORDER BY `v` ASC, `k` LIMIT 11 OFFSET 0"},
        {"sqlite_long_key",
         Engine::Sqlite,
         {column_info("k", "varchar(500)", "PRI"), column_info("v", "TEXT")},
         "SELECT * FROM `t` ORDER BY `v` ASC, `k` LIMIT 11 OFFSET 0"},
        // ClickHouse orders no aggregation state, Variant or Dynamic, and not
        // every server orders a Map or JSON: the rows order by a text of
        // them that differs wherever their cells do.
        {"clickhouse_unordered_columns",
         Engine::ClickHouse,
         {column_info("id", "UInt32", "PRI"), column_info("v", "String"),
          column_info("agg", "AggregateFunction(uniq, UInt64)"), column_info("var", "Variant(String, UInt64)"),
          column_info("dyn", "Dynamic"), column_info("j", "JSON"), column_info("m", "Map(String, UInt64)"),
          column_info("a", "Array(Variant(String, UInt64))"), column_info("s", "SimpleAggregateFunction(sum, UInt64)")},
         "SELECT * FROM `d`.`t` ORDER BY `v` ASC, `id`, toString(`agg`), toJSONString(`var`), toJSONString(`dyn`), "
         "toJSONString(`j`), toJSONString(`m`), toJSONString(`a`), `s` LIMIT 11 OFFSET 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request{
            .database = "d", .table = "t", .cursor = std::nullopt, .limit = 10, .filters = {}, .sort = {{"v", "asc"}}};
        EXPECT_EQ(plan_page(db::Quoting::default_mode(c.engine), request, c.columns).value().statement, c.statement);
    }
}

TEST(PagePlan, NullableSqliteKeysPageByKeyThenRowId) {
    auto key = column_info("k", "", "PRI");
    key.nullable = true;
    PageRequest request{.database = "main", .table = "t", .cursor = "NULL 4", .limit = 10, .filters = {}, .sort = {}};
    const auto plan = plan_page(SQLITE, request, {key, column_info("v", "")}).value();
    EXPECT_EQ(plan.statement,
              "SELECT *, CASE WHEN `k` IS NULL THEN 'NULL ' || `rowid` ELSE CASE WHEN typeof(`k`) = 'text' AND "
              "(instr(`k`, char(0)) > 0 OR `k` GLOB '*[^' || char(1) || '-' || char(127) || ']*') THEN 'CAST(X''' || "
              "hex(`k`) || ''' AS TEXT)' ELSE quote(`k`) END END FROM `t` WHERE (`k` IS NOT NULL OR `rowid` > 4) ORDER "
              "BY `k` ASC, `rowid` ASC LIMIT 11");
    EXPECT_TRUE(plan.null_key_cursor);
    // With every name of the row id taken, NULL keys have no order: offset mode.
    const auto hidden =
        plan_page(SQLITE, request, {key, column_info("rowid", ""), column_info("_rowid_", ""), column_info("oid", "")})
            .value();
    EXPECT_FALSE(hidden.key_column);
}

// A MySQL or MariaDB key declared INVISIBLE is no column of SELECT *: the
// page selects it after the table's columns, for its cursor and row keys.
// A sort by a column the server does not order fails the page before any
// statement, naming the column and its type.
TEST(PagePlan, ASortClickHouseDoesNotOrderIsRefused) {
    const std::vector<ColumnInfo> columns = {column_info("id", "UInt32", "PRI"),
                                             column_info("agg", "AggregateFunction(sum, UInt64)")};
    PageRequest request{.database = "d",
                        .table = "t",
                        .cursor = std::nullopt,
                        .limit = 10,
                        .filters = {},
                        .sort = {{"id", "asc"}, {"agg", "desc"}}};
    const auto quoting = db::Quoting::default_mode(Engine::ClickHouse);
    EXPECT_EQ(plan_page(quoting, request, columns).error(),
              "`agg` (AggregateFunction(sum, UInt64)) cannot be sorted by: ClickHouse does not order values of this "
              "type.");
    request.sort = {{"id", "desc"}};
    EXPECT_EQ(plan_page(quoting, request, columns).value().statement,
              "SELECT * FROM `d`.`t` ORDER BY `id` DESC, toString(`agg`) LIMIT 11 OFFSET 0");
}

TEST(PagePlan, AnInvisibleKeyIsSelectedAfterTheTablesColumns) {
    auto id = column_info("id", "int(11)", "PRI");
    id.extra = "auto_increment, INVISIBLE";
    auto tag = column_info("tag", "varchar(10)");
    tag.extra = "INVISIBLE";
    auto member = column_info("k", "enum('zeta','alpha')", "PRI");
    member.extra = "INVISIBLE";
    struct Case {
        const char* name;
        std::vector<ColumnInfo> columns;
        std::optional<std::string> cursor;
        const char* statement;
        bool cursor_column;
    };
    const std::vector<Case> cases = {
        {"first_page",
         {id, column_info("name", "varchar(40)"), tag},
         std::nullopt,
         "SELECT *, `id` FROM `d`.`t` ORDER BY `id` ASC LIMIT 1001",
         false},
        {"next_page",
         {id, column_info("name", "varchar(40)")},
         "1000",
         "SELECT *, `id` FROM `d`.`t` WHERE `id` > 1000 ORDER BY `id` ASC LIMIT 1001",
         false},
        // An ENUM's cursor is its member number, its row key the member.
        {"enum",
         {member, column_info("v", "int")},
         "2",
         "SELECT *, `k`, `k` + 0 FROM `d`.`t` WHERE `k` > 2 ORDER BY `k` ASC LIMIT 1001",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request{
            .database = "d", .table = "t", .cursor = c.cursor, .limit = 1000, .filters = {}, .sort = {}};
        const auto plan = plan_page(MARIADB, request, c.columns).value();
        EXPECT_EQ(plan.statement, c.statement);
        EXPECT_EQ(plan.key_column, c.columns.front().name);
        EXPECT_TRUE(plan.key_selected);
        EXPECT_EQ(plan.cursor_column, c.cursor_column);
    }
    // A visible key is read from its own cell.
    EXPECT_FALSE(plan_page(MARIADB, orders(), ORDERS).value().key_selected);
    // Sorted, the invisible key still ends the order, unselected.
    auto sorted = orders();
    sorted.sort = {{"name", "desc"}};
    EXPECT_EQ(plan_page(MARIADB, sorted, {id, column_info("name", "varchar(40)")}).value().statement,
              "SELECT * FROM `shop`.`orders` ORDER BY `name` DESC, `id` LIMIT 1001 OFFSET 0");
}

// SQLite refuses a result wider than its column limit, which a table may
// reach: such a table pages from its key's cell where that is the row id,
// and by offset otherwise; one column narrower keeps its cursor column.
TEST(PagePlan, AtTheColumnLimitNoColumnIsAdded) {
    auto row_id = column_info("id", "INTEGER", "PRI");
    // SQLite's catalogue lets an INTEGER PRIMARY KEY be NULL; the row id never is.
    row_id.nullable = true;
    std::vector<ColumnInfo> wide = {row_id};
    for (int n = 2; n <= 5; ++n)
        wide.push_back(column_info("c" + std::to_string(n), "INTEGER"));
    PageRequest request{.database = "main", .table = "t", .cursor = "7", .limit = 10, .filters = {}, .sort = {}};
    EXPECT_FALSE(at_column_limit(Engine::Sqlite, wide, std::nullopt));
    EXPECT_FALSE(at_column_limit(Engine::Sqlite, wide, 6));
    EXPECT_TRUE(at_column_limit(Engine::Sqlite, wide, 5));

    const auto roomy = plan_page(SQLITE, request, wide, db::catalog::SystemTables::Current, {6, false}).value();
    EXPECT_TRUE(roomy.cursor_column);
    EXPECT_TRUE(roomy.statement.starts_with("SELECT *, CASE WHEN `id` IS NULL")) << roomy.statement;

    const auto by_cell = plan_page(SQLITE, request, wide, db::catalog::SystemTables::Current, {5, true}).value();
    EXPECT_EQ(by_cell.statement, "SELECT * FROM `t` WHERE `id` > 7 ORDER BY `id` ASC LIMIT 11");
    EXPECT_EQ(by_cell.key_column, "id");
    EXPECT_FALSE(by_cell.cursor_column);
    EXPECT_FALSE(by_cell.row_key_column);
    EXPECT_FALSE(by_cell.null_key_cursor);
    PagePlan two_rows = by_cell;
    two_rows.page_size = 2;
    const auto page = page_from_rows(
        two_rows,
        model::QueryRows{
            .columns = {"id", "c2", "c3", "c4", "c5"},
            .column_types = {"INTEGER", "INTEGER", "INTEGER", "INTEGER", "INTEGER"},
            .rows = {{"8", "1", "2", "3", "4"}, {"12", "5", "6", "7", std::nullopt}, {"13", "", "", "", ""}},
            .classes = {}},
        std::nullopt, {});
    EXPECT_EQ(page.columns.size(), 5u);
    EXPECT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[1].back(), std::nullopt);
    EXPECT_EQ(page.next_cursor, "12");
    EXPECT_EQ(page.row_keys, (std::vector<std::optional<std::string>>{"8", "12"}));

    // Any other key's cell may not be the stored key: offset pages.
    request.cursor = std::nullopt;
    const auto other = plan_page(SQLITE, request, wide, db::catalog::SystemTables::Current, {5, false}).value();
    EXPECT_FALSE(other.key_column);
    EXPECT_EQ(other.statement, "SELECT * FROM `t` ORDER BY `id`, `c2`, `c3`, `c4`, `c5` LIMIT 11 OFFSET 0");
}

TEST(PagePlan, OffsetCursors) {
    struct Case {
        std::optional<std::string> cursor;
        std::uint64_t offset;
    };
    for (const Case& c : {Case{"20", 20}, Case{"+20", 20}, Case{"-5", 0}, Case{"abc", 0}, Case{"", 0}, Case{" 20", 0},
                          Case{"18446744073709551616", 0}, Case{std::nullopt, 0}}) {
        SCOPED_TRACE(c.cursor.value_or("(none)"));
        EXPECT_EQ(offset_from_cursor(c.cursor), c.offset);
    }
}

TEST(PagePlan, RowEstimateIsNotAskedOfSqlite) {
    EXPECT_FALSE(row_estimate_sql(db::Quoting::default_mode(Engine::Sqlite), "main", "t"));
    EXPECT_EQ(row_estimate_sql(db::Quoting::default_mode(Engine::MariaDb), "it's", "t"),
              "SELECT TABLE_ROWS FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = 'it''s' AND TABLE_NAME = 't'");
    EXPECT_EQ(row_estimate_sql(db::Quoting::default_mode(Engine::ClickHouse), "it's", "t"),
              "SELECT TABLE_ROWS FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = 'it''s' AND TABLE_NAME = 't'");
    // Only ClickHouse has an older form.
    EXPECT_EQ(
        row_estimate_sql(db::Quoting::default_mode(Engine::ClickHouse), "it's", "t", db::catalog::SystemTables::Older),
        "SELECT (SELECT toNullable(sum(rows)) FROM system.parts WHERE database = 'it''s' AND table = 't' AND "
        "active HAVING count() > 0)");
    EXPECT_EQ(row_estimate_sql(db::Quoting::default_mode(Engine::MariaDb), "d", "t", db::catalog::SystemTables::Older),
              row_estimate_sql(db::Quoting::default_mode(Engine::MariaDb), "d", "t"));
}

model::QueryRows answer(std::vector<model::Row> rows) {
    return model::QueryRows{
        .columns = {"id", "total"}, .column_types = {"INT", "DECIMAL"}, .rows = std::move(rows), .classes = {}};
}

TEST(PageFromRows, KeysetPages) {
    const PagePlan keyset{.statement = "", .page_size = 2, .key_column = "id", .offset = 0};
    auto full = page_from_rows(keyset, answer({{"1", "5"}, {"2", "6"}, {"3", "7"}}), 42, {});
    EXPECT_EQ(full.rows, (std::vector<model::Row>{{"1", "5"}, {"2", "6"}}));
    EXPECT_TRUE(full.has_more);
    EXPECT_EQ(full.next_cursor, "2");
    // Elsewhere a row's key for change sets is its key cell.
    EXPECT_EQ(full.row_keys, (std::vector<std::optional<std::string>>{"1", "2"}));
    EXPECT_EQ(full.keyset_column, "id");
    EXPECT_EQ(full.total_estimate, 42);
    EXPECT_EQ(full.columns, (std::vector<std::string>{"id", "total"}));

    // Exactly a page left: nothing more to ask for.
    auto exact = page_from_rows(keyset, answer({{"1", "5"}, {"2", "6"}}), std::nullopt, {});
    EXPECT_FALSE(exact.has_more);
    EXPECT_FALSE(exact.next_cursor);

    // A null key in the last kept row gives no cursor, though more rows follow.
    auto null_key = page_from_rows(keyset, answer({{"1", "5"}, {std::nullopt, "6"}, {"3", "7"}}), std::nullopt, {});
    EXPECT_TRUE(null_key.has_more);
    EXPECT_FALSE(null_key.next_cursor);

    const PagePlan other_key{.statement = "", .page_size = 2, .key_column = "code", .offset = 0};
    auto missing = page_from_rows(other_key, answer({{"1", "5"}, {"2", "6"}, {"3", "7"}}), std::nullopt, {});
    EXPECT_TRUE(missing.has_more);
    EXPECT_FALSE(missing.next_cursor);
}

TEST(PageFromRows, TheCursorColumnGivesTheCursorAndIsNoPartOfThePage) {
    const PagePlan keyset{.statement = "", .page_size = 2, .key_column = "id", .cursor_column = true, .offset = 0};
    model::QueryRows rows{.columns = {"id", "total", "quote(`id`)"},
                          .column_types = {"", "", ""},
                          .rows = {{"1", "5", "1"}, {"10", "6", "'10'"}, {"3", "7", "3"}},
                          .classes = {}};
    auto page = page_from_rows(keyset, rows, std::nullopt, {});
    EXPECT_EQ(page.columns, (std::vector<std::string>{"id", "total"}));
    EXPECT_EQ(page.column_types.size(), 2u);
    EXPECT_EQ(page.rows, (std::vector<model::Row>{{"1", "5"}, {"10", "6"}}));
    EXPECT_EQ(page.next_cursor, "'10'");

    rows.rows[1] = {std::nullopt, "6", "NULL"};
    EXPECT_FALSE(page_from_rows(keyset, rows, std::nullopt, {}).next_cursor);
    // Where NULL keys have a cursor of their own, the page goes on from one.
    PagePlan past_null = keyset;
    past_null.null_key_cursor = true;
    past_null.row_key_column = true;
    rows.rows[1] = {std::nullopt, "6", "NULL 2"};
    const auto after_null = page_from_rows(past_null, rows, std::nullopt, {});
    EXPECT_EQ(after_null.next_cursor, "NULL 2");
    // Each row's key for change sets is the stored value; a NULL key names no row.
    EXPECT_EQ(after_null.row_keys, (std::vector<std::optional<std::string>>{"1", std::nullopt}));
    // The last page, and an empty one, lose the column too.
    rows.rows.pop_back();
    EXPECT_EQ(page_from_rows(keyset, rows, std::nullopt, {}).rows,
              (std::vector<model::Row>{{"1", "5"}, {std::nullopt, "6"}}));
    EXPECT_TRUE(page_from_rows(keyset, {}, std::nullopt, {}).columns.empty());
}

// The MySQL protocol and SQLite name a result's columns only with its rows:
// a page without rows takes the table's own columns, so the grid keeps its
// header (and a first row can be typed in), in keyset and offset order and
// behind a filter alike. A SQLite keyset page's cursor column is no column
// of the table.
TEST(PageFromRows, APageWithoutRowsCarriesTheTablesColumns) {
    const std::vector<ColumnInfo> columns = {column_info("id", "int(11)", "PRI"), column_info("b", "bit(8)")};
    PageRequest filtered = orders();
    filtered.filters = {{"b", "eq", "7"}};
    PageRequest sorted = orders();
    sorted.sort = {{"b", "desc"}};
    for (const auto& [quoting, request] :
         {std::pair{MARIADB, orders()}, std::pair{MARIADB, filtered}, std::pair{MARIADB, sorted},
          std::pair{db::Quoting::default_mode(model::Engine::Sqlite), orders()}}) {
        SCOPED_TRACE(request.filters.size() + 2 * request.sort.size());
        const auto plan = plan_page(quoting, request, columns).value();
        const auto page = page_from_rows(plan, model::QueryRows{}, std::nullopt, {});
        EXPECT_EQ(page.columns, (std::vector<std::string>{"id", "b"}));
        EXPECT_EQ(page.column_types, (std::vector<std::string>{"int(11)", "bit(8)"}));
        EXPECT_TRUE(page.rows.empty());
        EXPECT_FALSE(page.has_more);
    }
    // A page with rows keeps the result's own names and types.
    auto answer_rows = answer({{"1", "5"}});
    answer_rows.column_types = {"INT", "BIT"};
    EXPECT_EQ(page_from_rows(plan_page(MARIADB, orders(), columns).value(), answer_rows, std::nullopt, {}).column_types,
              (std::vector<std::string>{"INT", "BIT"}));
}

TEST(PageFromRows, TheSelectedKeyNamesTheRowsAndIsNoPartOfThePage) {
    const PagePlan hidden{.statement = "", .page_size = 2, .key_column = "id", .key_selected = true, .offset = 0};
    const model::QueryRows rows{.columns = {"name", "id"},
                                .column_types = {"VARCHAR", "INT"},
                                .rows = {{"b", "4"}, {"a", "9"}, {"c", "12"}},
                                .classes = {}};
    const auto page = page_from_rows(hidden, rows, std::nullopt, {});
    EXPECT_EQ(page.columns, std::vector<std::string>{"name"});
    EXPECT_EQ(page.column_types, std::vector<std::string>{"VARCHAR"});
    EXPECT_EQ(page.rows, (std::vector<model::Row>{{"b"}, {"a"}}));
    EXPECT_EQ(page.row_keys, (std::vector<std::optional<std::string>>{"4", "9"}));
    EXPECT_EQ(page.next_cursor, "9");
    EXPECT_EQ(page.keyset_column, "id");

    // With the cursor after it, the key's cell names the row and the
    // cursor column goes on.
    PagePlan member = hidden;
    member.cursor_column = true;
    const model::QueryRows members{.columns = {"v", "k", "`k` + 0"},
                                   .column_types = {"INT", "ENUM", "DOUBLE"},
                                   .rows = {{"1", "zeta", "1"}, {"2", "alpha", "2"}, {"3", "mid", "3"}},
                                   .classes = {}};
    const auto by_member = page_from_rows(member, members, std::nullopt, {});
    EXPECT_EQ(by_member.columns, std::vector<std::string>{"v"});
    EXPECT_EQ(by_member.rows, (std::vector<model::Row>{{"1"}, {"2"}}));
    EXPECT_EQ(by_member.row_keys, (std::vector<std::optional<std::string>>{"zeta", "alpha"}));
    EXPECT_EQ(by_member.next_cursor, "2");
}

// An empty page heads the grid with the columns SELECT * shows.
TEST(PageFromRows, APageWithoutRowsLeavesInvisibleColumnsOut) {
    auto id = column_info("id", "int(11)", "PRI");
    id.extra = "auto_increment, INVISIBLE";
    auto tag = column_info("tag", "varchar(10)");
    tag.extra = "INVISIBLE";
    const std::vector<ColumnInfo> columns = {id, column_info("name", "varchar(40)"), tag};
    const auto page = page_from_rows(plan_page(MARIADB, orders(), columns).value(), {}, std::nullopt, {});
    EXPECT_EQ(page.columns, std::vector<std::string>{"name"});
    EXPECT_EQ(page.column_types, std::vector<std::string>{"varchar(40)"});
}

TEST(PageFromRows, OffsetPagesCountFromTheOffsetAsked) {
    const PagePlan offset{.statement = "", .page_size = 2, .key_column = std::nullopt, .offset = 1000};
    auto page = page_from_rows(offset, answer({{"1", "5"}, {"2", "6"}, {"3", "7"}}), std::nullopt,
                               {{.column = "c", .ref_table = "r", .ref_column = "id"}});
    EXPECT_EQ(page.next_cursor, "1002");
    EXPECT_FALSE(page.keyset_column);
    EXPECT_EQ(page.foreign_keys.size(), 1u);
}

} // namespace
} // namespace zeradeza_client::tools::browse
