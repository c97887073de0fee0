// The order tables are filled in under their foreign keys: ties kept in the
// order given, and tables whose references form a cycle gathered into one
// group that comes after every group it references, with chains longer than
// any call stack.
#include "db/catalog/table_order.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

// For failure messages; found by argument-dependent lookup.
void PrintTo(const TableGroup& group, std::ostream* out) {
    *out << "{";
    for (const auto& table : group.tables)
        *out << table << " ";
    *out << (group.cyclic ? "cyclic" : "plain") << (group.has_parents ? " with parents" : "") << "}";
}

namespace {

using Strings = std::vector<std::string>;

FkEdge edge(std::string table, std::string ref_table) {
    return FkEdge{.table = std::move(table), .column = "c", .ref_table = std::move(ref_table), .ref_column = "id"};
}

TEST(ParentsFirst, TiesKeepTheOrderGivenAndDuplicatesCountOnce) {
    EXPECT_EQ(order_parents_first({"zeta", "child", "alpha", "zeta"}, {edge("child", "zeta")}),
              (Strings{"zeta", "alpha", "child"}));
    // The first of a cycle in the order given is placed alone.
    EXPECT_EQ(order_parents_first({"b", "a"}, {edge("a", "b"), edge("b", "a")}), (Strings{"b", "a"}));
}

struct GroupCase {
    std::string name;
    Strings tables;
    std::vector<FkEdge> edges;
    std::vector<TableGroup> expected;
};

void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.name;
}

class Groups : public testing::TestWithParam<GroupCase> {};

TEST_P(Groups, CyclesTogetherParentsFirst) {
    const auto& c = GetParam();
    EXPECT_EQ(reference_groups(c.tables, c.edges), c.expected);
}

const GroupCase GROUP_CASES[] = {
    {"NoEdgesKeepTheOrderGiven",
     {"b", "a", "b"},
     {},
     {{.tables = {"b"}, .cyclic = false, .has_parents = false},
      {.tables = {"a"}, .cyclic = false, .has_parents = false}}},
    // Children listed before their parents, as a catalogue sorted by name
    // lists accounts before users.
    {"ChildrenBeforeParentsByName",
     {"accounts", "lines", "orders", "users"},
     {edge("accounts", "users"), edge("lines", "orders"), edge("orders", "accounts")},
     {{.tables = {"users"}, .cyclic = false, .has_parents = false},
      {.tables = {"accounts"}, .cyclic = false, .has_parents = true},
      {.tables = {"orders"}, .cyclic = false, .has_parents = true},
      {.tables = {"lines"}, .cyclic = false, .has_parents = true}}},
    {"SelfReferenceIsACycleOfOne",
     {"emp", "dept"},
     {edge("emp", "emp"), edge("emp", "dept")},
     {{.tables = {"dept"}, .cyclic = false, .has_parents = false},
      {.tables = {"emp"}, .cyclic = true, .has_parents = true}}},
    // The cycle waits for its parent, and its child waits for the cycle;
    // the first table of the cycle in name order is not its first by
    // references.
    {"CycleBetweenParentAndChild",
     {"a_child", "b_team", "c_member", "d_root"},
     {edge("a_child", "c_member"), edge("b_team", "c_member"), edge("c_member", "b_team"), edge("c_member", "d_root")},
     {{.tables = {"d_root"}, .cyclic = false, .has_parents = false},
      {.tables = {"b_team", "c_member"}, .cyclic = true, .has_parents = true},
      {.tables = {"a_child"}, .cyclic = false, .has_parents = true}}},
    // A cycle of three, with an edge leaving the set ignored: broken at its
    // first table, then each after the one it references.
    {"CycleOfThree",
     {"x", "y", "z", "w"},
     {edge("x", "y"), edge("y", "z"), edge("z", "x"), edge("w", "y"), edge("y", "outside")},
     {{.tables = {"x", "z", "y"}, .cyclic = true, .has_parents = false},
      {.tables = {"w"}, .cyclic = false, .has_parents = true}}},
    // Two cycles, the later named one the parent of the other.
    {"CycleReferencingACycle",
     {"a", "b", "c", "d"},
     {edge("a", "b"), edge("b", "a"), edge("a", "c"), edge("c", "d"), edge("d", "c")},
     {{.tables = {"c", "d"}, .cyclic = true, .has_parents = false},
      {.tables = {"a", "b"}, .cyclic = true, .has_parents = true}}},
};

INSTANTIATE_TEST_SUITE_P(Tables, Groups, testing::ValuesIn(GROUP_CASES),
                         [](const auto& info) { return info.param.name; });

TEST(Groups, ChainOfFiftyThousandTablesNeedsNoDeepStack) {
    // Table i references table i + 1, listed child first, and the last one
    // closes a cycle back to the first: one group holding them all.
    constexpr std::size_t COUNT = 50000;
    Strings tables;
    std::vector<FkEdge> edges;
    for (std::size_t i = 0; i < COUNT; ++i) {
        tables.push_back("t" + std::to_string(i));
        edges.push_back(edge("t" + std::to_string(i), "t" + std::to_string((i + 1) % COUNT)));
    }
    auto groups = reference_groups(tables, edges);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(groups.front().cyclic);
    EXPECT_EQ(groups.front().tables.size(), COUNT);
    // Open, the chain is one group per table, parents first.
    edges.pop_back();
    groups = reference_groups(tables, edges);
    ASSERT_EQ(groups.size(), COUNT);
    EXPECT_EQ(groups.front().tables, Strings{"t" + std::to_string(COUNT - 1)});
    EXPECT_EQ(groups.back().tables, Strings{"t0"});
}

} // namespace
} // namespace zeradeza_client::db::catalog
