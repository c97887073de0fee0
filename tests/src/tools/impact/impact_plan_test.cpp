// Reading write statements into count plans: what is measured, with which
// generated SQL, and the note of everything that is not.
#include "tools/impact/impact_plan.hpp"
#include "tools/impact/write_impact.hpp"
#include "zc_test/long_sql.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace zeradeza_client::tools::impact {

// Readable failures: gtest finds these next to the records.
void PrintTo(const MeasuredPlan& m, std::ostream* out) {
    *out << "measured{" << m.verb << " | " << m.table << " | " << m.from_clause << " | " << m.where_clause.value_or("-")
         << " | " << m.order_by.value_or("-") << " | " << (m.limit ? std::to_string(*m.limit) : "-") << " | "
         << m.sample << "}";
}
// A refusal without a table prints "-" in that place, the mark the measured form uses for an
// absent clause, so a failed comparison tells a missing table from an empty name.
void PrintTo(const RefusedPlan& r, std::ostream* out) {
    *out << "refused{" << r.verb << " | " << r.table.value_or("-") << " | " << r.note << "}";
}

namespace {

using model::Engine;

// Builds an expected plan from the parts a statement has; the trailing clauses default to absent,
// so a case names only what it expects. `table` is the name as the statement writes it, `from` the
// re-quoted text with any alias, and `where` and `order_by` come without their keywords.
MeasuredPlan measured(std::string verb, std::string table, std::string from, std::optional<std::string> where = {},
                      std::optional<std::string> order_by = {}, std::optional<std::uint64_t> limit = {}) {
    // Worked out before the return, because the braces there move `verb` away in their first
    // element and a comparison after that would read a moved-from string. The match is exact, so
    // "TRUNCATE" and "DROP TABLE" expect no sample rows.
    const bool sample = verb == "DELETE" || verb == "UPDATE";
    // The values go in by position, so their order has to follow the fields of MeasuredPlan.
    return MeasuredPlan{
        std::move(verb), std::move(table), std::move(from), std::move(where), std::move(order_by), limit, sample};
}

// The table comes last and may be left out, since some refusals, such as those for several tables
// or for statements that are not counted, expect none.
RefusedPlan refusal(std::string verb, std::string_view note, std::optional<std::string> table = {}) {
    return RefusedPlan{std::move(verb), std::string(note), std::move(table)};
}

// One statement with all the plans it should give. The lists are compared in order and by length,
// so `TRUNCATE a, b` has to yield the plan for `a` before the one for `b`.
struct PlanCase {
    Engine engine;
    std::string statement;
    std::vector<ImpactPlan> plans;
};

// The LIMIT cases mark the edges: 0 stays a limit of 0 and is not taken for an absent one, and +7
// reads as 7, while a negative, fractional, placeholder or overflowing limit (twenty nines is more
// than 64 bits hold) turns the whole plan into a refusal that still names the table.
TEST(PlanWriteImpact, ReadsEachStatementAsThePreviewNeedsIt) {
    const std::vector<PlanCase> cases = {
        {Engine::MariaDb, "DELETE FROM t", {measured("DELETE", "t", "`t`")}},
        {Engine::MariaDb,
         "delete from t where id > 10 order by id limit 3",
         {measured("DELETE", "t", "`t`", "id > 10", "id", 3)}},
        {Engine::MariaDb, "DELETE FROM t AS x WHERE x.id = 1", {measured("DELETE", "t", "`t` AS `x`", "x.id = 1")}},
        {Engine::MariaDb,
         "DELETE FROM `shop`.`order items` WHERE note = 'a;b' ORDER BY id DESC, ts",
         {measured("DELETE", "`shop`.`order items`", "`shop`.`order items`", "note = 'a;b'", "id DESC, ts")}},
        // A name is re-quoted the engine's way in generated SQL, whatever
        // quotes it was written with.
        {Engine::MariaDb, "DELETE FROM `we``ird` WHERE 1 = 1", {measured("DELETE", "`we``ird`", "`we``ird`", "1 = 1")}},
        {Engine::Sqlite,
         "DELETE FROM \"Odd Name\" WHERE a IS NULL",
         {measured("DELETE", "\"Odd Name\"", "`Odd Name`", "a IS NULL")}},
        {Engine::ClickHouse, "DELETE FROM db.t WHERE x = 1", {measured("DELETE", "db.t", "`db`.`t`", "x = 1")}},
        {Engine::MariaDb, "UPDATE t SET a = 1 LIMIT 0", {measured("UPDATE", "t", "`t`", {}, {}, 0)}},
        {Engine::MariaDb, "UPDATE t SET a = 1 LIMIT +7", {measured("UPDATE", "t", "`t`", {}, {}, 7)}},
        {Engine::Sqlite,
         "UPDATE t AS u SET a = a + 1 WHERE u.b IN (SELECT b FROM s)",
         {measured("UPDATE", "t", "`t` AS `u`", "u.b IN (SELECT b FROM s)")}},
        {Engine::MariaDb, "DELETE FROM t LIMIT -1", {refusal("DELETE", NOTE_LIMIT_NOT_PLAIN, "t")}},
        {Engine::MariaDb, "DELETE FROM t LIMIT 1.5", {refusal("DELETE", NOTE_LIMIT_NOT_PLAIN, "t")}},
        {Engine::MariaDb, "UPDATE t SET a = 1 LIMIT ?", {refusal("UPDATE", NOTE_LIMIT_NOT_PLAIN, "t")}},
        {Engine::MariaDb, "DELETE FROM t LIMIT 99999999999999999999", {refusal("DELETE", NOTE_LIMIT_NOT_PLAIN, "t")}},
        {Engine::MariaDb, "DELETE t1 FROM t1 JOIN t2 ON t1.a = t2.a", {refusal("DELETE", NOTE_MULTI_TABLE_DELETE)}},
        {Engine::MariaDb, "DELETE FROM t1, t2 USING t1 JOIN t2", {refusal("DELETE", NOTE_MULTI_TABLE_DELETE)}},
        {Engine::MariaDb, "DELETE FROM (SELECT 1) AS d", {refusal("DELETE", NOTE_MULTI_TABLE_DELETE)}},
        {Engine::MariaDb,
         "UPDATE t1 JOIN t2 ON t1.a = t2.a SET t1.b = 1",
         {refusal("UPDATE", NOTE_MULTI_TABLE_UPDATE)}},
        {Engine::Sqlite, "UPDATE t SET a = s.a FROM s WHERE s.id = t.id", {refusal("UPDATE", NOTE_UPDATE_FROM, "t")}},
        {Engine::MariaDb, "TRUNCATE a, b", {measured("TRUNCATE", "a", "`a`"), measured("TRUNCATE", "b", "`b`")}},
        {Engine::MariaDb, "TRUNCATE TABLE db.a", {measured("TRUNCATE", "db.a", "`db`.`a`")}},
        {Engine::MariaDb, "TRUNCATE TABLE t PARTITION (p0)", {refusal("TRUNCATE", NOTE_NOT_COUNTED)}},
        {Engine::MariaDb, "DROP TABLE a, b", {measured("DROP TABLE", "a", "`a`"), measured("DROP TABLE", "b", "`b`")}},
        {Engine::MariaDb, "DROP TEMPORARY TABLE IF EXISTS `x`", {measured("DROP TABLE", "`x`", "`x`")}},
        {Engine::MariaDb, "drop table a", {measured("DROP TABLE", "a", "`a`")}},
        {Engine::MariaDb, "DROP VIEW v", {refusal("DROP", NOTE_NOT_COUNTED)}},
        {Engine::MariaDb, "DROP DATABASE d", {refusal("DROP", NOTE_NOT_COUNTED)}},
        {Engine::MariaDb, "INSERT INTO t VALUES (1)", {refusal("INSERT", NOTE_NOT_COUNTED)}},
        {Engine::MariaDb, "SET GLOBAL max_connections = 10", {refusal("SET", NOTE_NOT_COUNTED)}},
        {Engine::ClickHouse, "ALTER TABLE t DELETE WHERE x = 1", {refusal("ALTER", NOTE_NOT_COUNTED)}},
        {Engine::MariaDb, "DELETE FROM t /*!40101 WHERE a = 1 */", {refusal("DELETE", NOTE_EXECUTABLE_COMMENT)}},
        {Engine::MariaDb,
         "DELETE FROM t WHERE a = 1 /*M!100000 OR 1 = 1 */",
         {refusal("DELETE", NOTE_EXECUTABLE_COMMENT)}},
        {Engine::MariaDb, "DELETE FROM t WHERE", {refusal("DELETE", NOTE_UNREADABLE)}},
        {Engine::MariaDb, "DELETE FROM t; DELETE FROM u", {refusal("DELETE", NOTE_UNREADABLE)}},
        // The dialect follows the engine: backticks are no quotes to SQLite's
        // neighbour dialects, but double quotes are strings to MySQL.
        {Engine::MariaDb, "DELETE FROM \"t\"", {refusal("DELETE", NOTE_UNREADABLE)}},
    };
    // EXPECT lets the loop go on after a mismatch, so the trace is what ties each failure to its
    // statement.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(plan_write_impact(sql::Quoting::default_mode(c.engine), c.statement), c.plans);
    }
}

// A long flat condition is counted as written, whatever the engine; nesting
// past the parser's limit and a tree past its size bound are not counted
// and say why.
TEST(PlanWriteImpact, LongConditionsAreCountedOrSayWhyNot) {
    std::vector<PlanCase> cases;
    for (const auto& shape : zc_test::long_shapes()) {
        for (Engine engine : {Engine::MariaDb, Engine::Sqlite, Engine::ClickHouse}) {
            const std::string condition = shape.expression(1'000);
            // A refusal is the starting expectation for each shape; only a flat one replaces it,
            // with the condition expected back character for character.
            std::vector<ImpactPlan> plans = {refusal("DELETE", NOTE_UNREADABLE)};
            if (shape.kind == zc_test::LongShapeKind::Flat) plans = {measured("DELETE", "t", "`t`", condition)};
            cases.push_back({engine, "DELETE FROM t WHERE " + condition, std::move(plans)});
        }
    }
    // A million additions on one level: nothing here is nested by parentheses, so this case is
    // about sheer size.
    const std::string past_the_bound = "DELETE FROM t WHERE id = 1" + zc_test::repeated(1'000'000, " + 0", "");
    cases.push_back({Engine::MariaDb, past_the_bound, {refusal("DELETE", NOTE_UNREADABLE)}});
    // A short statement after the oversized one has to be measured as usual, which would fail if
    // the refusal before it left anything behind.
    cases.push_back({Engine::MariaDb, "DELETE FROM t WHERE id = 1", {measured("DELETE", "t", "`t`", "id = 1")}});
    for (const auto& c : cases) {
        // Only the start of the statement goes into the trace, as the longest ones would flood the
        // output.
        SCOPED_TRACE(c.statement.substr(0, 60));
        EXPECT_EQ(plan_write_impact(sql::Quoting::default_mode(c.engine), c.statement), c.plans);
    }
}

// The alias stays in the generated FROM because the condition refers to it as `x.id`. ORDER BY and
// LIMIT appear in the sample query alone; the count query covers every row the condition matches,
// and the limit of 3 stays in the plan.
TEST(PlanWriteImpact, GeneratedSqlCarriesTheConditionNotTheStatementsTail) {
    auto plans = plan_write_impact(sql::Quoting::default_mode(Engine::MariaDb),
                                   "DELETE FROM t AS x WHERE x.id > 10 ORDER BY x.id LIMIT 3");
    // ASSERT rather than EXPECT: calling front() on an empty list is undefined, so the test has to
    // stop here.
    ASSERT_EQ(plans.size(), 1u);
    // This throws if the plan is a refusal, which gtest reports as a failure. The reference points
    // into `plans`, which has to outlive it.
    const auto& plan = std::get<MeasuredPlan>(plans.front());
    EXPECT_EQ(impact_count_sql(plan), "SELECT COUNT(*) FROM `t` AS `x` WHERE x.id > 10");
    EXPECT_EQ(impact_sample_sql(plan.from_clause, plan.where_clause, plan.order_by, plan.limit),
              "SELECT * FROM `t` AS `x` WHERE x.id > 10\n ORDER BY x.id LIMIT 3");
}

// The count is read as the session that runs the write reads it: where a
// backslash ends the literal, the rest of the condition is counted too.
TEST(PlanWriteImpact, ReadsTheConditionAsTheSessionDoes) {
    // After C++ escaping, the SQL holds a single backslash before the second quote.
    const std::string statement = "DELETE FROM t WHERE a = 'x\\' OR b = 1 -- '";
    const auto plain = sql::Quoting::for_session(Engine::MariaDb, sql::Backslashes::Plain);
    // With plain backslashes the literal ends right after `x\`, so `OR b = 1` belongs to the
    // condition and the rest is a comment, which is dropped.
    EXPECT_EQ(plan_write_impact(plain, statement),
              (std::vector<ImpactPlan>{measured("DELETE", "t", "`t`", "a = 'x\\' OR b = 1")}));
    // Here the backslash escapes the quote, so the literal runs on to the last quote and takes in
    // both the OR and the dashes.
    EXPECT_EQ(plan_write_impact(sql::Quoting::default_mode(Engine::MariaDb), statement),
              (std::vector<ImpactPlan>{measured("DELETE", "t", "`t`", "a = 'x\\' OR b = 1 -- '")}));
}

// The smaller of the statement's limit and 5 wins: 2 stays 2, while 500 or no limit at all gives
// 5.
TEST(ImpactSampleSql, AsksForAtMostFiveRows) {
    struct Case {
        std::optional<std::string> where;
        std::optional<std::string> order_by;
        std::optional<std::uint64_t> limit;
        std::string sql;
    };
    const std::vector<Case> cases = {
        {{}, {}, {}, "SELECT * FROM `t` LIMIT 5"},
        {"a = 1", {}, {}, "SELECT * FROM `t` WHERE a = 1 LIMIT 5"},
        {{}, "id DESC", 2, "SELECT * FROM `t`\n ORDER BY id DESC LIMIT 2"},
        {{}, {}, 5, "SELECT * FROM `t` LIMIT 5"},
        {{}, {}, 500, "SELECT * FROM `t` LIMIT 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(impact_sample_sql("`t`", c.where, c.order_by, c.limit), c.sql);
    }
}

// A timeout of 0 gives the full five seconds, not none. Values from 1 to 4 pass through and larger
// ones are capped; 4000000000 does not fit a signed 32-bit number, so it also catches a signed
// comparison.
TEST(CountTimeLimit, ShortTimeoutsHoldAndEverythingElseIsFiveSeconds) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {{0, 5}, {1, 1}, {2, 2},  {4, 4},
                                                                        {5, 5}, {6, 5}, {60, 5}, {4000000000u, 5}};
    for (const auto& [timeout, limit] : cases) {
        SCOPED_TRACE(timeout);
        EXPECT_EQ(count_time_limit(timeout), limit);
    }
}

// Surrounding whitespace and one leading plus are accepted. The largest 64-bit value still reads,
// and one more gives no count instead of wrapping round to 0. An empty or absent cell also gives
// no count, so it can't pass for a count of zero rows.
TEST(ReadCount, AcceptsOnlyAPlainNonNegativeNumber) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::uint64_t>>> cases = {
        {"0", 0},
        {"42", 42},
        {" +7\n", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"1.0", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"1 2", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [cell, count] : cases) {
        SCOPED_TRACE(cell.value_or("NULL"));
        EXPECT_EQ(read_count(cell), count);
    }
}

} // namespace
} // namespace zeradeza_client::tools::impact
