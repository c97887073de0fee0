// INSERT statements cut by rows and by bytes: where each batch ends, that
// every tuple lands exactly once in order, that a tuple too long for the
// byte bound goes alone or is refused, and the room a session's limit
// leaves for the packet.
#include "db/sqltext/insert_sql.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db {
namespace {

using Strings = std::vector<std::string>;

// Tuples of the given lengths, each "(" + letters + ")" told apart by its letter.
Strings tuples_of(const std::vector<std::size_t>& lengths) {
    Strings tuples;
    for (std::size_t i = 0; i < lengths.size(); ++i)
        tuples.push_back("(" + std::string(lengths[i] - 2, static_cast<char>('a' + i)) + ")");
    return tuples;
}

// "INSERT INTO t (c) VALUES " is 25 bytes; ", " joins tuples.
constexpr std::size_t WORDS = 25;

struct BatchCase {
    std::string name;
    std::vector<std::size_t> lengths;
    InsertBound bound;
    // Tuples per statement, in order.
    std::vector<std::size_t> batches;
};

class BatchInsert : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchInsert, CutsAtRowsOrBytesWhicheverComesFirst) {
    const auto& c = GetParam();
    const auto tuples = tuples_of(c.lengths);
    const auto statements = batch_insert_statements(tuples, c.bound, "t", "c");
    ASSERT_EQ(statements.size(), c.batches.size());
    std::size_t next = 0;
    for (std::size_t s = 0; s < statements.size(); ++s) {
        SCOPED_TRACE(s);
        std::string expected = "INSERT INTO t (c) VALUES ";
        for (std::size_t i = 0; i < c.batches[s]; ++i)
            expected += (i == 0 ? "" : ", ") + tuples[next++];
        EXPECT_EQ(statements[s], expected);
        // Only a tuple alone may pass the byte bound.
        if (c.batches[s] > 1) {
            EXPECT_LE(statements[s].size(), c.bound.bytes);
        }
    }
    EXPECT_EQ(next, tuples.size());
}

const std::vector<BatchCase> BATCH_CASES = {
    {"NoTuplesNoStatements", {}, {.rows = 3}, {}},
    {"RowsOnly", {5, 5, 5, 5, 5, 5, 5}, {.rows = 3}, {3, 3, 1}},
    // 25 + 10 + 2 + 10 = 47 fits 47 exactly; a third tuple would not.
    {"BytesExactlyFilled", {10, 10, 10}, {.rows = 500, .bytes = WORDS + 10 + 2 + 10}, {2, 1}},
    {"BytesOneShort", {10, 10, 10}, {.rows = 500, .bytes = WORDS + 10 + 2 + 10 - 1}, {1, 1, 1}},
    {"RowsBeforeBytes", {4, 4, 4, 4}, {.rows = 2, .bytes = 1000}, {2, 2}},
    // A tuple past the bound alone still lands, on its own, between the others.
    {"OversizedAlone", {10, 200, 10, 10}, {.rows = 500, .bytes = WORDS + 50}, {1, 1, 2}},
    {"OversizedFirst", {200, 10}, {.rows = 500, .bytes = WORDS + 50}, {1, 1}},
};

INSTANTIATE_TEST_SUITE_P(Cases, BatchInsert, ::testing::ValuesIn(BATCH_CASES),
                         [](const auto& info) { return info.param.name; });

TEST(InsertSql, OnePerLineCountsItsOwnSeparators) {
    const auto tuples = tuples_of({10, 10, 10});
    // "INSERT INTO t (c) VALUES\n  " is 27 bytes, ",\n  " joins tuples.
    const auto statements =
        batch_insert_statements(tuples, {.rows = 500, .bytes = 27 + 10 + 4 + 10}, "t", "c", TupleLayout::OnePerLine);
    EXPECT_EQ(statements, (Strings{"INSERT INTO t (c) VALUES\n  " + tuples[0] + ",\n  " + tuples[1],
                                   "INSERT INTO t (c) VALUES\n  " + tuples[2]}));
}

TEST(InsertSql, FirstOversizedNamesThePlaceAndTheStatementSize) {
    const auto tuples = tuples_of({10, 40, 60, 70});
    const InsertBound bound{.rows = 500, .bytes = WORDS + 50};
    const auto found = first_oversized(tuples, bound, "t", "c");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->position, 2u);
    EXPECT_EQ(found->statement_bytes, WORDS + 60);
    EXPECT_FALSE(first_oversized(tuples_of({10, 50}), bound, "t", "c"));
}

// Made a tuple at a time, the statements are batch_insert_statements', and
// each tuple too long even alone is told as it is added.
TEST(InsertSql, StatementsMadeOneTupleAtATimeTellEachOversizedTuple) {
    const auto tuples = tuples_of({10, 10, 60, 10, 70, 10});
    const InsertBound bound{.rows = 500, .bytes = WORDS + 50};
    InsertStatements statements(bound, "t", "c");
    std::vector<std::optional<std::size_t>> told;
    for (const auto& tuple : tuples)
        told.push_back(statements.add(tuple));
    EXPECT_EQ(told, (std::vector<std::optional<std::size_t>>{std::nullopt, std::nullopt, WORDS + 60, std::nullopt,
                                                             WORDS + 70, std::nullopt}));
    EXPECT_EQ(statements.take(), batch_insert_statements(tuples, bound, "t", "c"));
    EXPECT_TRUE(statements.take().empty());
}

TEST(InsertSql, SizedStatementsRefuseBeforeAnyIsMade) {
    const auto tuples = tuples_of({10, 10, 100});
    const StatementLimit limit{.bytes = WORDS + 50 + STATEMENT_PACKET_ROOM, .setting = "max_allowed_packet"};
    const auto bound = InsertBound::for_session(500, limit);
    EXPECT_EQ(bound.bytes, WORDS + 50);
    const auto refused = sized_insert_statements(
        tuples, bound, limit, "pages", [](std::size_t at) { return row_with_key("id", std::to_string(at + 1)); }, "t",
        "c");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "In `pages`, the row whose `id` is '3' makes a statement of 125 bytes, too large for the target server, "
              "which takes at most 1099 bytes in one statement (its max_allowed_packet); nothing of `pages` was "
              "written. Raise max_allowed_packet on the server to carry this row.");
    // A limit no setting raises says so.
    const auto fixed = sized_insert_statements(
        tuples, bound, StatementLimit{.bytes = limit.bytes, .setting = {}}, "pages",
        [](std::size_t) { return "row 3 of the copy"; }, "t", "c");
    ASSERT_FALSE(fixed);
    EXPECT_EQ(fixed.error(),
              "In `pages`, row 3 of the copy makes a statement of 125 bytes, too large for the target, which takes at "
              "most 1099 bytes in one statement; nothing of `pages` was written.");
    EXPECT_EQ(sized_insert_statements(
                  tuples_of({10, 10}), bound, limit, "pages", [](std::size_t) { return std::string(); }, "t", "c")
                  .value()
                  .size(),
              1u);
}

TEST(InsertSql, SessionBoundKeepsRoomForThePacket) {
    EXPECT_EQ(InsertBound::for_session(200, StatementLimit{}).bytes, std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(InsertBound::for_session(200, {.bytes = 16777216, .setting = "max_allowed_packet"}).bytes,
              16777216u - STATEMENT_PACKET_ROOM);
    EXPECT_EQ(InsertBound::for_session(200, {.bytes = 10, .setting = {}}).bytes, 0u);
    EXPECT_EQ(InsertBound::for_session(200, {.bytes = 10, .setting = {}}).rows, 200u);
}

} // namespace
} // namespace zeradeza_client::db
