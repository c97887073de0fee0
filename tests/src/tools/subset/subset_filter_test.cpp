// The filter of a slice: one condition on the start table, printed back by
// the parser, or nothing; everything else refused with the filter message.
#include "tools/subset/subset_filter.hpp"
#include "zc_test/long_sql.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::tools::subset {
namespace {

using model::Engine;

sql::SessionReading read_by(Engine engine) {
    return sql::SessionReading::known(sql::Quoting::default_mode(engine));
}

const std::string REFUSAL = "The filter has to be a condition on `orders`, the part that follows WHERE — for example "
                            "`id = 4711` or `created_at >= '2024-01-01'`.";

struct Accepted {
    std::string name;
    Engine engine;
    std::string filter;
    std::optional<std::string> condition;
};

void PrintTo(const Accepted& c, std::ostream* out) {
    *out << c.name;
}

class FilterAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(FilterAccepted, GivesThePrintedCondition) {
    const auto& c = GetParam();
    auto checked = check_subset_filter(read_by(c.engine), "orders", c.filter);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(*checked, c.condition);
}

INSTANTIATE_TEST_SUITE_P(
    Slice, FilterAccepted,
    testing::Values(Accepted{"Empty", Engine::MariaDb, "", std::nullopt},
                    Accepted{"Blanks", Engine::MariaDb, " \t\n ", std::nullopt},
                    Accepted{"LoneSemicolon", Engine::MariaDb, "  ;  ", std::nullopt},
                    Accepted{"SemicolonsOnly", Engine::Sqlite, ";;;", std::nullopt},
                    Accepted{"Plain", Engine::MariaDb, "id = 5", "id = 5"},
                    Accepted{"TightOperatorGetsBlanks", Engine::MySql, "id=5", "id = 5"},
                    Accepted{"LeadingWhereAndTrailingSemicolons", Engine::MariaDb, " WHERE id = 5;; ", "id = 5"},
                    Accepted{"LowerWhere", Engine::Sqlite, "where id = 5", "id = 5"},
                    Accepted{"DateLiteral", Engine::ZeradEza, "created_at >= '2024-01-01'",
                             "created_at >= '2024-01-01'"},
                    Accepted{"CommentDropped", Engine::MariaDb, "id = 5 -- the fifth", "id = 5"},
                    Accepted{"Subquery", Engine::Sqlite, "customer_id IN (SELECT id FROM customers WHERE vip = 1)",
                             "customer_id IN (SELECT id FROM customers WHERE vip = 1)"}),
    [](const auto& info) { return info.param.name; });

struct Refused {
    std::string name;
    std::string filter;
    // The parser's text that follows the message in parentheses; empty when
    // the filter parsed but is not one condition.
    std::string parser_text;
};

void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.name;
}

class FilterRefused : public testing::TestWithParam<Refused> {};

TEST_P(FilterRefused, WithTheFilterMessage) {
    const auto& c = GetParam();
    auto checked = check_subset_filter(read_by(Engine::MariaDb), "orders", c.filter);
    ASSERT_FALSE(checked) << (*checked).value_or("(none)");
    if (c.parser_text.empty())
        EXPECT_EQ(checked.error(), REFUSAL);
    else
        EXPECT_EQ(checked.error(), REFUSAL + " (" + c.parser_text + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Slice, FilterRefused,
    testing::Values(Refused{"OrderBy", "id = 5 ORDER BY id", ""}, Refused{"Limit", "id = 5 LIMIT 3", ""},
                    Refused{"Union", "1 = 1 UNION SELECT * FROM t", ""}, Refused{"GroupBy", "id = 5 GROUP BY id", ""},
                    Refused{"ForUpdate", "id = 5 FOR UPDATE", ""},
                    Refused{"SecondStatement", "id = 5; DELETE FROM t", "Expected one statement, found 2."}),
    [](const auto& info) { return info.param.name; });

TEST(FilterRefusedParser, CarriesTheParserText) {
    // Only "WHERE " and "where " are dropped, so "Where" stays and fails to parse.
    for (const std::string filter : {"Where id = 5", "id = 5) OR (1 = 1"}) {
        SCOPED_TRACE(filter);
        auto checked = check_subset_filter(read_by(Engine::MariaDb), "orders", filter);
        ASSERT_FALSE(checked);
        EXPECT_TRUE(checked.error().starts_with(REFUSAL + " (sql parser error: ")) << checked.error();
        EXPECT_TRUE(checked.error().ends_with(")"));
    }
}

// A long flat filter is one condition like a short one; nesting past the
// parser's limit is refused with its text.
TEST(FilterLong, FlatIsTakenAndDeepIsRefusedWithTheParserText) {
    for (const auto& shape : zc_test::long_shapes()) {
        const std::string filter = shape.expression(1'000);
        for (Engine engine : {Engine::MariaDb, Engine::Sqlite, Engine::ClickHouse}) {
            SCOPED_TRACE(std::string(shape.name) + " on " + std::string(model::engine_name(engine)));
            auto checked = check_subset_filter(read_by(engine), "orders", filter);
            if (shape.kind == zc_test::LongShapeKind::Flat) {
                ASSERT_TRUE(checked) << checked.error();
                EXPECT_TRUE(*checked == filter);
            } else {
                ASSERT_FALSE(checked);
                EXPECT_EQ(checked.error(), REFUSAL + " (sql parser error: recursion limit exceeded)");
            }
        }
    }
}

TEST(FilterMessage, NamesTheStartTableUnchanged) {
    auto checked = check_subset_filter(read_by(Engine::MariaDb), "or`ders", "id = 1 LIMIT 1");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "The filter has to be a condition on `or`ders`, the part that follows WHERE — for "
                               "example `id = 4711` or `created_at >= '2024-01-01'`.");
}

// The filter is read as the session reads it: where a backslash ends a
// literal there, what follows is part of the condition, and a session whose
// reading is not known yet takes only a filter that reads alike both ways.
TEST(FilterReading, FollowsTheSessionsBackslashes) {
    const std::string filter = "note = 'x\\' OR id > 0 -- '";
    const auto plain = sql::SessionReading::known(sql::Quoting::for_session(Engine::MariaDb, sql::Backslashes::Plain));
    auto as_plain = check_subset_filter(plain, "orders", filter);
    ASSERT_TRUE(as_plain) << as_plain.error();
    EXPECT_EQ(*as_plain, "note = 'x\\' OR id > 0");

    auto as_escape = check_subset_filter(read_by(Engine::MariaDb), "orders", filter);
    ASSERT_TRUE(as_escape) << as_escape.error();
    EXPECT_EQ(*as_escape, "note = 'x\\' OR id > 0 -- '");

    auto unsettled = check_subset_filter(sql::SessionReading::unsettled(Engine::MariaDb), "orders", filter);
    ASSERT_FALSE(unsettled);
    EXPECT_EQ(unsettled.error(), REFUSAL);
    EXPECT_TRUE(check_subset_filter(sql::SessionReading::unsettled(Engine::MariaDb), "orders", "id = 'a'"));
}

} // namespace
} // namespace zeradeza_client::tools::subset
