// Statement splitting: quotes and comments keep their semicolons, pieces are
// trimmed of Unicode White_Space, and nothing is lost or invented.
#include "db/script/split.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using zeradeza_client::db::script::split_statements;

// The name is also used as the GoogleTest parameter name, so it must be unique and made of
// letters, digits and underscores.
struct SplitCase {
    const char* name;
    std::string script;
    std::vector<std::string> statements;
};

// The list is built on the first call, so the suite can ask for it without depending on the order
// in which globals are set up.
const std::vector<SplitCase>& split_cases() {
    static const std::vector<SplitCase> cases = {
        {"empty", "", {}},
        {"blanks_and_semicolons", " ;\n;\t ; ", {}},
        {"unicode_blanks_only", "\u00a0;\u2028\u3000;\u0085", {}},
        {"no_trailing_empty", "SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"no_final_semicolon", "SELECT 1;SELECT 2", {"SELECT 1", "SELECT 2"}},
        {"trims_unicode_white_space", "\u3000SELECT 1\u00a0\u2029;\u202f\tSELECT 2\u205f", {"SELECT 1", "SELECT 2"}},
        {"single_quote_keeps_semicolon", "SELECT 'a;b'; SELECT 2", {"SELECT 'a;b'", "SELECT 2"}},
        {"double_quote_keeps_semicolon", "SELECT \"a;b\"; SELECT 2", {"SELECT \"a;b\"", "SELECT 2"}},
        {"backtick_keeps_semicolon", "SELECT `a;b`; SELECT 2", {"SELECT `a;b`", "SELECT 2"}},
        {"doubled_quote", "SELECT 'it''s'; SELECT 2", {"SELECT 'it''s'", "SELECT 2"}},
        {"backslash_escaped_quote", "SELECT 'a\\';b'; SELECT 2", {"SELECT 'a\\';b'", "SELECT 2"}},
        {"backslash_escapes_in_double_quotes", "SELECT \"a\\\";b\"; SELECT 2", {"SELECT \"a\\\";b\"", "SELECT 2"}},
        // Inside backticks a backslash is an ordinary character, so the
        // backtick after it closes the name.
        {"backslash_in_backticks", "SELECT `a\\`; SELECT 2", {"SELECT `a\\`", "SELECT 2"}},
        {"doubled_backtick", "SELECT `a``;b`; SELECT 2", {"SELECT `a``;b`", "SELECT 2"}},
        {"line_comment_holds_semicolon", "SELECT 1 -- a; b\n+ 1; SELECT 2", {"SELECT 1 -- a; b\n+ 1", "SELECT 2"}},
        {"dashes_need_no_blank", "SELECT 1 --a;b\n; SELECT 2", {"SELECT 1 --a;b", "SELECT 2"}},
        {"single_dash_is_ordinary", "SELECT 2-1; SELECT 3", {"SELECT 2-1", "SELECT 3"}},
        {"hash_comment_holds_semicolon", "SELECT 1 # a;\n; SELECT 2", {"SELECT 1 # a;", "SELECT 2"}},
        {"block_comment_holds_semicolon", "SELECT /* ; */ 1; SELECT 2", {"SELECT /* ; */ 1", "SELECT 2"}},
        {"block_comment_with_many_asterisks", "SELECT /* ; **/ 1; SELECT 2", {"SELECT /* ; **/ 1", "SELECT 2"}},
        {"slash_star_slash_does_not_close", "SELECT /*/ ; */ 1; SELECT 2", {"SELECT /*/ ; */ 1", "SELECT 2"}},
        {"single_slash_is_ordinary", "SELECT 4/2; SELECT 3", {"SELECT 4/2", "SELECT 3"}},
        {"trailing_line_comment_is_a_statement", "SELECT 1; -- done", {"SELECT 1", "-- done"}},
        {"quote_in_comment_is_ignored", "SELECT 1 -- don't\n; SELECT 2", {"SELECT 1 -- don't", "SELECT 2"}},
        {"unclosed_literal_swallows_rest", "SELECT 'abc; SELECT 2; SELECT 3", {"SELECT 'abc; SELECT 2; SELECT 3"}},
        {"unclosed_block_comment_swallows_rest", "SELECT 1 /* ; SELECT 2", {"SELECT 1 /* ; SELECT 2"}},
        {"backslash_at_end_inside_quote", "SELECT 'a\\", {"SELECT 'a\\"}},
        {"routine_body_is_cut",
         "CREATE PROCEDURE p() BEGIN SELECT 1; END",
         {"CREATE PROCEDURE p() BEGIN SELECT 1", "END"}},
        {"multibyte_text_unchanged",
         "SELECT 'Grüße;😀' AS ä; SELECT '\u2028'",
         {"SELECT 'Grüße;😀' AS ä", "SELECT '\u2028'"}},
    };
    return cases;
}

// Test lists and failures name the case instead of dumping raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitStatements : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStatements, CutsAtTopLevelSemicolons) {
    const auto& c = GetParam();
    // Comparing whole vectors checks number, order and exact text together, so an extra empty
    // piece fails as surely as a lost one.
    EXPECT_EQ(split_statements(c.script), c.statements);
}

// The last argument puts the case's name into the test's name; without it the cases would just be
// numbered.
INSTANTIATE_TEST_SUITE_P(Cases, SplitStatements, testing::ValuesIn(split_cases()),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitStatementsBytes, IllFormedUtf8IsCopiedUnchanged) {
    // Bytes that are not UTF-8 are neither White_Space nor delimiters.
    std::string script = "SELECT '\xff\xfe'\xc3; \x80";
    // \xc3 opens a two-byte character in UTF-8, but a semicolon follows. A reader that skipped two
    // bytes there would lose the cut, so it must fall right after \xc3. The lone \x80 loses the
    // blank before it and remains as a statement of its own.
    std::vector<std::string> expected = {"SELECT '\xff\xfe'\xc3", "\x80"};
    EXPECT_EQ(split_statements(script), expected);
}

} // namespace
