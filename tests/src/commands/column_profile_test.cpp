// column_profile on real servers: a nullable column, a sampled large table
// against the whole column, an empty table, the top ten, a quoted name and
// a missing column.
#include "data_tool_fixture.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::profile::ColumnProfile;
using tools::profile::TopValue;

// Checks the figures column_profile reports: row counts, distinct values, smallest and largest
// value and the most frequent ones. The SQLite test uses seven rows that can be counted by hand,
// then an empty table and an unknown column. The MariaDB test fills a table large enough to be
// sampled and compares both settings of the last argument.
class Profile : public DataToolTest {
protected:
    // The array header announces five elements, so it has to change together with the argument
    // list. A false whole permits sampling.
    zc_test::Bytes args(const std::string& id, const std::string& database, const std::string& table,
                        const std::string& column, bool whole) {
        return zc_test::msg().arr(5).str(id).str(database).str(table).str(column).boolean(whole);
    }
};

// The rows hold b twice, a and c once and NULL three times: 4 non-null and 3 nulls make 7. NULL is
// left out of distinct, which is 3, but has its own entry in top, which is 4 long. The tie between
// a and c at one row each is not checked for order.
TEST_F(Profile, NullableColumnOnSqlite) {
    ASSERT_TRUE(open_sqlite("s"));
    execute("s", {"CREATE TABLE t (`odd``name` TEXT, other INTEGER)",
                  "INSERT INTO t VALUES ('b', 1), ('a', 1), ('b', 1), (NULL, 1), (NULL, 1), (NULL, 1), ('c', 1)",
                  "CREATE TABLE empty (v TEXT)"});
    // Seven rows are too few to be sampled, so both settings must give the same figures.
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        auto profile = call_as<ColumnProfile>("column_profile", args("s", "main", "t", "odd`name", whole));
        EXPECT_EQ(profile.column, "odd`name");
        EXPECT_EQ(profile.total, 7);
        EXPECT_FALSE(profile.sampled);
        EXPECT_EQ(profile.non_null, 4);
        EXPECT_EQ(profile.nulls, 3);
        EXPECT_EQ(profile.distinct, 3);
        EXPECT_EQ(profile.min, "a");
        EXPECT_EQ(profile.max, "c");
        ASSERT_EQ(profile.top.size(), 4u);
        EXPECT_EQ(profile.top[0], (TopValue{.value = std::nullopt, .count = 3}));
        EXPECT_EQ(profile.top[1], (TopValue{.value = "b", .count = 2}));
    }
    auto empty = call_as<ColumnProfile>("column_profile", args("s", "main", "empty", "v", false));
    EXPECT_EQ(empty.total, 0);
    EXPECT_EQ(empty.non_null, 0);
    EXPECT_EQ(empty.distinct, 0);
    // No value at all, as opposed to an empty string.
    EXPECT_FALSE(empty.min);
    EXPECT_FALSE(empty.max);
    EXPECT_TRUE(empty.top.empty());

    auto error = call_error("column_profile", args("s", "main", "t", "missing", false));
    EXPECT_NE(error.find("no such column"), std::string::npos) << error;
}

TEST_F(Profile, SamplesALargeTableUnlessAskedForTheWholeColumn) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto db = db::quote_ident(database);
    execute("m", {"CREATE TABLE " + db + ".big (id INT PRIMARY KEY, grp INT)",
                  "INSERT INTO " + db + ".big SELECT seq, seq % 15 FROM " + db + ".seq_1_to_250000"});
    auto sampled = call_as<ColumnProfile>("column_profile", args("m", database, "big", "grp", false));
    EXPECT_TRUE(sampled.sampled);
    // The total counts the rows sampled, not the 250000 in the table.
    EXPECT_EQ(sampled.total, 200000);
    EXPECT_EQ(sampled.non_null, 200000);
    EXPECT_EQ(sampled.nulls, 0);
    EXPECT_EQ(sampled.distinct, 15);
    // Fifteen values of near-equal frequency: only ten come back.
    EXPECT_EQ(sampled.top.size(), 10u);

    auto whole = call_as<ColumnProfile>("column_profile", args("m", database, "big", "grp", true));
    EXPECT_FALSE(whole.sampled);
    EXPECT_EQ(whole.total, 250000);
    EXPECT_EQ(whole.min, "0");
    // Compared as numbers; compared as text, the largest value would be "9".
    EXPECT_EQ(whole.max, "14");
    ASSERT_EQ(whole.top.size(), 10u);
    for (const auto& top : whole.top) {
        SCOPED_TRACE(top.value.value_or("NULL"));
        // 250000 is 15 * 16666 + 10, so the remainders 1 to 10 occur 16667 times and the other
        // five 16666 times.
        EXPECT_TRUE(top.count == 16666 || top.count == 16667);
    }
}

} // namespace
} // namespace zeradeza_client::commands
