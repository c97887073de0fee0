// Long statements, as tools generate them and as hostile input repeats
// them, on the parser thread: flat chains and lists parse and print back
// as written up to the size bound and are refused past it, nesting is
// refused past the nesting limit, and the trees are freed and printed on
// the calling thread, whose stack is no larger than any other, without a
// frame per term.
#include "sql/parse_one_statement.hpp"
#include "sql/parser.hpp"
#include "sql/printer.hpp"
#include "zc_test/long_sql.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace zeradeza_client::sql {
namespace {

using zc_test::LongShapeKind;
using zc_test::repeated;

const std::string TOO_LARGE = fmt::format("sql parser error: syntax tree too large (maximum {} nodes)", MAX_NODES);
const std::string TOO_DEEP = "sql parser error: recursion limit exceeded";

constexpr DialectKind DIALECTS[] = {
    DialectKind::Ansi,      DialectKind::BigQuery, DialectKind::ClickHouse, DialectKind::Databricks,
    DialectKind::DuckDb,    DialectKind::Generic,  DialectKind::Hive,       DialectKind::MsSql,
    DialectKind::MySql,     DialectKind::Oracle,   DialectKind::Postgres,   DialectKind::Redshift,
    DialectKind::Snowflake, DialectKind::Spark,    DialectKind::Sqlite,     DialectKind::Teradata,
};

// What parsing `sql` gives: the statement printed back, or the error.
std::string parsed_and_printed(const Dialect& dialect, const std::string& sql) {
    auto parsed = parse_one_statement(dialect, sql);
    return parsed ? to_sql(*parsed) : parsed.error();
}

TEST(LongStatements, EveryShapeInEveryDialect) {
    for (const auto& shape : zc_test::long_shapes()) {
        const std::string sql = "SELECT * FROM t WHERE " + shape.expression(1'000);
        const std::string& expected = shape.kind == LongShapeKind::Flat ? sql : TOO_DEEP;
        for (DialectKind kind : DIALECTS) {
            SCOPED_TRACE(fmt::format("{} in {}", shape.name, dialect_of(kind).name));
            const std::string got = parsed_and_printed(dialect_of(kind), sql);
            EXPECT_TRUE(got == expected) << got.substr(0, 200);
        }
    }
}

// Chains lean left one node per term; each of these is freed and printed
// on this thread, whose stack one frame per term would overflow under the
// sanitizer.
TEST(LongStatements, LongChainsPrintBack) {
    struct Case {
        DialectKind dialect;
        std::string sql;
    };
    const Case cases[] = {
        {DialectKind::ClickHouse, "SELECT a" + repeated(100'000, " IS NULL", "")},
        {DialectKind::Sqlite, repeated(50'000, "SELECT 1", " UNION ALL ")},
        {DialectKind::MySql, "SELECT * FROM t WHERE " + repeated(30'000, "id = 7", " OR ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.substr(0, 40));
        const std::string got = parsed_and_printed(dialect_of(c.dialect), c.sql);
        EXPECT_TRUE(got == c.sql) << got.substr(0, 200);
    }
}

// An IN list of 100,000 values, as tools generate them, stays well inside
// the bound; ten times as many are refused, and the parser answers the
// next statement as before.
TEST(StatementSizeBound, AGeneratedInListFitsAndTenfoldIsRefused) {
    const Dialect& mysql = dialect_of(DialectKind::MySql);
    const std::string list = "SELECT * FROM t WHERE id IN (" + repeated(100'000, "42", ", ") + ")";
    const std::string got = parsed_and_printed(mysql, list);
    EXPECT_TRUE(got == list) << got.substr(0, 200);

    const std::string tenfold = "SELECT * FROM t WHERE id IN (" + repeated(1'000'000, "42", ", ") + ")";
    EXPECT_EQ(parsed_and_printed(mysql, tenfold), TOO_LARGE);

    EXPECT_EQ(parsed_and_printed(mysql, "SELECT 1 + 1"), "SELECT 1 + 1");
}

} // namespace
} // namespace zeradeza_client::sql
