// Feeds the parser seeded random token soup and checks that it always
// answers (a tree or an error, never a crash or a runaway recursion), and
// that whatever it accepts prints back to text it accepts again unchanged.
#include "sql/parser.hpp"
#include "sql/printer.hpp"

#include <gtest/gtest.h>

#include <random>

namespace zeradeza_client::sql {
namespace {

const std::vector<std::string> VOCABULARY = {
    "SELECT",   "FROM",   "WHERE",     "GROUP",      "BY",      "ORDER",   "LIMIT",      "OFFSET",  "UNION",   "ALL",
    "DISTINCT", "AS",     "ON",        "JOIN",       "LEFT",    "INNER",   "CROSS",      "USING",   "AND",     "OR",
    "NOT",      "IN",     "IS",        "NULL",       "LIKE",    "BETWEEN", "CASE",       "WHEN",    "THEN",    "ELSE",
    "END",      "EXISTS", "CAST",      "INTERVAL",   "DAY",     "WITH",    "RECURSIVE",  "VALUES",  "INSERT",  "INTO",
    "UPDATE",   "SET",    "DELETE",    "TRUNCATE",   "TABLE",   "DROP",    "IF",         "CREATE",  "INDEX",   "UNIQUE",
    "PRIMARY",  "KEY",    "FOREIGN",   "REFERENCES", "DEFAULT", "CHECK",   "CONSTRAINT", "ALTER",   "ADD",     "COLUMN",
    "VIEW",     "SHOW",   "TABLES",    "DESCRIBE",   "EXPLAIN", "USE",     "INT",        "VARCHAR", "DECIMAL", "BEGIN",
    "GRANT",    "OVER",   "PARTITION", "ROWS",       "a",       "b",       "t",          "t2",      "`q`",     "\"dq\"",
    "[br]",     "1",      "2.5",       "0x1F",       "'s'",     "'it''s'", "?",          "@v",      ":p",      "$1",
    "(",        ")",      "(",         ")",          ",",       ",",       ".",          ";",       "*",       "+",
    "-",        "/",      "=",         "<",          ">=",      "<>",      "||",         "::",      "[",       "]",
    "->",       "'",      "`",         "/*",         "--",      "#",
};

TEST(RandomTokens, ParserAlwaysAnswersAndRoundTripsWhatItAccepts) {
    // The fixed seed repeats the same soup on every run with the same standard library. The
    // distributions may map the generator's numbers differently in another library.
    std::mt19937 rng(20261213);
    // Both bounds are inclusive, hence the size minus one.
    std::uniform_int_distribution<std::size_t> pick(0, VOCABULARY.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    const DialectKind dialects[] = {DialectKind::MySql, DialectKind::Sqlite, DialectKind::ClickHouse,
                                    DialectKind::Postgres, DialectKind::MsSql};
    int accepted = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string sql;
        int n = length(rng);
        // Half the rounds open with a keyword so the soup gets past the
        // statement head more often.
        if (round % 2 == 0) sql = VOCABULARY[pick(rng) % 70] + " ";
        for (int i = 0; i < n; ++i) {
            sql += VOCABULARY[pick(rng)];
            // About one token in four gets no space after it, so neighbours fuse: "-" and "-"
            // become "--", "1" and "a" become "1a".
            sql += (rng() % 4 == 0) ? "" : " ";
        }
        // Each dialect reads the same text, so one round can add up to five to the accepted count.
        for (auto kind : dialects) {
            const Dialect& d = dialect_of(kind);
            SCOPED_TRACE(std::string(d.name) + ": " + sql);
            auto parsed = parse_sql(d, sql);
            if (!parsed) {
                EXPECT_FALSE(parsed.error().message.empty());
                continue;
            }
            ++accepted;
            // The soup can contain ";", so one input may give several statements. Each is printed
            // and parsed again on its own.
            for (const auto& st : *parsed) {
                std::string printed = to_sql(st);
                auto again = parse_sql(d, printed);
                ASSERT_TRUE(again) << printed << "\n" << again.error().message;
                // The printed form of one statement must not split into several or vanish when
                // read back.
                ASSERT_EQ(again->size(), 1u) << printed;
                // The comparison is between two printed texts, not with the soup, whose spacing
                // and comments need not survive the first print.
                EXPECT_EQ(to_sql(again->front()), printed);
            }
        }
    }
    // The soup must reach the grammar, not only the tokenizer's errors.
    EXPECT_GT(accepted, 0);
}

// Every construct that nests gives the recursion-limit error well before the
// stack could run out, however deep the input goes.
TEST(RandomTokens, DeepNestingStopsAtTheLimit) {
    struct Shape {
        const char* name;
        std::string open;
        std::string middle;
        std::string close;
    };
    // Each shape is built as open × depth, middle, close × depth. CASE at depth 2 gives "CASE WHEN
    // CASE WHEN 1 THEN 1 END THEN 1 END". The blank in "- " keeps adjacent signs from joining into
    // "--".
    const Shape shapes[] = {
        {"parentheses", "(", "1", ")"},     {"subqueries", "(SELECT ", "1", ")"},
        {"unary minus", "- ", "1", ""},     {"NOT", "NOT ", "a", ""},
        {"function calls", "f(", "1", ")"}, {"CASE", "CASE WHEN ", "1", " THEN 1 END"},
        {"IN lists", "a IN (", "1", ")"},
    };
    for (const auto& shape : shapes) {
        // Depth 60 must already fail, while ModerateNestingParses needs 40 parentheses to pass. A
        // changed limit has to stay between the two or these numbers must move with it.
        for (int depth : {60, 1000}) {
            SCOPED_TRACE(std::string(shape.name) + " x" + std::to_string(depth));
            std::string sql = "SELECT ";
            for (int i = 0; i < depth; ++i)
                sql += shape.open;
            sql += shape.middle;
            for (int i = 0; i < depth; ++i)
                sql += shape.close;
            auto parsed = parse_sql(dialect_of(DialectKind::MySql), sql);
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().kind, ParseErrorKind::RecursionLimit);
            EXPECT_EQ(parsed.error().message, "recursion limit exceeded");
        }
    }
    // These nest outside a plain expression, so each is written as a whole statement.
    const std::pair<const char*, std::string> statements[] = {
        {"nested joins", "SELECT * FROM " + std::string(300, '(') + "t" + std::string(300, ')')},
        {"nested types", "CREATE TABLE t (a " +
                             [] {
                                 std::string s;
                                 for (int i = 0; i < 300; ++i)
                                     s += "Array(";
                                 // The 300 parentheses close the Array types and the last one
                                 // closes the column list.
                                 return s + "UInt8" + std::string(300, ')') + ")";
                             }()},
        {"set operations", "SELECT 1" +
                               [] {
                                   // Each arm opens inside the previous one. Two rounds would give
                                   // "SELECT 1 UNION (SELECT 1 UNION (SELECT 1))", which nests
                                   // rather than forming a flat chain.
                                   std::string s;
                                   for (int i = 0; i < 300; ++i)
                                       s += " UNION (SELECT 1";
                                   return s + std::string(300, ')');
                               }()},
    };
    for (const auto& [name, sql] : statements) {
        SCOPED_TRACE(name);
        auto parsed = parse_sql(dialect_of(DialectKind::ClickHouse), sql);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message, "recursion limit exceeded");
    }
}

// Nesting within the limit still parses.
TEST(RandomTokens, ModerateNestingParses) {
    std::string sql = "SELECT " + std::string(40, '(') + "1" + std::string(40, ')');
    auto parsed = parse_sql(dialect_of(DialectKind::MySql), sql);
    ASSERT_TRUE(parsed) << parsed.error().message;
    // Exact equality also requires the printer to keep all 40 redundant pairs of parentheses.
    EXPECT_EQ(to_sql(parsed->front()), sql);
}

} // namespace
} // namespace zeradeza_client::sql
