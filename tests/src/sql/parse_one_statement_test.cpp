/*
 * Pins how a text becomes a single statement tree or an error text, and how the list variant
 * returns several trees. The refusal tests compare whole messages, so a change of wording in the
 * parser breaks them. The session test instead runs the same text under different quoting modes
 * and compares only whether it parses. The parse entry point takes a dialect in the first tests
 * and a Quoting in the session test.
 */
#include "sql/parse_one_statement.hpp"

#include "sql/printer.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::sql {
namespace {

const sql::Dialect& mysql() {
    return sql::dialect_of(sql::DialectKind::MySql);
}

TEST(ParseOneStatement, RefusesTextWithoutExactlyOneStatement) {
    struct Case {
        const char* sql;
        const char* error;
    };
    // Comments and bare semicolons count as no statement, and a closing semicolon adds none: the
    // last text ends in one and still counts 3.
    const Case cases[] = {
        {"", "There is no statement here."},
        {"   \n\t ", "There is no statement here."},
        {"-- just a note\n", "There is no statement here."},
        {"/* a block */", "There is no statement here."},
        {" ; ;; ", "There is no statement here."},
        {"SELECT 1; SELECT 2", "Expected one statement, found 2."},
        {"DELETE FROM t; DELETE FROM u; SELECT 3;", "Expected one statement, found 3."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto parsed = parse_one_statement(mysql(), c.sql);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
}

TEST(ParseOneStatement, ParserFailuresCarryThePrefix) {
    auto syntax = parse_one_statement(mysql(), "SELECT * FROM");
    ASSERT_FALSE(syntax);
    // The text has 13 characters, and the end of input is reported one past them, at column 14.
    EXPECT_EQ(syntax.error(), "sql parser error: Expected: identifier, found: EOF at Line: 1, Column: 14");

    auto tokens = parse_one_statement(mysql(), "SELECT 'open");
    ASSERT_FALSE(tokens);
    // The position is that of the opening quote, column 8, not of the end of the text where the
    // literal is found to be open.
    EXPECT_EQ(tokens.error(), "sql parser error: Unterminated string literal at Line: 1, Column: 8");

    // 300 nested parentheses around one literal must come back as an ordinary error value, so that
    // the process survives to parse the next text.
    std::string deep = "SELECT " + std::string(300, '(') + "1" + std::string(300, ')');
    auto nested = parse_one_statement(mysql(), deep);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error(), "sql parser error: recursion limit exceeded");
    // The caller goes on working after the refusal.
    EXPECT_TRUE(parse_one_statement(mysql(), "SELECT (1)"));
}

TEST(ParseOneStatement, OneStatementWithItsTerminatorParses) {
    auto parsed = parse_one_statement(mysql(), "DELETE FROM `my table` WHERE `id` = 4;");
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_TRUE(std::holds_alternative<sql::Delete>(parsed->node));
    // The closing semicolon is not part of the tree, so it is missing from the printed text, while
    // the backticks are kept.
    EXPECT_EQ(sql::to_sql(*parsed), "DELETE FROM `my table` WHERE `id` = 4");
}

// The session decides the dialect and so what parses: bracketed names are
// SQLite's and not MySQL's, "#" starts a comment only on the MySQL-protocol
// engines, FINAL is ClickHouse's, a backslash ends a literal on a
// MySQL-protocol session that reads backslashes plainly, and a name in
// double quotes on one that reads them as names.
TEST(ParseOneStatement, TheSessionDecidesWhatParses) {
    using model::Engine;
    const auto engine = [](Engine e) { return Quoting::default_mode(e); };
    const auto plain = Quoting::for_session(Engine::MariaDb, Backslashes::Plain);
    const auto names = Quoting::for_session(Engine::MariaDb, Backslashes::Escape, DoubleQuotes::Names);
    struct Case {
        const char* sql;
        Quoting quoting;
        bool parses;
    };
    const Case cases[] = {
        {"SELECT [a b] FROM t", engine(Engine::Sqlite), true},
        {"SELECT [a b] FROM t", engine(Engine::MySql), false},
        {"SELECT `a` FROM `t` # note", engine(Engine::ZeradEza), true},
        {"SELECT `a` FROM `t` # note", engine(Engine::MariaDb), true},
        {"SELECT `a` FROM `t` # note", engine(Engine::ClickHouse), false},
        {"SELECT a FROM t FINAL", engine(Engine::ClickHouse), true},
        {"SELECT a FROM t FINAL", engine(Engine::MySql), false},
        {"SELECT a FROM t LIMIT 1 LOCK IN SHARE MODE", engine(Engine::MySql), true},
        {"SELECT a FROM t LIMIT 1 LOCK IN SHARE MODE", engine(Engine::Sqlite), false},
        {"SELECT 'a\\' AS s", plain, true},
        {"SELECT 'a\\' AS s", engine(Engine::MariaDb), false},
        {"SELECT 'a\\'' AS s", engine(Engine::MariaDb), true},
        {"SELECT 'a\\'' AS s", plain, false},
        {"SELECT 1 AS `a\\``", engine(Engine::ClickHouse), true},
        {"SELECT 1 AS \"a\\\", 2 AS b", names, true},
        {"SELECT 1 AS \"a\\\", 2 AS b", engine(Engine::MariaDb), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto parsed = parse_one_statement(c.quoting, c.sql);
        // The error may be read only when there is no statement, hence the choice in the message.
        EXPECT_EQ(parsed.has_value(), c.parses) << (parsed ? "" : parsed.error());
    }
}

TEST(ParseOnThread, ReturnsEveryStatementInOrder) {
    auto parsed = parse_on_thread(mysql(), "USE db; SELECT 1; TRUNCATE t");
    ASSERT_TRUE(parsed) << parsed.error();
    // A count other than three must end the test here, before the elements are indexed.
    ASSERT_EQ(parsed->size(), 3u);
    EXPECT_TRUE(std::holds_alternative<sql::Use>((*parsed)[0].node));
    EXPECT_TRUE(std::holds_alternative<sql::Query>((*parsed)[1].node));
    EXPECT_TRUE(std::holds_alternative<sql::Truncate>((*parsed)[2].node));
}

} // namespace
} // namespace zeradeza_client::sql
