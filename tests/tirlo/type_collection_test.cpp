/*
 * Checks that a type collection is keyed by full type path with the first registration winning,
 * and that type descriptions compare by content.
 */
#include "tirlo/type_collection.hpp"

#include <gtest/gtest.h>

namespace {

using tirlo::NamedType;
using tirlo::TypeCollection;
using tirlo::TypeDesc;

NamedType engine_enum() {
    NamedType type;
    type.kind = NamedType::Kind::Enumeration;
    type.type_path = "zeradeza_client::db::config::Engine";
    type.variants = {{"MySql", ""}, {"Sqlite", ""}};
    return type;
}

TEST(TypeCollection, RegistersEachPathOnceAndKeepsTheFirst) {
    TypeCollection types;
    EXPECT_TRUE(types.add(engine_enum()));
    auto again = engine_enum();
    // Makes the second registration differ from the first, so the variant count below reveals an
    // overwrite.
    again.variants.clear();
    EXPECT_FALSE(types.add(again));
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types.find("zeradeza_client::db::config::Engine")->variants.size(), 2u);
    EXPECT_EQ(types.find("zeradeza_client::db::config::Engine")->export_name(), "Engine");
    // The exported name is not a lookup key.
    EXPECT_EQ(types.find("Engine"), nullptr);
}

TEST(TypeDesc, NestedDescriptionsCompareStructurally) {
    auto a = TypeDesc::list(TypeDesc::optional(TypeDesc::map(TypeDesc::string(), TypeDesc::u64())));
    auto b = TypeDesc::list(TypeDesc::optional(TypeDesc::map(TypeDesc::string(), TypeDesc::u64())));
    // Differs from `a` only in the map's value type, beneath list and optional.
    auto c = TypeDesc::list(TypeDesc::optional(TypeDesc::map(TypeDesc::string(), TypeDesc::i64())));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Steps from list to optional to map.
    EXPECT_EQ(a.inner().inner().value(), TypeDesc::u64());
    EXPECT_NE(TypeDesc::named("a::X"), TypeDesc::named("a::Y"));
}

} // namespace
