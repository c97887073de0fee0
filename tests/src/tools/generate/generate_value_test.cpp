// Which rule picks each generated cell, and which draws it uses, checked
// against the generator's own sequence from the same seed.
#include "tools/generate/generate_value.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <regex>

namespace zeradeza_client::tools::generate {
namespace {

using db::catalog::ColumnInfo;
using Draws = std::vector<std::uint64_t>;

constexpr std::uint64_t SEED = 0x2545F4914F6CDD1DULL;

Draws draws(std::size_t n) {
    XorShift reference(SEED);
    Draws out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(reference.next());
    return out;
}

struct ValueCase {
    const char* name;
    const char* type;
    // How many draws the rule takes.
    std::size_t used;
    // The value expected from the draws d, or empty to check `shape` alone.
    std::function<std::string(const Draws& d)> expected;
    const char* shape;
};

const ValueCase CASES[] = {
    {"Contact_EMAIL", "INT", 0, [](const Draws&) { return std::string("user42@example.com"); }, ""},
    {"id", "VARCHAR(10)", 1, [](const Draws& d) { return std::to_string(d[0] % 1000 + 1); }, ""},
    {"user_id", "VARCHAR(36)", 1, [](const Draws& d) { return std::to_string(d[0] % 1000 + 1); }, ""},
    {"paid", "INT", 1, [](const Draws& d) { return std::to_string(d[0] % 1000 + 1); }, ""},
    {"paid", "DECIMAL(10,2)", 2, [](const Draws& d) { return fmt::format("{}.{:02}", d[0] % 1000, d[1] % 100); }, ""},
    {"first_name", "INT", 1, nullptr, "^[A-Z][a-z]+$"},
    {"surname", "TEXT", 1, nullptr, "^[A-Z][a-z]+$"},
    {"display_name", "TEXT", 2, nullptr, "^[A-Z][a-z]+ [A-Z][a-z]+$"},
    {"country", "TEXT", 1, nullptr, "^[A-Z]{2}$"},
    {"created_at", "datetime(6)", 4,
     [](const Draws& d) {
         return fmt::format("2024-{:02}-{:02} {:02}:{:02}:00", d[1] % 12 + 1, d[0] % 28 + 1, d[2] % 24, d[3] % 60);
     },
     ""},
    {"seen", "TIMESTAMP", 4, nullptr, "^2024-\\d\\d-(0[1-9]|1\\d|2[0-8]) \\d\\d:\\d\\d:00$"},
    {"created_at", "DATE", 2,
     [](const Draws& d) { return fmt::format("2024-{:02}-{:02}", d[1] % 12 + 1, d[0] % 28 + 1); }, ""},
    {"active", "tinyint(1)", 1, [](const Draws& d) { return std::string(d[0] & 1 ? "1" : "0"); }, ""},
    {"flag", "BOOLEAN", 1, [](const Draws& d) { return std::string(d[0] & 1 ? "1" : "0"); }, ""},
    {"level", "TINYINT(4)", 1, [](const Draws& d) { return std::to_string(d[0] % 10000); }, ""},
    {"ratio", "double", 2, [](const Draws& d) { return fmt::format("{}.{:02}", d[0] % 1000, d[1] % 100); }, ""},
    {"note", "VARCHAR(50)", 2, nullptr, "^[a-z]+ [a-z]+$"},
};

TEST(GenerateValue, FirstMatchingRuleWithItsDraws) {
    const auto d = draws(8);
    for (const auto& c : CASES) {
        SCOPED_TRACE(fmt::format("{} {}", c.name, c.type));
        XorShift generator(SEED);
        ColumnInfo column;
        column.name = c.name;
        column.data_type = c.type;
        const auto value = generate_value(column, 42, generator);
        if (c.expected) {
            EXPECT_EQ(value, c.expected(d));
        }
        if (*c.shape) {
            EXPECT_TRUE(std::regex_match(value, std::regex(c.shape))) << value;
        }
        // The next draw shows how many the rule took.
        EXPECT_EQ(generator.next(), d[c.used]);
    }
}

TEST(GenerateValue, SeedIsOdd) {
    EXPECT_EQ(clock_seed() & 1U, 1U);
}

} // namespace
} // namespace zeradeza_client::tools::generate
