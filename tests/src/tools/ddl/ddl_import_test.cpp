#include "sql/parser.hpp"
#include "tools/ddl/ddl_import.hpp"
#include "zc_test/long_sql.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zeradeza_client::db::catalog {
void PrintTo(const FkEdge& e, std::ostream* out) {
    *out << e.table << "." << e.column << " -> " << e.ref_table << "." << e.ref_column;
}
} // namespace zeradeza_client::db::catalog

namespace zeradeza_client::tools::ddl {
namespace {

using db::catalog::ErColumn;
using db::catalog::FkEdge;

DdlDiagram read(std::string_view dialect, std::string_view sql) {
    auto d = parse_pasted_ddl(dialect, sql);
    EXPECT_TRUE(d) << sql << ": " << (d ? "" : d.error());
    return d ? *d : DdlDiagram{};
}

const db::catalog::ErTable* table(const DdlDiagram& d, std::string_view name) {
    for (const auto& t : d.model.tables) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

const ErColumn* column(const DdlDiagram& d, std::string_view t, std::string_view name) {
    const auto* found = table(d, t);
    if (found == nullptr) return nullptr;
    for (const auto& c : found->columns) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

TEST(ParsePastedDdl, TextUpToTheLimitIsReadAndOneByteMoreIsRefused) {
    std::string sql = "CREATE TABLE t (id INT);";
    sql.resize(MAX_DDL_BYTES, ' ');
    DdlDiagram at_limit = read("mysql", sql);
    EXPECT_EQ(at_limit.model.tables.size(), 1u);

    sql.push_back(' ');
    auto over = parse_pasted_ddl("mysql", sql);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "That is 8.0 MB of SQL; the limit is 8 MB. A dump with its data is usually the cause — "
                            "export the schema only (for MySQL, `mysqldump --no-data`) and paste that.");

    // The size is checked before anything else, the dialect name included.
    std::string big(12 * 1024 * 1024 + 300 * 1024, 'x');
    auto huge = parse_pasted_ddl("cobol", big);
    ASSERT_FALSE(huge);
    EXPECT_TRUE(huge.error().starts_with("That is 12.3 MB of SQL;")) << huge.error();
}

TEST(ParsePastedDdl, RefusalsNameTheirCause) {
    struct Case {
        const char* dialect;
        const char* sql;
        const char* error;
    };
    const Case cases[] = {
        {"mysql", " \n\t\r\n ", "Paste some CREATE TABLE statements first."},
        // U+3000 and U+00A0 are white space too.
        {"mysql", "\u3000\u00a0\n", "Paste some CREATE TABLE statements first."},
        {"auto", "", "Paste some CREATE TABLE statements first."},
        {"cobol", "CREATE TABLE t (a INT)", "Unknown dialect: cobol"},
        // Only the exact word asks for the search.
        {"AUTO", "CREATE TABLE t (a INT)", "Unknown dialect: AUTO"},
        {"mysql", "CREATE TABLE t (a VARCHAR(10) DEFAULT 'open",
         "The SQL could not be read: Unterminated string literal at Line: 1, Column: 39"},
        // Under "auto" every dialect fails to read it; the last one's
        // fault is the answer.
        {"auto", "CREATE TABLE t (a INT) COMMENT 'open",
         "The SQL could not be read: Unterminated string literal at Line: 1, Column: 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto d = parse_pasted_ddl(c.dialect, c.sql);
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error(), c.error);
    }
}

TEST(ParsePastedDdl, ABadStatementIsCountedAndTheRestIsRead) {
    DdlDiagram d = read("mysql", "CREATE TABLE a (id INT PRIMARY KEY);\n"
                                 "this line is no statement;\n"
                                 "CREATE TABLE b (a_id INT REFERENCES a);\n");
    ASSERT_EQ(d.model.tables.size(), 2u);
    EXPECT_EQ(d.statements, 3u);
    EXPECT_EQ(d.skipped, 1u);
    ASSERT_TRUE(d.first_error);
    EXPECT_TRUE(d.first_error->starts_with("sql parser error: ")) << *d.first_error;
    EXPECT_EQ(d.model.edges, (std::vector<FkEdge>{{"b", "a_id", "a", "id"}}));
    EXPECT_EQ(d.dialect, "mysql");
}

TEST(ParsePastedDdl, NestingBeyondTheLimitSkipsOnlyThatStatement) {
    std::string deep = "CREATE TABLE deep (a INT DEFAULT " + std::string(300, '(') + "1" + std::string(300, ')') + ");";
    DdlDiagram d = read("mysql", deep + "\nCREATE TABLE next_one (b INT);");
    EXPECT_EQ(d.statements, 2u);
    EXPECT_EQ(d.skipped, 1u);
    EXPECT_EQ(d.first_error, "sql parser error: recursion limit exceeded");
    ASSERT_EQ(d.model.tables.size(), 1u);
    EXPECT_EQ(d.model.tables[0].name, "next_one");
}

// A long default is read like a short one under every dialect; one nested
// past the parser's limit skips only its own statement.
TEST(ParsePastedDdl, LongDefaultsUnderEveryDialect) {
    const char* const dialects[] = {"ansi",      "bigquery", "clickhouse", "databricks", "duckdb",     "generic",
                                    "hive",      "mssql",    "mysql",      "oracle",     "postgresql", "redshift",
                                    "snowflake", "sparksql", "sqlite",     "teradata"};
    for (const auto& shape : zc_test::long_shapes()) {
        const std::string sql =
            "CREATE TABLE t (a INT DEFAULT (" + shape.expression(1'000) + "));\nCREATE TABLE u (b INT);";
        const bool flat = shape.kind == zc_test::LongShapeKind::Flat;
        for (const char* dialect : dialects) {
            SCOPED_TRACE(fmt::format("{} under {}", shape.name, dialect));
            DdlDiagram d = read(dialect, sql);
            EXPECT_EQ(d.statements, 2u);
            EXPECT_EQ(d.skipped, flat ? 0u : 1u);
            EXPECT_EQ(d.first_error,
                      flat ? std::nullopt : std::optional<std::string>("sql parser error: recursion limit exceeded"));
            EXPECT_EQ(d.model.tables.size(), flat ? 2u : 1u);
            EXPECT_NE(table(d, "u"), nullptr);
            if (flat) {
                EXPECT_NE(column(d, "t", "a"), nullptr);
            }
        }
    }
}

// 1,500,000 additions in one default (3 MB, well under the size limit of a
// paste) pass the parser's size bound: that statement is skipped with the
// bound's text on the "ddl-parse" thread, the next one is read, and the
// thread answers the next paste as before.
TEST(ParsePastedDdl, ADefaultPastTheSizeBoundSkipsOnlyItsStatement) {
    const std::string sql =
        "CREATE TABLE t (a INT DEFAULT (" + zc_test::repeated(1'500'000, "1", "+") + "));\nCREATE TABLE u (b INT);";
    auto d = parse_ddl_on_thread("mysql", sql);
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->statements, 2u);
    EXPECT_EQ(d->skipped, 1u);
    EXPECT_EQ(d->first_error,
              fmt::format("sql parser error: syntax tree too large (maximum {} nodes)", sql::MAX_NODES));
    ASSERT_EQ(d->model.tables.size(), 1u);
    EXPECT_EQ(d->model.tables[0].name, "u");

    auto next = parse_ddl_on_thread("mysql", "CREATE TABLE v (c INT);");
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->model.tables.size(), 1u);
}

TEST(ParsePastedDdl, OnlyCommentsGiveAnEmptyModel) {
    DdlDiagram d = read("auto", "-- nothing here\n/* at all */\n;;\n");
    EXPECT_TRUE(d.model.tables.empty());
    EXPECT_EQ(d.statements, 0u);
    EXPECT_EQ(d.skipped, 0u);
    EXPECT_FALSE(d.first_error);
    // No later dialect does better than the first.
    EXPECT_EQ(d.dialect, "mysql");
}

TEST(ParsePastedDdl, TheDialectKeepsTheCallersSpelling) {
    DdlDiagram d = read("MySQL", "CREATE TABLE `t` (a INT)");
    EXPECT_EQ(d.dialect, "MySQL");
    ASSERT_EQ(d.model.tables.size(), 1u);
    EXPECT_EQ(d.model.tables[0].name, "t");
}

// Each case is one text and what a few of its columns end as.
TEST(ParsePastedDdl, KeysAndNullabilityFollowTheStatements) {
    struct Expect {
        const char* table;
        const char* column;
        bool nullable;
        bool pk;
        bool unique;
    };
    struct Case {
        const char* sql;
        std::vector<Expect> columns;
    };
    const Case cases[] = {
        {"CREATE TABLE t (a INT NOT NULL NULL, b INT NULL NOT NULL, c INT PRIMARY KEY, d INT UNIQUE, e INT)",
         {{"t", "a", true, false, false},
          {"t", "b", false, false, false},
          {"t", "c", false, true, false},
          {"t", "d", true, false, true},
          {"t", "e", true, false, false}}},
        {"CREATE TABLE t (a INT, b INT, c INT, PRIMARY KEY (a, b), UNIQUE (b, c), UNIQUE KEY (c))",
         {{"t", "a", false, true, false}, {"t", "b", false, true, false}, {"t", "c", true, false, true}}},
        {"CREATE TABLE t (email VARCHAR(100), a INT, b INT);\n"
         "CREATE UNIQUE INDEX ix_email ON t (email);\n"
         "CREATE UNIQUE INDEX ix_ab ON t (a, b);\n"
         "CREATE INDEX ix_b ON t (b);\n"
         "CREATE UNIQUE INDEX ix_expr ON t ((a + b));",
         {{"t", "email", true, false, true}, {"t", "a", true, false, false}, {"t", "b", true, false, false}}},
        // ALTER TABLE reaches the table whatever the letter case.
        {"CREATE TABLE Orders (id INT);\n"
         "ALTER TABLE orders ADD COLUMN note TEXT NOT NULL, ADD CONSTRAINT pk PRIMARY KEY (id), ADD UNIQUE (note)",
         {{"Orders", "id", false, true, false}, {"Orders", "note", false, false, true}}},
        // Schema prefixes and quotes drop away.
        {"CREATE TABLE shop.`Line Items` (`order` INT);\n"
         "ALTER TABLE `shop`.`line items` ADD PRIMARY KEY (`Line Items`.`order`)",
         {{"Line Items", "order", false, true, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        DdlDiagram d = read("mysql", c.sql);
        EXPECT_EQ(d.skipped, 0u) << d.first_error.value_or("");
        for (const auto& e : c.columns) {
            SCOPED_TRACE(std::string(e.table) + "." + e.column);
            const ErColumn* col = column(d, e.table, e.column);
            ASSERT_NE(col, nullptr);
            EXPECT_EQ(col->nullable, e.nullable);
            EXPECT_EQ(col->pk, e.pk);
            EXPECT_EQ(col->unique, e.unique);
        }
    }
}

TEST(ParsePastedDdl, TablesKeepTheirFirstNameAndOrderAndGrowAcrossStatements) {
    DdlDiagram d = read("mysql", "CREATE UNIQUE INDEX u ON later (x);\n"
                                 "CREATE TABLE Orders (id INT);\n"
                                 "CREATE TABLE ORDERS (extra INT);\n"
                                 "CREATE TABLE empty_one (LIKE Orders);\n"
                                 "CREATE TABLE later (x INT);\n");
    ASSERT_EQ(d.model.tables.size(), 3u);
    // A unique index on a table not yet defined adds it, without columns.
    EXPECT_EQ(d.model.tables[0].name, "later");
    EXPECT_EQ(d.model.tables[1].name, "Orders");
    ASSERT_EQ(d.model.tables[1].columns.size(), 2u);
    EXPECT_EQ(d.model.tables[1].columns[1].name, "extra");
    EXPECT_EQ(d.model.tables[2].name, "empty_one");
    EXPECT_TRUE(d.model.tables[2].columns.empty());
    // The index came before the column it names.
    EXPECT_FALSE(column(d, "later", "x")->unique);
}

TEST(ParsePastedDdl, AColumnAddedAgainIsKeptTwiceAndTheNewerOneIsFound) {
    DdlDiagram d = read("mysql", "CREATE TABLE t (a INT);\n"
                                 "ALTER TABLE t ADD COLUMN A TEXT;\n"
                                 "ALTER TABLE t ADD PRIMARY KEY (a);\n");
    const auto* t = table(d, "t");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->columns.size(), 2u);
    EXPECT_FALSE(t->columns[0].pk);
    EXPECT_EQ(t->columns[1].name, "A");
    EXPECT_TRUE(t->columns[1].pk);
}

TEST(ParsePastedDdl, ForeignKeysResolveOnlyToKnownTablesAndOneKey) {
    DdlDiagram d = read("mysql", "CREATE TABLE pair (a INT, b INT, PRIMARY KEY (a, b));\n"
                                 "CREATE TABLE keyless (a INT);\n"
                                 "CREATE TABLE Parent (ID INT PRIMARY KEY);\n"
                                 "CREATE TABLE child (\n"
                                 "  p1 INT REFERENCES pair,\n"
                                 "  p2 INT REFERENCES keyless,\n"
                                 "  p3 INT REFERENCES nowhere (id),\n"
                                 "  p4 INT REFERENCES shop.PARENT,\n"
                                 "  p5 INT REFERENCES pair (b),\n"
                                 "  x INT, y INT,\n"
                                 "  FOREIGN KEY (x) REFERENCES pair,\n"
                                 "  FOREIGN KEY (x, y) REFERENCES not_yet (k)\n"
                                 ");\n"
                                 "ALTER TABLE ghost ADD FOREIGN KEY (g) REFERENCES parent (id);\n"
                                 "CREATE TABLE not_yet (k INT PRIMARY KEY);\n");
    EXPECT_EQ(d.model.edges, (std::vector<FkEdge>{
                                 {"child", "p4", "Parent", "ID"},
                                 {"child", "p5", "pair", "b"},
                                 {"child", "x", "not_yet", "k"},
                                 // Past the listed columns: the referenced table's one key.
                                 {"child", "y", "not_yet", "k"},
                             }));
    // A foreign key of an unknown table neither creates it nor resolves.
    EXPECT_EQ(table(d, "ghost"), nullptr);
}

TEST(ParsePastedDdl, AutoPicksTheDialectThatReadsMostTables) {
    // PostgreSQL nests comments; MySQL closes the comment at the first */
    // and so reads a third table and one bad statement. More tables win
    // over fewer skipped statements, and a clean second dialect does not
    // replace a better first one.
    DdlDiagram mysql_wins = read("auto", "CREATE TABLE a (id INT);\nCREATE TABLE b (id INT);\n"
                                         "/* outer /* inner */ CREATE TABLE c (id INT); */\n");
    EXPECT_EQ(mysql_wins.dialect, "mysql");
    EXPECT_EQ(mysql_wins.model.tables.size(), 3u);
    EXPECT_EQ(mysql_wins.skipped, 1u);

    // MySQL reads "..." as a string and fails on both statements; PostgreSQL
    // reads them cleanly and the search ends there.
    DdlDiagram postgres_wins = read("auto", "CREATE TABLE \"Users\" (id int PRIMARY KEY);\n"
                                            "CREATE TABLE \"Posts\" (author int REFERENCES \"Users\");");
    EXPECT_EQ(postgres_wins.dialect, "postgresql");
    EXPECT_EQ(postgres_wins.skipped, 0u);
    EXPECT_EQ(postgres_wins.model.edges, (std::vector<FkEdge>{{"Posts", "author", "Users", "id"}}));

    // With as many tables, fewer skipped statements win: SQLite reads the
    // table but not the GO line.
    DdlDiagram fewer_skipped = read("auto", "CREATE TABLE [t] ([a] int);\nGO\n");
    EXPECT_EQ(fewer_skipped.dialect, "mssql");
    EXPECT_EQ(fewer_skipped.skipped, 0u);
}

TEST(ParsePastedDdl, RunsOnItsOwnThreadAndAnswersAsTheCallWould) {
    auto on_thread = parse_ddl_on_thread("auto", "CREATE TABLE a (id INT PRIMARY KEY);");
    ASSERT_TRUE(on_thread);
    EXPECT_EQ(*on_thread, read("auto", "CREATE TABLE a (id INT PRIMARY KEY);"));
    auto refused = parse_ddl_on_thread("mysql", "  ");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Paste some CREATE TABLE statements first.");
}

} // namespace
} // namespace zeradeza_client::tools::ddl
