#include "db/engine/statement_cache.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db {
namespace {

TEST(StatementCache, FindRefreshesAndTheLeastRecentlyUsedGoesFirst) {
    StatementCache<int> cache(2);
    EXPECT_FALSE(cache.find("SELECT 1"));
    EXPECT_FALSE(cache.insert("SELECT 1", 1));
    EXPECT_FALSE(cache.insert("SELECT 2", 2));
    // Using the older statement makes the other one the next to go.
    EXPECT_EQ(cache.find("SELECT 1"), std::optional<int>(1));
    EXPECT_EQ(cache.insert("SELECT 3", 3), std::optional<int>(2));
    EXPECT_FALSE(cache.find("SELECT 2"));
    EXPECT_EQ(cache.find("SELECT 3"), std::optional<int>(3));
    EXPECT_EQ(cache.size(), 2u);
    // Texts are compared whole: a prefix or a different case is another statement.
    EXPECT_FALSE(cache.find("SELECT"));
    EXPECT_FALSE(cache.find("select 3"));
}

TEST(StatementCache, TakeAllEmptiesTheCacheMostRecentFirst) {
    StatementCache<int> cache(5);
    cache.insert("a", 1);
    cache.insert("b", 2);
    cache.insert("c", 3);
    cache.find("a");
    EXPECT_EQ(cache.take_all(), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.find("a"));
    // The cache works on after being emptied.
    EXPECT_FALSE(cache.insert("a", 4));
    EXPECT_EQ(cache.find("a"), std::optional<int>(4));
}

TEST(StatementCache, EraseTakesOneStatementOutAndFreesItsPlace) {
    StatementCache<int> cache(2);
    cache.insert("a", 1);
    cache.insert("b", 2);
    EXPECT_EQ(cache.erase("a"), std::optional<int>(1));
    EXPECT_FALSE(cache.erase("a"));
    EXPECT_FALSE(cache.find("a"));
    // Its place is free: the next insert evicts nothing, and the text can be
    // cached again with a new handle.
    EXPECT_FALSE(cache.insert("a", 3));
    EXPECT_EQ(cache.find("a"), std::optional<int>(3));
    EXPECT_EQ(cache.find("b"), std::optional<int>(2));
    EXPECT_EQ(cache.take_all(), (std::vector<int>{2, 3}));
}

TEST(StatementCache, TakeIfTakesOnlyWhatItIsAskedForAndKeepsTheRestInOrder) {
    StatementCache<int> cache(3);
    cache.insert("a", 1);
    cache.insert("b", 2);
    cache.insert("c", 3);
    EXPECT_EQ(cache.take_if([](int handle) { return handle != 2; }), (std::vector<int>{3, 1}));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_FALSE(cache.find("a"));
    EXPECT_FALSE(cache.find("c"));
    // The places taken are free again, and the one kept goes first when the
    // cache fills.
    EXPECT_FALSE(cache.insert("d", 4));
    EXPECT_FALSE(cache.insert("e", 5));
    EXPECT_EQ(cache.insert("f", 6), std::optional<int>(2));
    EXPECT_EQ(cache.take_if([](int) { return false; }), std::vector<int>{});
    EXPECT_EQ(cache.take_all(), (std::vector<int>{6, 5, 4}));
}

TEST(StatementCache, ZeroCapacityStillKeepsTheStatementJustPrepared) {
    StatementCache<int> cache(0);
    EXPECT_FALSE(cache.insert("SELECT 1", 1));
    EXPECT_EQ(cache.find("SELECT 1"), std::optional<int>(1));
    EXPECT_EQ(cache.insert("SELECT 2", 2), std::optional<int>(1));
    EXPECT_EQ(cache.find("SELECT 2"), std::optional<int>(2));
}

} // namespace
} // namespace zeradeza_client::db
