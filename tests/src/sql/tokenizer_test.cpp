/*
 * Runs SQL text through the tokenizer for several dialects and compares the outcome as one line of
 * text. The helper describe() flattens either the tokens or the error into a string, so the
 * table-driven tests check good and faulty input with a plain string comparison. Whitespace and
 * the end marker are dropped there, so the test of comments, raw text and positions looks at the
 * token list directly. The last test covers the lookup of a dialect by its name.
 */
#include "sql/tokenizer.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::sql {
namespace {

// Non-whitespace tokens as "Kind:text" (a quoted word as "Word`:text").
std::string describe(DialectKind dialect, std::string_view sql) {
    // A failure becomes "error: " plus the message, which no token list can look like, since those
    // start with a kind name.
    auto tokens = tokenize(dialect_of(dialect), sql);
    if (!tokens) return "error: " + tokens.error();
    std::string out;
    for (const auto& t : *tokens) {
        // This skip also guards the lookup below: KINDS has no entry for these two kinds, so
        // letting one through could index past its end.
        if (t.kind == TokenKind::Whitespace || t.kind == TokenKind::Eof) continue;
        // Indexed by the number of the enumerator, so the order here must match that of TokenKind;
        // reordering the enum would mislabel tokens without a compile error.
        static const char* const KINDS[] = {"Word", "Number", "String", "Placeholder", "Variable", "Symbol"};
        if (!out.empty()) out += ' ';
        out += KINDS[static_cast<int>(t.kind)];
        // The opening quote character tells a quoted name from a bare word: [a]]b] is shown as
        // "Word[:a]b" and a bare a as "Word:a".
        if (t.kind == TokenKind::Word && t.quote) out += t.quote;
        out += ':';
        // This is the decoded value, not the source: doubled quotes and escapes are already
        // resolved, so `a``b` shows as a`b.
        out += t.text;
    }
    return out;
}

TEST(Tokenizer, FaultsNameTheirPlace) {
    struct Case {
        DialectKind dialect;
        const char* sql;
        const char* error;
    };
    const Case cases[] = {
        {DialectKind::MySql, "SELECT 'open", "Unterminated string literal at Line: 1, Column: 8"},
        {DialectKind::MySql, "SELECT 'it\\'", "Unterminated string literal at Line: 1, Column: 8"},
        {DialectKind::MySql, "SELECT\n  `name", "Unterminated quoted identifier at Line: 2, Column: 3"},
        {DialectKind::MsSql, "SELECT [a", "Unterminated quoted identifier at Line: 1, Column: 8"},
        {DialectKind::Postgres, "SELECT /* a /* b */ c", "Unterminated multi-line comment at Line: 1, Column: 8"},
        {DialectKind::Postgres, "SELECT $$body", "Unterminated dollar-quoted string at Line: 1, Column: 8"},
        {DialectKind::MySql, "SELECT \x01", "Unexpected character '\x01' at Line: 1, Column: 8"},
        {DialectKind::Sqlite, "SELECT 'é' || \"ü", "Unterminated quoted identifier at Line: 1, Column: 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(describe(c.dialect, c.sql), std::string("error: ") + c.error);
    }
}

// The same characters change meaning with the dialect: "str" is a String in MySQL but a quoted
// Word in ClickHouse. In MySQL "--" needs a blank after it to open a comment, so a--1 gives two
// minus symbols and a number. Postgres resolves \n only in the E'' form and keeps the backslash of
// 'a\b'. Since the text follows the colon directly, the cast operator reads "Symbol:::" and :p
// reads "Placeholder::p".
TEST(Tokenizer, FollowsTheDialectsQuotingAndComments) {
    struct Case {
        DialectKind dialect;
        const char* sql;
        const char* tokens;
    };
    const Case cases[] = {
        {DialectKind::MySql, "`a``b` \"str\" 'it\\'s' # note\n@v @@global.x",
         "Word`:a`b String:str String:it's Variable:@v Variable:@@global.x"},
        {DialectKind::MySql, "a--1 -- note\n", "Word:a Symbol:- Symbol:- Number:1"},
        {DialectKind::MySql, "/*!40101 SET x=1 */ SELECT", "Word:SELECT"},
        {DialectKind::Postgres, "$$a;b$$ $t$x$t$ E'\\n' 'a\\b' \"Q\" /* /* n */ */ $1 a::int",
         "String:a;b String:x String:\n String:a\\b Word\":Q Placeholder:$1 Word:a Symbol::: Word:int"},
        {DialectKind::MsSql, "[a]]b] #tmp N'x' @p", "Word[:a]b Word:#tmp String:x Variable:@p"},
        {DialectKind::Sqlite, "[x] `y` \"z\" :p ?1 ?",
         "Word[:x Word`:y Word\":z Placeholder::p Placeholder:?1 Placeholder:?"},
        {DialectKind::ClickHouse, "`a` \"b\" 'c\\'d' 1e3 0x1F .5",
         "Word`:a Word\":b String:c'd Number:1e3 Number:0x1F Number:.5"},
        {DialectKind::BigQuery, "`p.d.t` r'\\d' '''a'b'''", "Word`:p.d.t String:\\d String:a'b"},
        {DialectKind::Oracle, ":bind a$b", "Placeholder::bind Word:a$b"},
        {DialectKind::MySql, "<=> >= <> != || && -> ->>",
         "Symbol:<=> Symbol:>= Symbol:<> Symbol:!= Symbol:|| Symbol:&& Symbol:-> Symbol:->>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(describe(c.dialect, c.sql), c.tokens);
    }
}

// Client-side separators of scripts end statements as a ";" does, but only
// on a line of their own.
TEST(Tokenizer, SeparatorLinesEndStatements) {
    struct Case {
        DialectKind dialect;
        const char* sql;
        const char* tokens;
    };
    const Case cases[] = {
        {DialectKind::MsSql, "SELECT 1\nGO\nSELECT 2\n  go 3  -- twice\n",
         "Word:SELECT Number:1 Symbol:; Word:SELECT Number:2 Symbol:;"},
        {DialectKind::MsSql, "SELECT go\nGO\n", "Word:SELECT Word:go Symbol:;"},
        {DialectKind::MsSql, "GO x\nGOTO\n", "Word:GO Word:x Word:GOTO"},
        {DialectKind::Postgres, "SELECT 1\nGO\n", "Word:SELECT Number:1 Word:GO"},
        {DialectKind::Oracle, "END;\n/\nSELECT 4 / 2\n /",
         "Word:END Symbol:; Symbol:; Word:SELECT Number:4 Symbol:/ Number:2 Symbol:;"},
        {DialectKind::MySql, "DELIMITER ;;\nBEGIN SET x = 1; END;;\ndelimiter ;\nSELECT 1;",
         "Symbol:; Word:BEGIN Word:SET Word:x Symbol:= Number:1 Symbol:; Word:END Symbol:; Symbol:; Word:SELECT "
         "Number:1 Symbol:;"},
        {DialectKind::MySql, "DELIMITER $$\nSELECT '$$'$$\nDELIMITER ;",
         "Symbol:; Word:SELECT String:$$ Symbol:; Symbol:;"},
        {DialectKind::MySql, "SELECT delimiter FROM t", "Word:SELECT Word:delimiter Word:FROM Word:t"},
        {DialectKind::Sqlite, "DELIMITER ;;\n", "Word:DELIMITER Symbol:; Symbol:;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(describe(c.dialect, c.sql), c.tokens);
    }
}

TEST(Tokenizer, CommentsAreWhitespaceAndTokensKeepTheirSource) {
    auto tokens = tokenize(dialect_of(DialectKind::MySql), "SELECT /* c */ `x`\n-- d\n;");
    ASSERT_TRUE(tokens);
    // The nine are SELECT, blank, comment, blank, `x`, newline, comment, ";" and Eof. The newline
    // after "-- d" belongs to the comment token, or there would be ten. The assert stops the test
    // before the fixed indexes below could run past the end.
    ASSERT_EQ(tokens->size(), 9u);
    EXPECT_TRUE((*tokens)[2].kind == TokenKind::Whitespace && (*tokens)[2].comment);
    EXPECT_EQ((*tokens)[4].raw, "`x`");
    EXPECT_EQ((*tokens)[4].text, "x");
    EXPECT_TRUE((*tokens)[6].kind == TokenKind::Whitespace && (*tokens)[6].comment);
    EXPECT_EQ((*tokens)[7].text, ";");
    EXPECT_EQ(tokens->place((*tokens)[7]).line, 3u);
    EXPECT_EQ(tokens->back().kind, TokenKind::Eof);
}

// Letter case is ignored but nothing else is: "mysql " with its trailing blank finds no dialect,
// and neither do the unlisted names "pg" and "mariadb". Aliases lead to the same kind as the main
// name.
TEST(Dialects, KnownNamesInAnyCase) {
    for (const char* name : {"ansi",  "bigquery", "clickhouse", "databricks", "duckdb",     "generic",    "hive",
                             "mssql", "mysql",    "oracle",     "postgres",   "postgresql", "redshift",   "snowflake",
                             "spark", "sparksql", "sqlite",     "teradata",   "MySQL",      "PostgreSQL", "SQLITE"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(dialect_by_name(name));
    }
    EXPECT_EQ(dialect_by_name("postgresql")->kind, DialectKind::Postgres);
    EXPECT_EQ(dialect_by_name("SparkSQL")->kind, DialectKind::Spark);
    for (const char* name : {"", "auto", "mariadb", "mysql ", "pg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(dialect_by_name(name));
    }
}

} // namespace
} // namespace zeradeza_client::sql
