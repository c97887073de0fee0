// The import's CSV dialect: quoting, the three line ends, ragged and blank
// lines, nothing trimmed; a text that ends inside quotes is refused with the
// line its open field began on.
#include "tools/import/csv_reader.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::tools::import {
namespace {

// Feeds short literal texts to `read_csv` and compares the whole outcome: the records of a
// readable text, or the exact error of a refused one. Each test walks one constant table and
// traces the case title, so a failure names its case. The tests share no other state, and a new
// rule of the dialect needs only another row.
struct CsvCase {
    const char* title;
    std::string_view text;
    std::vector<CsvRecord> records;
};

// A quote opens a field only at its start. In `"ab"cd"ef` the second quote closes the quoted part,
// `cd` joins it, and the third is an ordinary character, giving `abcd"ef`.
const CsvCase CASES[] = {
    {"empty text", "", {}},
    {"LF, CR and CR LF end records alike", "a,b\n1,2\r3,4\r\n5,6", {{"a", "b"}, {"1", "2"}, {"3", "4"}, {"5", "6"}}},
    {"blank lines give no record", "\n\na\r\n\r\n\rb\n\n", {{"a"}, {"b"}}},
    {"blanks are kept", " a , b \n", {{" a ", " b "}}},
    {"quoted comma, doubled quote and line ends",
     "\"x,y\",\"say \"\"hi\"\"\",\"l1\nl2\r\nl3\"\n",
     {{"x,y", "say \"hi\"", "l1\nl2\r\nl3"}}},
    {"empty quoted field and empty fields", "\"\",,\n", {{"", "", ""}}},
    {"trailing comma at the end of the text", "a,", {{"a", ""}}},
    {"ragged records", "a,b,c\n1\n1,2,3,4", {{"a", "b", "c"}, {"1"}, {"1", "2", "3", "4"}}},
    {"a quote inside an unquoted field is a character", "ab\"c,d", {{"ab\"c", "d"}}},
    {"text after a closing quote joins the field", "\"ab\"cd,e", {{"abcd", "e"}}},
    {"a quote after a closing quote is a character", "\"ab\"cd\"ef", {{"abcd\"ef"}}},
    {"a quoted field closed at the very end", "a\n\"abc\"", {{"a"}, {"abc"}}},
    {"a doubled quote then the closing one at the very end", "\"a\"\"\"", {{"a\""}}},
    {"a byte order mark before the header is dropped", "\xEF\xBB\xBFid,name\n", {{"id", "name"}}},
    {"a line of one quoted empty field is a record", "\"\"\n", {{""}}},
};

TEST(CsvReader, ReadsTheImportDialect) {
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.title);
        const auto records = read_csv(c.text);
        // Fatal, since the next check dereferences the records.
        ASSERT_TRUE(records) << records.error();
        EXPECT_EQ(*records, c.records);
    }
}

struct UnclosedCase {
    const char* title;
    std::string_view text;
    int line;
};

// Lines are the file's own: LF, CR and CR LF each end one, inside quoted
// fields and blank lines too.
const UnclosedCase UNCLOSED[] = {
    {"at the last field", "a,b\n1,x\n2,\"open\n3,y\n", 3},
    {"in the header", "\"id,name\n1,2\n", 1},
    {"after CR LF", "a,b\r\n1,2\r\n\"x", 3},
    {"after CR alone", "a\r1\r2,\"x\ry", 3},
    {"a lone quote", "\"", 1},
    {"a lone quote after a comma at the end", "a,b\n1,\"", 2},
    {"a doubled quote right before the end", "a\n\"abc\"\"", 2},
    {"after a quoted field holding every line end", "a\n\"l1\r\nl2\rl3\",x\n\"open", 5},
    {"after blank lines of each end", "a\n\n\r\n\r\"x", 5},
    {"after a byte order mark", "\xEF\xBB\xBF\"id", 1},
    {"after a quote inside an unquoted field", "ab\"c\n\"", 2},
};

// A doubled quote at the very end does not close a field: in `"abc""` the last two characters
// stand for one quote, and the field stays open.
TEST(CsvReader, RefusesATextEndingInsideQuotes) {
    for (const auto& c : UNCLOSED) {
        SCOPED_TRACE(c.title);
        const auto records = read_csv(c.text);
        ASSERT_FALSE(records);
        EXPECT_EQ(records.error(),
                  "The quoted field that begins on line " + std::to_string(c.line) + " of the CSV is never closed.");
    }
}

} // namespace
} // namespace zeradeza_client::tools::import
