// The import's CSV dialect: quoting, the three line ends, ragged and blank
// lines, nothing trimmed.
#include "tools/import/csv_reader.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::tools::import {
namespace {

struct CsvCase {
    const char* title;
    std::string_view text;
    std::vector<CsvRecord> records;
};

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
    {"a quoted field open at the end ends there", "\"abc\ndef", {{"abc\ndef"}}},
    {"a byte order mark before the header is dropped", "\xEF\xBB\xBFid,name\n", {{"id", "name"}}},
    {"a line of one quoted empty field is a record", "\"\"\n", {{""}}},
};

TEST(CsvReader, ReadsTheImportDialect) {
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(read_csv(c.text), c.records);
    }
}

} // namespace
} // namespace zeradeza_client::tools::import
