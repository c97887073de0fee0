// The CREATE TABLE text that recreates a column list on another connection.
#include "db/catalog/create_table_sql.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::db::catalog {
namespace {

// Every column made here carries a default of 7 and the extra auto_increment. None of the texts
// expected of these columns shows either, so a writer that began to copy them would fail nearly
// every case. The key is empty unless a test gives one.
ColumnInfo column(std::string name, std::string type, bool nullable, std::string key = "") {
    return ColumnInfo{.name = std::move(name),
                      .data_type = std::move(type),
                      .nullable = nullable,
                      .key = std::move(key),
                      .default_value = "7",
                      .extra = "auto_increment"};
}

// One row of the table-driven test below: a label for the failure message, the columns to write,
// and the whole statement expected. The full text is compared, so spacing and the closing
// semicolon are pinned as well.
struct Case {
    const char* what;
    std::vector<ColumnInfo> columns;
    const char* expected;
};

TEST(CreateTableSql, WritesOneLineStatement) {
    // The key is recognised without regard to case but as a whole word: PRI, pri and Pri are
    // collected in column order, whereas PRIMARY and "PRI " with a trailing space are not. With no
    // key column the PRIMARY KEY clause is left out entirely. An empty column list still gives a
    // text, with nothing between the parentheses, and not an error.
    const std::vector<Case> cases = {
        {"primary key after the columns; defaults and extras are not carried",
         {column("id", "INT", false, "PRI"), column("name", "VARCHAR(50)", true)},
         "CREATE TABLE IF NOT EXISTS `s`.`t` (`id` INT NOT NULL, `name` VARCHAR(50), PRIMARY KEY (`id`));"},
        {"empty type becomes TEXT", {column("x", "", true)}, "CREATE TABLE IF NOT EXISTS `s`.`t` (`x` TEXT);"},
        {"backticks doubled in the column and in the key",
         {column("a`b", "INT", false, "PRI")},
         "CREATE TABLE IF NOT EXISTS `s`.`t` (`a``b` INT NOT NULL, PRIMARY KEY (`a``b`));"},
        {"composite key in column order",
         {column("b", "INT", false, "PRI"), column("a", "INT", false, "pri"), column("c", "INT", false, "Pri")},
         "CREATE TABLE IF NOT EXISTS `s`.`t` (`b` INT NOT NULL, `a` INT NOT NULL, `c` INT NOT NULL, PRIMARY KEY "
         "(`b`, `a`, `c`));"},
        {"only a three-letter PRI marks a key",
         {column("a", "INT", false, "PRIMARY"), column("b", "INT", false, "PRI "), column("c", "INT", false, "UNI"),
          column("d", "INT", false, "MUL")},
         "CREATE TABLE IF NOT EXISTS `s`.`t` (`a` INT NOT NULL, `b` INT NOT NULL, `c` INT NOT NULL, `d` INT NOT "
         "NULL);"},
        {"no columns", {}, "CREATE TABLE IF NOT EXISTS `s`.`t` ();"},
    };
    for (const auto& c : cases) {
        // Adds the label to a failure within this pass of the loop. EXPECT lets the remaining rows
        // run after one has failed.
        SCOPED_TRACE(c.what);
        // This two-argument form has neither a source nor a target engine: types are copied as
        // they stand and names are quoted with backticks.
        EXPECT_EQ(create_table_sql("`s`.`t`", c.columns), c.expected);
    }
}

TEST(CreateTableSql, TakesTheTableReferenceAsGiven) {
    // The double quotes come through untouched while the column gets backticks, which shows that
    // the reference is not quoted a second time. A caller must therefore quote or qualify it
    // beforehand; a raw name would go into the statement raw.
    EXPECT_EQ(create_table_sql("\"already quoted\"", {column("a", "TEXT", true)}),
              "CREATE TABLE IF NOT EXISTS \"already quoted\" (`a` TEXT);");
}

TEST(CreateTableSql, ForAnotherEngine) {
    using model::Engine;
    // Types as ClickHouse spells them, to be rewritten for MariaDB: UInt64 becomes bigint
    // unsigned, and Nullable(Decimal(38, 10)) loses its wrapper and the space, giving
    // decimal(38,10). The tag column is flagged as not nullable because its outermost type is
    // LowCardinality, so the writer has to look inside the type to leave out NOT NULL.
    const std::vector<ColumnInfo> from_clickhouse = {column("id", "UInt64", false, "PRI"),
                                                     column("tag", "LowCardinality(Nullable(String))", false),
                                                     column("n", "Nullable(Decimal(38, 10))", true)};
    // Within the family the text is the one above, whatever the engine tag.
    EXPECT_EQ(create_table_sql(Engine::MariaDb, Quoting::default_mode(Engine::ZeradEza), "`s`.`t`",
                               {column("a", "int(11)", true)}),
              create_table_sql("`s`.`t`", {column("a", "int(11)", true)}));
    // A nullable type inside LowCardinality stays nullable.
    EXPECT_EQ(create_table_sql(Engine::ClickHouse, Quoting::default_mode(Engine::MariaDb), "`s`.`t`", from_clickhouse),
              "CREATE TABLE IF NOT EXISTS `s`.`t` (`id` bigint unsigned NOT NULL, `tag` longtext, `n` "
              "decimal(38,10), PRIMARY KEY (`id`));");
    // ClickHouse takes nullability in the type and needs a table engine.
    EXPECT_EQ(create_table_sql(
                  Engine::Sqlite, Quoting::default_mode(Engine::ClickHouse), "`s`.`t`",
                  {column("k", "INTEGER", true, "PRI"), column("v", "TEXT", true), column("w\\", "REAL", false)}),
              "CREATE TABLE IF NOT EXISTS `s`.`t` (`k` Int64, `v` Nullable(String), `w\\\\` Float64) ENGINE = "
              "MergeTree ORDER BY (`k`);");
    // A MergeTree table needs an ORDER BY even where the source has no key, and tuple() is
    // ClickHouse's way of writing an empty one. With a key its columns go there instead, as for k
    // above.
    EXPECT_EQ(create_table_sql(Engine::ClickHouse, Quoting::default_mode(Engine::ClickHouse), "`s`.`t`",
                               {column("v", "String", false)}),
              "CREATE TABLE IF NOT EXISTS `s`.`t` (`v` String) ENGINE = MergeTree ORDER BY tuple();");
    // A type without a counterpart gives an error and no statement. The message names the column,
    // the type and the reason, and is compared in full.
    EXPECT_EQ(create_table_sql(Engine::ClickHouse, Quoting::default_mode(Engine::Sqlite), "`t`",
                               {column("a", "Nothing", true)}),
              std::unexpected(std::string("column `a` of type Nothing has no faithful type on SQLite: it holds no "
                                          "values")));
}

// A generated column is created generated, so the target computes its
// values; where its expression cannot be carried the table is refused
// before anything is sent.
TEST(CreateTableSql, GeneratedColumnsStayGenerated) {
    using model::Engine;
    // A column with no key and no default, since its value comes from an expression. The extra
    // field says whether it is virtual or stored, and the expression itself is passed separately.
    const auto generated = [](const char* name, const char* type, bool nullable, const char* extra) {
        return ColumnInfo{
            .name = name, .data_type = type, .nullable = nullable, .key = "", .default_value = {}, .extra = extra};
    };
    // The column twice has an empty type on purpose: SQLite allows a column without one, so its
    // statement writes none, while MariaDB requires a type and gets longtext.
    const std::vector<ColumnInfo> columns = {
        column("id", "INTEGER", false, "PRI"), column("price", "INT", true), column("qty", "INT", true),
        generated("total", "INT", true, "VIRTUAL GENERATED"), generated("twice", "", false, "STORED GENERATED")};
    // The expressions are matched to the columns by name. In SQLite "price" in double quotes is a
    // column, but MariaDB in its default mode would read it as a string, so the text for MariaDB
    // has to turn it into `price`.
    const GeneratedColumns expressions = {{.name = "total", .expression = "price * qty"},
                                          {.name = "twice", .expression = "\"price\" + price"}};
    // Hides the Case declared above within this test. The expected value is a std::expected here
    // because some rows must be refused, and the source engine and the expressions vary from row
    // to row.
    struct Case {
        const char* what;
        Engine source;
        Engine target;
        GeneratedColumns generated;
        std::expected<std::string, std::string> expected;
    };
    // The division is refused because it gives different values: with price 7 and qty 2, SQLite
    // divides the integers to 3 and MariaDB gives 3.5. A missing expression is an error even from
    // SQLite to SQLite, as the column would otherwise turn into an ordinary one. With several
    // columns that cannot be carried, the message names the first, as the ClickHouse row shows
    // with total.
    const std::vector<Case> cases = {
        {"on SQLite as the source wrote it", Engine::Sqlite, Engine::Sqlite, expressions,
         "CREATE TABLE `t` (`id` INTEGER NOT NULL, `price` INT, `qty` INT, `total` INT GENERATED ALWAYS AS (price * "
         "qty) VIRTUAL, `twice` GENERATED ALWAYS AS (\"price\" + price) STORED NOT NULL, PRIMARY KEY (`id`));"},
        {"on MariaDB with its names quoted there", Engine::Sqlite, Engine::MariaDb, expressions,
         "CREATE TABLE `t` (`id` bigint NOT NULL, `price` bigint, `qty` bigint, `total` bigint GENERATED ALWAYS AS "
         "(`price` * `qty`) VIRTUAL, `twice` longtext GENERATED ALWAYS AS (`price` + `price`) STORED NOT NULL, "
         "PRIMARY KEY (`id`));"},
        {"an expression MariaDB reads otherwise",
         Engine::Sqlite,
         Engine::MariaDb,
         {{.name = "total", .expression = "price / qty"}, expressions[1]},
         std::unexpected(std::string("generated column `total` has no faithful form on MySQL or MariaDB: its "
                                     "expression (price / qty) is not one that both engines read alike"))},
        {"an expression nobody read",
         Engine::Sqlite,
         Engine::Sqlite,
         {expressions[0]},
         std::unexpected(std::string("generated column `twice` has no faithful form on SQLite: its expression could "
                                     "not be read from the table's definition"))},
        {"ClickHouse", Engine::Sqlite, Engine::ClickHouse, expressions,
         std::unexpected(std::string("generated column `total` has no faithful form on ClickHouse: it declares no "
                                     "column computed this way"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With if_not_exists off the text starts with a plain CREATE TABLE, in contrast to the
        // forms tested above. The comparison covers both outcomes: a statement has to equal the
        // expected text and a refusal the expected message.
        EXPECT_EQ(create_table_sql(c.source, Quoting::default_mode(c.target), "`t`", columns,
                                   {.text = std::nullopt, .if_not_exists = false, .generated = c.generated}),
                  c.expected);
    }
}

// Columns SELECT * leaves out stay so where the target has the mark, with
// what fills them when an INSERT leaves them out; a system-versioned table
// stays versioned where the target keeps row versions, and elsewhere its
// ROW START and ROW END columns are ordinary ones holding their values.
TEST(CreateTableSql, InvisibleAndSystemVersioningColumns) {
    using model::Engine;
    // Unlike the helper at the top of the file this one sets each field, because here defaults and
    // extras do reach the statement. An absent default means none is declared, while the text NULL
    // is a declared default of NULL.
    const auto marked = [](const char* name, const char* type, bool nullable, const char* key,
                           std::optional<std::string> default_value, const char* extra,
                           SystemTime system_time = SystemTime::None) {
        return ColumnInfo{.name = name,
                          .data_type = type,
                          .nullable = nullable,
                          .key = key,
                          .default_value = std::move(default_value),
                          .extra = extra,
                          .system_time = system_time};
    };
    // The defaults are SQL text as the server reports it, so 'd''flt' already has its quotes and
    // is copied without quoting it again. Each invisible column shows something that fills it when
    // an INSERT leaves it out: a counter, a quoted default, a number and an expression. SQLite has
    // no such mark, so there the columns become visible and their defaults and the counter are
    // dropped.
    const std::vector<ColumnInfo> invisible = {
        marked("id", "int(11)", false, "PRI", std::nullopt, "auto_increment, INVISIBLE"),
        marked("name", "varchar(40)", false, "", std::nullopt, ""),
        marked("secret", "varchar(40)", true, "", "'d''flt'", "INVISIBLE"),
        marked("code", "int(11)", false, "", "7", "INVISIBLE"),
        marked("twice", "int(11)", true, "", std::nullopt, "STORED GENERATED, INVISIBLE"),
    };
    // Passed with each row below, including those whose columns have no twice; an expression
    // without a column must not disturb the statement.
    const GeneratedColumns twice = {{.name = "twice", .expression = "`code` * 2"}};
    // The period columns carry STORED GENERATED like a computed column, but no expression is
    // supplied for them. Their system_time is what keeps them from being refused as generated
    // columns with an unread expression. The default NULL of v is not written, as v is visible.
    const std::vector<ColumnInfo> versioned = {
        marked("id", "int(11)", false, "PRI", std::nullopt, ""),
        marked("v", "int(11)", true, "", "NULL", "WITHOUT SYSTEM VERSIONING"),
        marked("rs", "timestamp(6)", false, "", std::nullopt, "STORED GENERATED, INVISIBLE", SystemTime::RowStart),
        marked("re", "timestamp(6)", false, "PRI", std::nullopt, "STORED GENERATED, INVISIBLE", SystemTime::RowEnd),
    };
    // A versioned table whose period columns are not named has nothing in its column list that
    // shows it, so the flag has to say so.
    const std::vector<ColumnInfo> plain = {marked("id", "int(11)", false, "PRI", std::nullopt, "")};
    struct Case {
        const char* what;
        Engine target;
        // A reference, so the vectors must outlive the table of cases; they are locals declared
        // before it in the same test. A temporary in its place would be gone before the loop reads
        // it.
        const std::vector<ColumnInfo>& columns;
        // What the source says of the table as a whole. The rows for MariaDB show that either this
        // flag or a pair of period columns is enough: the versioned columns give the same text
        // with true and with false, and the plain list gets WITH SYSTEM VERSIONING when it is
        // true.
        bool system_versioned;
        const char* expected;
    };
    // Versioning and invisibility are decided apart from each other. For the ZeradEza target the
    // period columns lose their ROW START and ROW END clauses but stay INVISIBLE, while SQLite
    // drops both. In either case re remains in the primary key, since several versions of one row
    // share the same id and differ in re.
    const std::vector<Case> cases = {
        {"invisible on MariaDB", Engine::MariaDb, invisible, false,
         "CREATE TABLE `t` (`id` int(11) NOT NULL AUTO_INCREMENT INVISIBLE, `name` varchar(40) NOT NULL, `secret` "
         "varchar(40) DEFAULT 'd''flt' INVISIBLE, `code` int(11) NOT NULL DEFAULT 7 INVISIBLE, `twice` int(11) "
         "GENERATED ALWAYS AS (`code` * 2) STORED INVISIBLE, PRIMARY KEY (`id`));"},
        {"invisible on MySQL", Engine::MySql, invisible, false,
         "CREATE TABLE `t` (`id` int(11) NOT NULL AUTO_INCREMENT INVISIBLE, `name` varchar(40) NOT NULL, `secret` "
         "varchar(40) DEFAULT 'd''flt' INVISIBLE, `code` int(11) NOT NULL DEFAULT 7 INVISIBLE, `twice` int(11) "
         "GENERATED ALWAYS AS (`code` * 2) STORED INVISIBLE, PRIMARY KEY (`id`));"},
        {"ordinary columns on SQLite", Engine::Sqlite, invisible, false,
         "CREATE TABLE `t` (`id` int(11) NOT NULL, `name` varchar(40) NOT NULL, `secret` varchar(40), `code` int(11) "
         "NOT NULL, `twice` int(11) GENERATED ALWAYS AS (`code` * 2) STORED, PRIMARY KEY (`id`));"},
        {"versioned on MariaDB", Engine::MariaDb, versioned, true,
         "CREATE TABLE `t` (`id` int(11) NOT NULL, `v` int(11) WITHOUT SYSTEM VERSIONING, `rs` "
         "timestamp(6) GENERATED ALWAYS AS ROW START NOT NULL INVISIBLE, `re` timestamp(6) GENERATED ALWAYS AS ROW "
         "END NOT NULL INVISIBLE, PRIMARY KEY (`id`, `re`), PERIOD FOR SYSTEM_TIME (`rs`, `re`)) WITH SYSTEM "
         "VERSIONING;"},
        {"versioned by its columns alone", Engine::MariaDb, versioned, false,
         "CREATE TABLE `t` (`id` int(11) NOT NULL, `v` int(11) WITHOUT SYSTEM VERSIONING, `rs` "
         "timestamp(6) GENERATED ALWAYS AS ROW START NOT NULL INVISIBLE, `re` timestamp(6) GENERATED ALWAYS AS ROW "
         "END NOT NULL INVISIBLE, PRIMARY KEY (`id`, `re`), PERIOD FOR SYSTEM_TIME (`rs`, `re`)) WITH SYSTEM "
         "VERSIONING;"},
        {"ordinary period columns on a server labelled otherwise", Engine::ZeradEza, versioned, true,
         "CREATE TABLE `t` (`id` int(11) NOT NULL, `v` int(11), `rs` timestamp(6) NOT NULL INVISIBLE, `re` "
         "timestamp(6) NOT NULL INVISIBLE, PRIMARY KEY (`id`, `re`));"},
        {"ordinary period columns on SQLite", Engine::Sqlite, versioned, true,
         "CREATE TABLE `t` (`id` int(11) NOT NULL, `v` int(11), `rs` timestamp(6) NOT NULL, `re` timestamp(6) NOT "
         "NULL, PRIMARY KEY (`id`, `re`));"},
        {"versioned without naming its columns", Engine::MariaDb, plain, true,
         "CREATE TABLE `t` (`id` int(11) NOT NULL, PRIMARY KEY (`id`)) WITH SYSTEM VERSIONING;"},
        {"a table that keeps no versions", Engine::MariaDb, plain, false,
         "CREATE TABLE `t` (`id` int(11) NOT NULL, PRIMARY KEY (`id`));"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The source is MariaDB in every row, and only the target changes, so any difference
        // between two texts for the same columns and flag comes from the target.
        const auto sql = create_table_sql(
            Engine::MariaDb, Quoting::default_mode(c.target), "`t`", c.columns,
            {.text = std::nullopt, .if_not_exists = false, .generated = twice, .system_versioned = c.system_versioned});
        // Fatal, because the next line reads the statement out of the result. A refusal in one row
        // therefore also keeps the rows after it from running.
        ASSERT_TRUE(sql) << sql.error();
        EXPECT_EQ(*sql, c.expected);
    }
}

} // namespace
} // namespace zeradeza_client::db::catalog
