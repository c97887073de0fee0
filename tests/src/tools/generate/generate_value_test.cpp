// Which rule picks each generated cell, and which draws it uses, checked
// against the generator's own sequence from the same seed.
#include "tools/generate/generate_value.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <set>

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
    model::Engine engine;
    const char* name;
    const char* type;
    // How many draws the rule takes.
    std::size_t used;
    // The value expected from the draws d, or empty to check `shape` alone.
    std::function<std::string(const Draws& d)> expected;
    const char* shape;
};

std::string date_time(const Draws& d) {
    return fmt::format("2024-{:02}-{:02} {:02}:{:02}:00", d[1] % 12 + 1, d[0] % 28 + 1, d[2] % 24, d[3] % 60);
}

std::string date(const Draws& d) {
    return fmt::format("2024-{:02}-{:02}", d[1] % 12 + 1, d[0] % 28 + 1);
}

std::string small_number(const Draws& d) {
    return std::to_string(d[0] % 10000);
}

std::string id_number(const Draws& d) {
    return std::to_string(d[0] % 1000 + 1);
}

constexpr auto MYSQL = model::Engine::MySql;
constexpr auto SQLITE = model::Engine::Sqlite;
constexpr auto CLICKHOUSE = model::Engine::ClickHouse;
constexpr const char* GIVEN_OR_FAMILY = "^[A-Z][a-z]+$";

const ValueCase CASES[] = {
    {MYSQL, "Contact_EMAIL", "varchar(80)", 0, [](const Draws&) { return std::string("user42@example.com"); }, ""},
    {MYSQL, "id", "VARCHAR(10)", 1, id_number, ""},
    {MYSQL, "user_id", "VARCHAR(36)", 1, id_number, ""},
    {MYSQL, "paid", "INT", 1, id_number, ""},
    {MYSQL, "paid", "DECIMAL(10,2)", 2, [](const Draws& d) { return fmt::format("{}.{:02}", d[0] % 1000, d[1] % 100); },
     ""},
    {MYSQL, "surname", "TEXT", 1, nullptr, GIVEN_OR_FAMILY},
    {MYSQL, "first_name", "text", 1, nullptr, GIVEN_OR_FAMILY},
    {MYSQL, "display_name", "TEXT", 2, nullptr, "^[A-Z][a-z]+ [A-Z][a-z]+$"},
    {MYSQL, "country", "char(2)", 1, nullptr, "^[A-Z]{2}$"},
    // Named after a person, an address or a country, but holding no text:
    // the type's rule.
    {MYSQL, "Contact_EMAIL", "INT", 1, small_number, ""},
    {MYSQL, "first_name", "INT", 1, small_number, ""},
    {MYSQL, "last_update", "timestamp", 4, date_time, ""},
    {MYSQL, "last_login", "datetime", 4, date_time, ""},
    {MYSQL, "first_seen", "date", 2, date, ""},
    {MYSQL, "name_length", "smallint(6)", 1, small_number, ""},
    {MYSQL, "country_code", "int(11)", 1, small_number, ""},
    {MYSQL, "last_price", "decimal(8,2)", 2,
     [](const Draws& d) { return fmt::format("{}.{:02}", d[0] % 1000, d[1] % 100); }, ""},
    // The id rule comes before the country rule and gives a number.
    {MYSQL, "country_id", "int(11)", 1, id_number, ""},
    {MYSQL, "created_at", "datetime(6)", 4, date_time, ""},
    {MYSQL, "seen", "TIMESTAMP", 4, nullptr, "^2024-\\d\\d-(0[1-9]|1\\d|2[0-8]) \\d\\d:\\d\\d:00$"},
    {MYSQL, "created_at", "DATE", 2, date, ""},
    {MYSQL, "active", "tinyint(1)", 1, [](const Draws& d) { return std::string(d[0] & 1 ? "1" : "0"); }, ""},
    {MYSQL, "flag", "BOOLEAN", 1, [](const Draws& d) { return std::string(d[0] & 1 ? "1" : "0"); }, ""},
    {MYSQL, "level", "TINYINT(4)", 1, small_number, ""},
    {MYSQL, "ratio", "double", 2, [](const Draws& d) { return fmt::format("{}.{:02}", d[0] % 1000, d[1] % 100); }, ""},
    {MYSQL, "note", "VARCHAR(50)", 2, nullptr, "^[a-z]+ [a-z]+$"},
    // SQLite reads a type by its affinity; a column without a type holds text.
    {SQLITE, "surname", "VARCHAR(30)", 1, nullptr, GIVEN_OR_FAMILY},
    {SQLITE, "full_name", "", 2, nullptr, "^[A-Z][a-z]+ [A-Z][a-z]+$"},
    {SQLITE, "last_update", "TIMESTAMP", 4, date_time, ""},
    {SQLITE, "first_seen", "DATE", 2, date, ""},
    {SQLITE, "last_visits", "INTEGER", 1, small_number, ""},
    // ClickHouse wraps text in Nullable and LowCardinality.
    {CLICKHOUSE, "surname", "LowCardinality(Nullable(String))", 1, nullptr, GIVEN_OR_FAMILY},
    {CLICKHOUSE, "country", "FixedString(2)", 1, nullptr, "^[A-Z]{2}$"},
    {CLICKHOUSE, "last_update", "DateTime", 4, date_time, ""},
    {CLICKHOUSE, "first_seen", "Date", 2, date, ""},
    {CLICKHOUSE, "name_size", "UInt32", 1, small_number, ""},
};

TEST(GenerateValue, FirstMatchingRuleWithItsDraws) {
    const auto d = draws(8);
    for (const auto& c : CASES) {
        SCOPED_TRACE(fmt::format("{} {} on {}", c.name, c.type, static_cast<int>(c.engine)));
        XorShift generator(SEED);
        ColumnInfo column;
        column.name = c.name;
        column.data_type = c.type;
        const auto value = ValueRule(c.engine, column).generate("42", generator);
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

// The count a unique key is measured by is the count the rule really
// draws: every value of a rule of up to 1,000 turns up, and no more, in
// thirty times as many draws (a value missed there has a chance of about
// e^-30).
TEST(GenerateValue, ValueCountIsWhatTheRuleDraws) {
    struct CountCase {
        model::Engine engine;
        const char* name;
        const char* type;
        std::optional<std::uint64_t> count;
    };
    const CountCase cases[] = {
        {MYSQL, "contact_email", "varchar(80)", std::nullopt},
        {MYSQL, "user_id", "VARCHAR(36)", 1000},
        {MYSQL, "first_name", "text", 16},
        {MYSQL, "surname", "TEXT", 12},
        {MYSQL, "display_name", "TEXT", 192},
        {MYSQL, "country", "char(2)", 10},
        {MYSQL, "created_at", "DATE", 336},
        {MYSQL, "active", "tinyint(1)", 2},
        {MYSQL, "note", "VARCHAR(50)", 256},
        {MYSQL, "size", "ENUM('s','m','l')", 3},
        {MYSQL, "mask", "BIT(3)", 8},
        {SQLITE, "full_name", "", 192},
        // Too many to draw whole here; their counts follow from the formats.
        {MYSQL, "visits", "INT", 10000},
        {MYSQL, "created", "DATETIME(6)", 12 * 28 * 24 * 60},
        {MYSQL, "balance", "DECIMAL(10,2)", 100000},
        {MYSQL, "flags", "BIT(64)", std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.name, c.type));
        ColumnInfo column;
        column.name = c.name;
        column.data_type = c.type;
        const ValueRule rule(c.engine, column);
        EXPECT_EQ(rule.value_count(), c.count);
        if (!c.count || *c.count > 1000) continue;
        XorShift generator(SEED);
        std::set<std::string> seen;
        for (std::uint64_t i = 0; i < *c.count * 30; ++i)
            seen.insert(rule.generate("7", generator));
        EXPECT_EQ(seen.size(), *c.count);
    }
}

TEST(GenerateValue, SeedIsOdd) {
    EXPECT_EQ(clock_seed() & 1U, 1U);
}

} // namespace
} // namespace zeradeza_client::tools::generate
