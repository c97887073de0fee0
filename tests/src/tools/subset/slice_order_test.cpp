// The writing order of a slice: referenced tables first, cycles broken by
// name, and within a self-referencing table referenced rows first, with
// chains far deeper than any call stack.
#include "tools/subset/slice_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zeradeza_client::tools::subset {
namespace {

using db::catalog::FkEdge;
using Strings = std::vector<std::string>;

FkEdge edge(std::string table, std::string column, std::string ref_table, std::string ref_column) {
    return FkEdge{std::move(table), std::move(column), std::move(ref_table), std::move(ref_column)};
}

struct TableOrderCase {
    std::string name;
    Strings tables;
    std::vector<FkEdge> edges;
    Strings expected;
};

void PrintTo(const TableOrderCase& c, std::ostream* out) {
    *out << c.name;
}

class TableOrder : public testing::TestWithParam<TableOrderCase> {};

TEST_P(TableOrder, ParentsComeFirst) {
    const auto& c = GetParam();
    EXPECT_EQ(order_slice_tables(c.tables, c.edges), c.expected);
}

const TableOrderCase TABLE_ORDER_CASES[] = {
    {"NoEdgesByName", {"b", "a", "c"}, {}, {"a", "b", "c"}},
    // A pass places everything ready at its start, in name order, before the
    // tables that become ready through it.
    {"ChainAgainstNameOrder",
     {"a_items", "b_orders", "c_customers"},
     {edge("a_items", "order_id", "b_orders", "id"), edge("b_orders", "customer_id", "c_customers", "id")},
     {"c_customers", "b_orders", "a_items"}},
    {"PassesNotDepthFirst",
     {"a", "b", "c", "d"},
     {edge("a", "x", "d", "id"), edge("b", "x", "a", "id")},
     {"c", "d", "a", "b"}},
    // Two tables that reference each other: the first by name is placed alone.
    {"MutualCycleByName",
     {"zeta", "alpha"},
     {edge("alpha", "z", "zeta", "id"), edge("zeta", "a", "alpha", "id")},
     {"alpha", "zeta"}},
    {"SelfReferenceIgnored",
     {"emp", "dept"},
     {edge("emp", "boss", "emp", "id"), edge("emp", "d", "dept", "id")},
     {"dept", "emp"}},
    // Edges to tables outside the slice do not hold a table back.
    {"EdgeOutsideSlice", {"child"}, {edge("child", "p", "parent", "id")}, {"child"}},
    // A cycle broken by name, then the table waiting on both.
    {"CycleThenDependent",
     {"a", "b", "c"},
     {edge("a", "b", "b", "id"), edge("b", "a", "a", "id"), edge("c", "a", "a", "id")},
     {"a", "b", "c"}},
};

INSTANTIATE_TEST_SUITE_P(Slice, TableOrder, testing::ValuesIn(TABLE_ORDER_CASES),
                         [](const auto& info) { return info.param.name; });

TableSlice rows_of(Strings columns, std::vector<model::Row> rows) {
    TableSlice slice;
    slice.columns = std::move(columns);
    slice.rows = std::move(rows);
    return slice;
}

model::Row row(std::initializer_list<model::Cell> cells) {
    return model::Row(cells);
}

const std::vector<FkEdge> BOSS = {edge("emp", "boss", "emp", "id")};

TEST(RowOrder, WithoutSelfReferenceRowsKeepTheirOrder) {
    auto slice = rows_of({"id", "boss"}, {row({"1", "2"}), row({"2", std::nullopt})});
    EXPECT_EQ(order_slice_rows("emp", slice, {edge("emp", "boss", "other", "id")}), (std::vector<std::size_t>{0, 1}));
}

TEST(RowOrder, ParentBeforeChildren) {
    // 0 -> 2 -> 1, and 3 -> 1; 4 has no boss.
    auto slice = rows_of({"id", "boss"}, {row({"30", "10"}), row({"20", std::nullopt}), row({"10", "20"}),
                                          row({"40", "20"}), row({"50", std::nullopt})});
    EXPECT_EQ(order_slice_rows("emp", slice, BOSS), (std::vector<std::size_t>{1, 2, 0, 3, 4}));
}

TEST(RowOrder, CycleKeepsEveryRowOnce) {
    auto slice = rows_of({"id", "boss"}, {row({"1", "2"}), row({"2", "1"}), row({"3", "3"})});
    // 0 is visited first and reaches 1, whose reference back to 0 is passed
    // over; a row pointing at itself is just written.
    EXPECT_EQ(order_slice_rows("emp", slice, BOSS), (std::vector<std::size_t>{1, 0, 2}));
}

TEST(RowOrder, LaterRowWinsADuplicateReferencedText) {
    // Two rows hold id 1; the child follows the later one.
    auto slice = rows_of({"id", "boss"}, {row({"5", "1"}), row({"1", std::nullopt}), row({"1", std::nullopt})});
    EXPECT_EQ(order_slice_rows("emp", slice, BOSS), (std::vector<std::size_t>{2, 0, 1}));
}

TEST(RowOrder, TwoSelfReferencesBothHonoured) {
    const std::vector<FkEdge> edges = {edge("n", "left", "n", "id"), edge("n", "right", "n", "id")};
    auto slice = rows_of({"id", "left", "right"},
                         {row({"1", "2", "3"}), row({"2", std::nullopt, std::nullopt}), row({"3", "2", std::nullopt})});
    const auto order = order_slice_rows("n", slice, edges);
    ASSERT_EQ(order.size(), 3u);
    auto at = [&](std::size_t r) { return std::find(order.begin(), order.end(), r) - order.begin(); };
    EXPECT_LT(at(1), at(2));
    EXPECT_LT(at(2), at(0));
}

TEST(RowOrder, SelfReferencePairsSkipMissingColumns) {
    const std::vector<FkEdge> edges = {edge("t", "p", "t", "id"), edge("t", "gone", "t", "id"),
                                       edge("t", "q", "t", "k"), edge("u", "p", "t", "id")};
    const auto pairs = self_reference_pairs("t", {"id", "p", "k", "q"}, edges);
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{1, 0}, {3, 2}};
    EXPECT_EQ(pairs, expected);
}

TEST(RowOrder, ChainOfOneHundredThousandRowsNeedsNoDeepStack) {
    // Row i references row i + 1, so the depth-first visit goes the whole
    // length of the table before writing anything.
    constexpr std::size_t COUNT = 100000;
    TableSlice slice;
    slice.columns = {"id", "boss"};
    for (std::size_t i = 0; i < COUNT; ++i) {
        model::Cell boss = i + 1 < COUNT ? model::Cell(std::to_string(i + 1)) : std::nullopt;
        slice.rows.push_back(model::Row{std::to_string(i), boss});
    }
    const auto order = order_slice_rows("emp", slice, BOSS);
    ASSERT_EQ(order.size(), COUNT);
    for (std::size_t i = 0; i < COUNT; ++i)
        ASSERT_EQ(order[i], COUNT - 1 - i) << "at " << i;
}

} // namespace
} // namespace zeradeza_client::tools::subset
