/*
 * Parses UPDATE and DELETE statements and checks what write_target reports about the rows they
 * would touch: the shape, the table and the printed clauses. The helper target_of takes one
 * statement from text to target, and the tests compare the fields of the result. Statements of
 * other kinds must give no target, and those that involve several tables must be told apart from
 * single-table ones. The last test builds a count query from the reported texts and parses it
 * again.
 */
#include "sql/write_target.hpp"

#include "sql/parser.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::sql {
namespace {

// An empty result can mean a failed parse, a text that is not exactly one statement, or a
// statement without a target; only the first is recorded as a test failure here. The parsed tree
// dies on return, so the target must own its texts rather than point into the tree.
std::optional<WriteTarget> target_of(std::string_view sql, DialectKind dialect = DialectKind::MySql) {
    auto parsed = parse_sql(dialect_of(dialect), sql);
    EXPECT_TRUE(parsed) << sql << ": " << (parsed ? "" : parsed.error().message);
    if (!parsed || parsed->size() != 1) return std::nullopt;
    return write_target(parsed->front());
}

// Parses directly instead of calling target_of, whose empty result would not tell "no target" from
// "not one statement".
TEST(WriteTarget, OtherStatementsHaveNone) {
    for (const char* sql : {"SELECT 1", "INSERT INTO t VALUES (1)", "TRUNCATE t", "DROP TABLE t"}) {
        SCOPED_TRACE(sql);
        auto parsed = parse_sql(dialect_of(DialectKind::MySql), sql);
        ASSERT_TRUE(parsed);
        EXPECT_FALSE(write_target(parsed->front()));
    }
}

// A join makes the shape MultiTable even when only one table loses rows, as in DELETE FROM t1
// USING t1 JOIN t2, and no table is named then. A derived table as the target of an UPDATE is
// treated the same way.
TEST(WriteTarget, SeveralTablesAreNotASingleTarget) {
    struct Case {
        const char* sql;
        WriteTargetShape shape;
        std::optional<std::string> table;
    };
    const Case cases[] = {
        {"DELETE t1 FROM t1 JOIN t2 ON t1.a = t2.a", WriteTargetShape::MultiTable, std::nullopt},
        {"DELETE FROM t1, t2 USING t1 JOIN t2", WriteTargetShape::MultiTable, std::nullopt},
        {"DELETE FROM t1 USING t1 JOIN t2 ON t1.id = t2.id", WriteTargetShape::MultiTable, std::nullopt},
        {"DELETE FROM t1 JOIN t2 ON t1.a = t2.a", WriteTargetShape::MultiTable, std::nullopt},
        {"UPDATE t1 JOIN t2 ON t1.a = t2.a SET t1.b = 1", WriteTargetShape::MultiTable, std::nullopt},
        {"UPDATE t1, t2 SET t1.a = t2.a", WriteTargetShape::MultiTable, std::nullopt},
        {"UPDATE (SELECT * FROM t) AS x SET a = 1", WriteTargetShape::MultiTable, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto target = target_of(c.sql);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->shape, c.shape);
        EXPECT_EQ(target->table, c.table);
    }
    // UPDATE with a FROM list has a shape of its own: unlike MultiTable it still names the table
    // being written, without its alias.
    auto from =
        target_of("UPDATE accounts AS a SET balance = 0 FROM transfers t WHERE t.id = a.id", DialectKind::Postgres);
    ASSERT_TRUE(from);
    EXPECT_EQ(from->shape, WriteTargetShape::UpdateFrom);
    EXPECT_EQ(from->table, "accounts");
}

// The clauses are compared as the printer writes them, without their leading keywords: x.id=1
// becomes "x.id = 1", and the alias in "t x" becomes "t AS x", while quotes around names stay.
TEST(WriteTarget, ReadsTableClauseConditionOrderAndLimit) {
    struct Case {
        const char* sql;
        const char* table;
        const char* from_clause;
        std::optional<std::string> where;
        std::optional<std::string> order_by;
        bool has_limit;
        // Set only for a plain whole number that fits 64 bits: 18446744073709551615 is read, one
        // more is not, and neither are -1, 2.5, 0x10, ? or 1 + 1. In those cases has_limit is
        // still true, so a reader of the target must look at has_limit first, or an unreadable
        // limit would pass for none. LIMIT 0 is a real limit of zero.
        std::optional<std::uint64_t> limit;
    };
    const Case cases[] = {
        {"DELETE FROM t", "t", "t", std::nullopt, std::nullopt, false, std::nullopt},
        {"DELETE FROM t AS x WHERE x.id=1", "t", "t AS x", "x.id = 1", std::nullopt, false, std::nullopt},
        {"DELETE FROM t WHERE id > 10 ORDER BY id LIMIT 3", "t", "t", "id > 10", "id", true, 3},
        {"delete from `shop`.`my orders` where `a` in (1,2) order by a desc, b limit +7", "`shop`.`my orders`",
         "`shop`.`my orders`", "`a` IN (1, 2)", "a DESC, b", true, 7},
        {"UPDATE t SET a = 1 LIMIT 0", "t", "t", std::nullopt, std::nullopt, true, 0},
        {"UPDATE LOW_PRIORITY t x SET x.a = 1 WHERE x.b IS NULL", "t", "t AS x", "x.b IS NULL", std::nullopt, false,
         std::nullopt},
        {"DELETE FROM t LIMIT -1", "t", "t", std::nullopt, std::nullopt, true, std::nullopt},
        {"DELETE FROM t LIMIT 2.5", "t", "t", std::nullopt, std::nullopt, true, std::nullopt},
        {"DELETE FROM t LIMIT ?", "t", "t", std::nullopt, std::nullopt, true, std::nullopt},
        {"DELETE FROM t LIMIT 1 + 1", "t", "t", std::nullopt, std::nullopt, true, std::nullopt},
        {"DELETE FROM t LIMIT 18446744073709551615", "t", "t", std::nullopt, std::nullopt, true,
         18446744073709551615ull},
        {"DELETE FROM t LIMIT 18446744073709551616", "t", "t", std::nullopt, std::nullopt, true, std::nullopt},
        {"DELETE FROM t LIMIT 0x10", "t", "t", std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto target = target_of(c.sql);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->shape, WriteTargetShape::SingleTable);
        EXPECT_EQ(target->table, c.table);
        EXPECT_EQ(target->from_clause, c.from_clause);
        EXPECT_EQ(target->where, c.where);
        EXPECT_EQ(target->order_by, c.order_by);
        EXPECT_EQ(target->has_limit, c.has_limit);
        EXPECT_EQ(target->limit, c.limit);
    }
}

// The texts are the printer's: fed back behind FROM and WHERE they parse.
TEST(WriteTarget, ItsTextsFormAReadableCount) {
    auto target = target_of("DELETE FROM `a b` AS x WHERE x.`c`='it''s' AND NOT x.d ORDER BY x.e LIMIT 4");
    ASSERT_TRUE(target);
    // The dereference relies on the statement having a WHERE; without one the optional would be
    // empty. ORDER BY and LIMIT are not carried over, so this query counts all matching rows, not
    // at most 4.
    std::string count = "SELECT COUNT(*) FROM " + target->from_clause + " WHERE " + *target->where;
    auto parsed = parse_sql(dialect_of(DialectKind::MySql), count);
    ASSERT_TRUE(parsed) << count;
    EXPECT_EQ(count, "SELECT COUNT(*) FROM `a b` AS x WHERE x.`c` = 'it''s' AND NOT x.d");
}

} // namespace
} // namespace zeradeza_client::sql
