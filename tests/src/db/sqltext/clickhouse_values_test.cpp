// What a ClickHouse server does with a column's values, read from its type
// name: which types it orders, which only groups (aggregation states) and
// which it only counts (Variant and Dynamic, wherever they are nested), the
// order item that keeps offset pages total on every server, and the text a
// search compares with what a cell shows.
#include "db/sqltext/clickhouse_values.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db {
namespace {

struct TypeCase {
    const char* type;
    ClickHouseOrder order;
    // For a column `c`.
    const char* tiebreak;
    const char* cell_text;
};

const std::vector<TypeCase> TYPE_CASES = {
    // Variant and Dynamic anywhere in a type, and a name that only looks like one.
    {"Variant(String, UInt64)", ClickHouseOrder::Refused, "toJSONString(`c`)",
     "multiIf(isNull(`c`), NULL, startsWith(toJSONString(`c`), '\"'), toString(`c`), toJSONString(`c`))"},
    {"Dynamic", ClickHouseOrder::Refused, "toJSONString(`c`)",
     "multiIf(isNull(`c`), NULL, startsWith(toJSONString(`c`), '\"'), toString(`c`), toJSONString(`c`))"},
    {"Dynamic(max_types=8)", ClickHouseOrder::Refused, "toJSONString(`c`)",
     "multiIf(isNull(`c`), NULL, startsWith(toJSONString(`c`), '\"'), toString(`c`), toJSONString(`c`))"},
    {"Array(Variant(String, UInt64))", ClickHouseOrder::Refused, "toJSONString(`c`)", "toJSONString(`c`)"},
    {"Map(String, Dynamic)", ClickHouseOrder::Refused, "toJSONString(`c`)", "toJSONString(`c`)"},
    {"Tuple(a UInt8, `b c` Dynamic)", ClickHouseOrder::Refused, "toJSONString(`c`)", "toJSONString(`c`)"},
    {"Tuple(Dynamic UInt8)", ClickHouseOrder::Ordered, "`c`", "toJSONString(`c`)"},
    {"Enum8('Variant' = 1, 'Dynamic' = 2)", ClickHouseOrder::Ordered, "`c`", "toString(`c`)"},
    // Aggregation states, plain or nested.
    {"AggregateFunction(uniq, UInt64)", ClickHouseOrder::States, "toString(`c`)", "toString(`c`)"},
    {"AggregateFunction(argMax, Variant(String, UInt8), DateTime)", ClickHouseOrder::States, "toString(`c`)",
     "toString(`c`)"},
    {"Array(AggregateFunction(sum, UInt64))", ClickHouseOrder::States, "toString(`c`)", "toJSONString(`c`)"},
    // A simple aggregate is its value.
    {"SimpleAggregateFunction(sum, UInt64)", ClickHouseOrder::Ordered, "`c`", "toString(`c`)"},
    {"SimpleAggregateFunction(anyLast, String)", ClickHouseOrder::Ordered, "`c`", "`c`"},
    {"SimpleAggregateFunction(any, Dynamic)", ClickHouseOrder::Refused, "toJSONString(`c`)",
     "multiIf(isNull(`c`), NULL, startsWith(toJSONString(`c`), '\"'), toString(`c`), toJSONString(`c`))"},
    // Ordered on today's servers, by their text on every one.
    {"Map(String, UInt64)", ClickHouseOrder::Ordered, "toJSONString(`c`)", "toJSONString(`c`)"},
    {"JSON", ClickHouseOrder::Ordered, "toJSONString(`c`)", "toJSONString(`c`)"},
    {"JSON(max_dynamic_paths=10, a.b UInt32)", ClickHouseOrder::Ordered, "toJSONString(`c`)", "toJSONString(`c`)"},
    {"Object('json')", ClickHouseOrder::Ordered, "toJSONString(`c`)", "toJSONString(`c`)"},
    // Ordered everywhere, searched in the text their cells show.
    {"Array(String)", ClickHouseOrder::Ordered, "`c`", "toJSONString(`c`)"},
    {"Tuple(UInt8, String)", ClickHouseOrder::Ordered, "`c`", "toJSONString(`c`)"},
    {"Array(Tuple(x UInt8, y String))", ClickHouseOrder::Ordered, "`c`", "toJSONString(`c`)"},
    {"Point", ClickHouseOrder::Ordered, "`c`", "toJSONString(`c`)"},
    {"String", ClickHouseOrder::Ordered, "`c`", "`c`"},
    {"LowCardinality(Nullable(String))", ClickHouseOrder::Ordered, "`c`", "`c`"},
    {"FixedString(3)", ClickHouseOrder::Ordered, "`c`", "toString(`c`)"},
    {"Nullable(Int128)", ClickHouseOrder::Ordered, "`c`", "toString(`c`)"},
    {"Bool", ClickHouseOrder::Ordered, "`c`", "toString(`c`)"},
    {"DateTime64(3, 'Asia/Tokyo')", ClickHouseOrder::Ordered, "`c`", "toString(`c`)"},
    // A type that cannot be read is left to the server.
    {"Array(String", ClickHouseOrder::Ordered, "`c`", "toJSONString(`c`)"},
};

TEST(ClickHouseValues, TypesAreOrderedGroupedAndSearchedAsTheServerDoes) {
    for (const auto& c : TYPE_CASES) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(clickhouse_order(c.type), c.order);
        EXPECT_EQ(clickhouse_sorts(c.type), c.order == ClickHouseOrder::Ordered);
        EXPECT_EQ(clickhouse_tiebreak(c.type, "`c`"), c.tiebreak);
        EXPECT_EQ(clickhouse_cell_text(c.type, "`c`", JsonText::Available), std::optional<std::string>(c.cell_text));
        // A server without toJSONString searches only what it can write.
        const bool needs_json = std::string(c.cell_text).find("toJSONString") != std::string::npos;
        EXPECT_EQ(cell_text_needs_json(c.type), needs_json);
        EXPECT_EQ(clickhouse_cell_text(c.type, "`c`", JsonText::Missing),
                  needs_json ? std::nullopt : std::optional<std::string>(c.cell_text));
    }
}

TEST(ClickHouseValues, NestingBeyondAnyRealColumnIsReadNoFurther) {
    std::string type = "Dynamic";
    for (int i = 0; i < 100; ++i)
        type = "Array(" + type + ")";
    // Read as far as the bound: the Dynamic at the bottom is not reached.
    EXPECT_EQ(clickhouse_order(type), ClickHouseOrder::Ordered);
    std::string shallow = "Dynamic";
    for (int i = 0; i < 20; ++i)
        shallow = "Array(" + shallow + ")";
    EXPECT_EQ(clickhouse_order(shallow), ClickHouseOrder::Refused);
}

} // namespace
} // namespace zeradeza_client::db
