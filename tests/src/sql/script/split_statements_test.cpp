// Statement splitting: quotes and comments keep their semicolons as the
// session that runs the script reads them, pieces are trimmed of Unicode
// White_Space, and nothing is lost or invented.
#include "sql/script/split.hpp"
#include "zc_test/shared_cases.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using zeradeza_client::model::Engine;
using zeradeza_client::sql::Backslashes;
using zeradeza_client::sql::Quoting;
using zeradeza_client::sql::script::next_statement;
using zeradeza_client::sql::script::split_statements;
using zeradeza_client::sql::script::statement_with_unclosed_comment;

// The readings the shared table names, each with the session rule it stands for.
const std::vector<std::pair<std::string, Quoting>>& readings() {
    static const std::vector<std::pair<std::string, Quoting>> all = {
        {"mysql", Quoting::for_session(Engine::MariaDb, Backslashes::Escape)},
        {"mysql_no_backslash_escapes", Quoting::for_session(Engine::MariaDb, Backslashes::Plain)},
        {"sqlite", Quoting::default_mode(Engine::Sqlite)},
        {"clickhouse", Quoting::default_mode(Engine::ClickHouse)},
    };
    return all;
}

struct SplitCase {
    std::string name;
    std::string script;
    Quoting quoting;
    std::vector<std::string> statements;
};

// The cases are shared with the interface's splitter tests, so both sides
// cut a script alike; each case runs once per reading.
std::vector<SplitCase> split_cases() {
    const auto table = zc_test::shared_cases("split.json");
    std::vector<SplitCase> cases;
    for (const auto& c : table.at("cases")) {
        for (const auto& [reading, quoting] : readings()) {
            auto statements = c.at("statements");
            if (c.contains("by_reading") && c.at("by_reading").contains(reading))
                statements = c.at("by_reading").at(reading);
            cases.push_back({c.at("name").get<std::string>() + "_" + reading, c.at("script").get<std::string>(),
                             quoting, statements.get<std::vector<std::string>>()});
        }
    }
    return cases;
}

// Test lists and failures name the case instead of dumping raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitStatements : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStatements, CutsAtTopLevelSemicolons) {
    const auto& c = GetParam();
    EXPECT_EQ(split_statements(c.script, c.quoting), c.statements);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitStatements, testing::ValuesIn(split_cases()),
                         [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// Bytes that are not UTF-8 have no place in the shared table, whose texts are
// Unicode.
TEST(SplitStatementsBytes, IllFormedUtf8IsCopiedUnchanged) {
    // Bytes that are not UTF-8 are neither White_Space nor delimiters.
    std::string script = "SELECT '\xff\xfe'\xc3; \x80";
    std::vector<std::string> expected = {"SELECT '\xff\xfe'\xc3", "\x80"};
    EXPECT_EQ(split_statements(script, Quoting::default_mode(Engine::MariaDb)), expected);
}

// A runner cuts one statement at a time, so it can read the rest of the
// script by a rule that a statement of it changed.
TEST(NextStatement, ContinuesByTheRuleItIsGiven) {
    const std::string script = "SET sql_mode = 'NO_BACKSLASH_ESCAPES'; SELECT 'a\\'; SELECT 2";
    const auto escape = Quoting::for_session(Engine::MariaDb, Backslashes::Escape);
    const auto plain = Quoting::for_session(Engine::MariaDb, Backslashes::Plain);
    auto first = next_statement(script, 0, escape);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "SET sql_mode = 'NO_BACKSLASH_ESCAPES'");
    auto second = next_statement(script, first->next, plain);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text, "SELECT 'a\\'");
    auto third = next_statement(script, second->next, plain);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->text, "SELECT 2");
    EXPECT_FALSE(next_statement(script, third->next, plain));
    EXPECT_FALSE(next_statement(" ;\n; ", 0, plain));
}

// A block comment that never closes takes every statement after it along,
// so the runner refuses the script; the number is that of the statement the
// comment opens in, by the rule of the session that reads it.
TEST(StatementWithUnclosedComment, NamesTheStatementWhereItOpens) {
    const auto mariadb = Quoting::for_session(Engine::MariaDb, Backslashes::Escape);
    const auto plain = Quoting::for_session(Engine::MariaDb, Backslashes::Plain);
    const auto sqlite = Quoting::default_mode(Engine::Sqlite);
    const auto clickhouse = Quoting::default_mode(Engine::ClickHouse);
    struct Case {
        std::string script;
        Quoting quoting;
        std::optional<std::size_t> number;
    };
    const std::vector<Case> cases = {
        {"SELECT 1 AS a; /* DELETE FROM canary;", mariadb, 2},
        {"SELECT 1 AS a; /* DELETE FROM canary;", sqlite, 2},
        {"SELECT 1 AS a; /* DELETE FROM canary;", clickhouse, 2},
        {"/* nothing but this", sqlite, 1},
        {"SELECT 1 /* a note; SELECT 2", sqlite, 1},
        {"SELECT 1; SELECT 2; SELECT 3 /*", mariadb, 3},
        // An executable comment closes at its first "*/" outside its quotes.
        {"SELECT 1; /*! SELECT '*/' ", mariadb, 2},
        {"SELECT 1; /*!50000 SELECT 2", mariadb, 2},
        {"SELECT 1; /*M! SELECT 2 */", mariadb, std::nullopt},
        // A slash and an asterisk alone open the comment; the asterisk does
        // not close it too.
        {"SELECT 1; /*/", sqlite, 2},
        {"SELECT 1; /**/", sqlite, std::nullopt},
        {"SELECT 1; /* x */", mariadb, std::nullopt},
        {"SELECT 1; -- a line comment to the end", mariadb, std::nullopt},
        {"SELECT 1; # a line comment to the end", mariadb, std::nullopt},
        {"SELECT '/*'; SELECT \"/*\"; SELECT `/*`", mariadb, std::nullopt},
        {"SELECT [/*]", sqlite, std::nullopt},
        // Whether the opener is code or inside a literal turns on the
        // session's backslash rule.
        {"SELECT 'a\\'; /* x", mariadb, std::nullopt},
        {"SELECT 'a\\'; /* x", plain, 2},
        {"", sqlite, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(statement_with_unclosed_comment(c.script, c.quoting), c.number);
    }
}

} // namespace
