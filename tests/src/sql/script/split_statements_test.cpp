// Statement splitting: quotes and comments keep their semicolons, pieces are
// trimmed of Unicode White_Space, and nothing is lost or invented.
#include "sql/script/split.hpp"
#include "zc_test/shared_cases.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using zeradeza_client::sql::script::split_statements;

struct SplitCase {
    std::string name;
    std::string script;
    std::vector<std::string> statements;
};

// The cases are shared with the interface's splitter tests, so both sides
// cut a script alike.
std::vector<SplitCase> split_cases() {
    const auto table = zc_test::shared_cases("split.json");
    std::vector<SplitCase> cases;
    for (const auto& c : table.at("cases")) {
        cases.push_back({c.at("name").get<std::string>(), c.at("script").get<std::string>(),
                         c.at("statements").get<std::vector<std::string>>()});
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
    EXPECT_EQ(split_statements(c.script), c.statements);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitStatements, testing::ValuesIn(split_cases()),
                         [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// Bytes that are not UTF-8 have no place in the shared table, whose texts are
// Unicode.
TEST(SplitStatementsBytes, IllFormedUtf8IsCopiedUnchanged) {
    // Bytes that are not UTF-8 are neither White_Space nor delimiters.
    std::string script = "SELECT '\xff\xfe'\xc3; \x80";
    std::vector<std::string> expected = {"SELECT '\xff\xfe'\xc3", "\x80"};
    EXPECT_EQ(split_statements(script), expected);
}

} // namespace
