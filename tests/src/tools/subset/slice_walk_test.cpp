// Adding fetched batches to a slice: rows kept once per key, identical rows
// of keyless tables kept as often as one batch brought them, rows marked for
// their children, and the refusals (unknown table, binary column, changed
// columns, the row cap). Also the key values and the key queries.
#include "tools/subset/slice_walk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::tools::subset {
namespace {

using db::catalog::ErColumn;
using db::catalog::ErModel;
using db::catalog::ErTable;
using Positions = std::vector<std::size_t>;
using Strings = std::vector<std::string>;

ErColumn er_column(std::string name, std::string type, bool pk = false) {
    return ErColumn{std::move(name), std::move(type), !pk, pk, false};
}

SliceState state_of(std::vector<ErTable> tables) {
    ErModel model;
    model.tables = std::move(tables);
    return make_slice_state(db::OpenConn{}, "shop", std::move(model));
}

const ErTable ORDERS = {"orders", {er_column("id", "int(11)", true), er_column("customer_id", "int(11)")}};
const ErTable LOG = {"log", {er_column("order_id", "int(11)"), er_column("note", "varchar(20)")}};
const ErTable PAIRS = {"pairs", {er_column("b", "int", true), er_column("x", "text"), er_column("a", "int", true)}};

TEST(WalkSubset, UnknownTableAndBinaryColumnsAreRefused) {
    auto state = state_of({ORDERS,
                           {"files", {er_column("id", "int", true), er_column("body", "longblob")}},
                           {"hashes", {er_column("id", "int", true), er_column("digest", "varbinary(32)")}}});
    auto missing = walk_subset(state, "nope", {"id"}, {}, SliceReason::Start, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "`nope` is not a table in this database.");
    auto blob = walk_subset(state, "files", {"id", "body"}, {}, SliceReason::Referenced, false);
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.error(), "`files` has a binary column (`body` longblob), which a slice read as text cannot carry "
                            "without corrupting it.");
    auto binary = walk_subset(state, "hashes", {"id", "digest"}, {}, SliceReason::Referenced, false);
    ASSERT_FALSE(binary);
    EXPECT_NE(binary.error().find("(`digest` varbinary(32))"), std::string::npos) << binary.error();
    EXPECT_TRUE(state.slice.empty());
}

TEST(WalkSubset, KeyedRowsAreKeptOnceAndMarkedForChildren) {
    auto state = state_of({ORDERS});
    auto first = walk_subset(state, "orders", {"id", "customer_id"}, {{"1", "7"}, {"2", "7"}, {"1", "8"}},
                             SliceReason::Referenced, false);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->added, (Positions{0, 1}));
    EXPECT_TRUE(first->marked.empty());
    EXPECT_EQ(state.total_rows, 2u);

    // A later batch with follow_children marks present rows once and adds new ones.
    auto second = walk_subset(state, "orders", {"id", "customer_id"}, {{"2", "7"}, {"3", std::nullopt}, {"2", "7"}},
                              SliceReason::Referencing, true);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->added, (Positions{2}));
    EXPECT_EQ(second->marked, (Positions{1}));
    const auto& slice = state.slice.at("orders");
    EXPECT_EQ(slice.rows.size(), 3u);
    EXPECT_EQ(slice.expand, (std::unordered_set<std::size_t>{1, 2}));
    // The table keeps the reason of the batch that brought it first.
    EXPECT_EQ(slice.reason, SliceReason::Referenced);
    EXPECT_EQ(state.total_rows, 3u);
}

TEST(WalkSubset, KeyPositionsAreTheModelsKeyColumns) {
    auto state = state_of({PAIRS});
    auto added = walk_subset(state, "pairs", {"b", "x", "a"}, {{"2", "p", "1"}, {"2", "q", "1"}, {"1", "r", "2"}},
                             SliceReason::Start, false);
    ASSERT_TRUE(added) << added.error();
    const auto& slice = state.slice.at("pairs");
    // Both key columns, apart, in the model's order; the row between them
    // does not tell two rows apart.
    EXPECT_EQ(slice.key_positions, (Positions{0, 2}));
    EXPECT_EQ(added->added, (Positions{0, 1}));
    EXPECT_EQ(slice.rows[1], (model::Row{"1", "r", "2"}));
}

TEST(WalkSubset, NullKeyCellsStillKeyARow) {
    auto state = state_of({ORDERS});
    auto added = walk_subset(state, "orders", {"id", "customer_id"},
                             {{std::nullopt, "1"}, {std::nullopt, "2"}, {"", "3"}}, SliceReason::Start, false);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->added, (Positions{0, 1}));
    EXPECT_EQ(state.slice.at("orders").rows[1], (model::Row{"", "3"}));
}

TEST(WalkSubset, KeylessTableKeepsTheMostCopiesOneBatchBrought) {
    auto state = state_of({LOG});
    const Strings columns = {"order_id", "note"};
    const model::Row a = {"1", "x"};
    const model::Row b = {"1", std::nullopt};
    auto first = walk_subset(state, "log", columns, {a, a, b}, SliceReason::Referencing, true);
    ASSERT_TRUE(first) << first.error();
    // The second copy is kept but not listed or followed.
    EXPECT_EQ(first->added, (Positions{0, 2}));
    EXPECT_EQ(state.slice.at("log").rows.size(), 3u);
    EXPECT_EQ(state.slice.at("log").expand, (std::unordered_set<std::size_t>{0, 2}));

    // Met again once, then three times in one batch: one copy more.
    auto again = walk_subset(state, "log", columns, {a}, SliceReason::Referencing, false);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->added.empty());
    auto thrice = walk_subset(state, "log", columns, {a, a, a, b}, SliceReason::Referencing, false);
    ASSERT_TRUE(thrice);
    EXPECT_TRUE(thrice->added.empty());
    const auto& rows = state.slice.at("log").rows;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), a), 3);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), b), 1);
    EXPECT_EQ(state.total_rows, 4u);
}

// A SQLite key cell is one value with its class where the class is part of
// it: a blob is neither the text of its bytes nor a text that spells the
// blob's class before them, and comes once however often it is met.
TEST(WalkSubset, ABlobKeyIsNoText) {
    const ErTable tokens = {"tokens", {er_column("token", "TEXT", true), er_column("note", "TEXT")}};
    auto state = state_of({tokens});
    const auto blob = db::ValueClass::Blob;
    const auto text = db::ValueClass::Text;
    model::QueryRows rows{.columns = {"token", "note"},
                          .column_types = {},
                          .rows = {{"ab", "x"}, {"2:ab", "y"}, {"ab", "z"}, {"ab", "w"}},
                          .classes = {blob, text, text, text, text, text, blob, text}};
    const auto classes =
        db::catalog::take_classes(rows, db::catalog::classed_columns(model::Engine::Sqlite, tokens.columns));
    auto added = walk_subset(state, "tokens", rows.columns, rows.rows, SliceReason::Start, false, classes);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->added, (Positions{0, 1, 2}));
    EXPECT_EQ(state.total_rows, 3u);
}

// The model is read before the rows: rows that come with other columns than
// it lists, or in another order, are of a table changed in between.
TEST(WalkSubset, FirstRowsOfAChangedTableAreRefused) {
    for (const Strings& columns :
         {Strings{"customer_id", "id"}, Strings{"id"}, Strings{"id", "customer_id", "x"}, Strings{"id", "client_id"}}) {
        SCOPED_TRACE(columns.back());
        auto state = state_of({ORDERS});
        auto changed = walk_subset(state, "orders", columns, {}, SliceReason::Start, false);
        ASSERT_FALSE(changed);
        EXPECT_TRUE(changed.error().starts_with("`orders` changed while it was being read: its rows came with the "
                                                "columns `"))
            << changed.error();
        EXPECT_TRUE(changed.error().ends_with(", where a moment before it had `id`, `customer_id`. No slice was "
                                              "written; extract it again."))
            << changed.error();
        EXPECT_TRUE(state.slice.empty());
    }
    // An INVISIBLE column, which SELECT * leaves out, is read by name like
    // every other: rows without it are of another table.
    auto hidden = ORDERS;
    hidden.columns.insert(hidden.columns.begin() + 1, er_column("secret", "int(11)"));
    hidden.columns[1].invisible = true;
    auto state = state_of({hidden});
    EXPECT_FALSE(walk_subset(state, "orders", {"id", "customer_id"}, {{"1", "2"}}, SliceReason::Start, false));
    auto read =
        walk_subset(state, "orders", {"id", "secret", "customer_id"}, {{"1", "7", "2"}}, SliceReason::Start, false);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(state.slice.at("orders").key_positions, (Positions{0}));
    EXPECT_EQ(slice_select(state, "orders"), "`id`, `secret`, `customer_id`");
    EXPECT_EQ(slice_select(state_of({ORDERS}), "orders"), "*");
}

TEST(WalkSubset, ChangedColumnsAreRefused) {
    auto state = state_of({ORDERS});
    ASSERT_TRUE(walk_subset(state, "orders", {"id", "customer_id"}, {{"1", "2"}}, SliceReason::Start, false));
    for (const Strings& columns : {Strings{"customer_id", "id"}, Strings{"id"}, Strings{"id", "customer_id", "x"}}) {
        SCOPED_TRACE(columns.size());
        auto changed = walk_subset(state, "orders", columns, {}, SliceReason::Start, false);
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.error(), "`orders` changed shape while it was being read.");
    }
}

TEST(WalkSubset, CapIsCheckedAfterTheBatch) {
    auto state = state_of({ORDERS});
    state.total_rows = MAX_SLICE_ROWS - 2;
    // Exactly at the cap is fine.
    ASSERT_TRUE(walk_subset(state, "orders", {"id", "customer_id"}, {{"1", "1"}, {"2", "1"}, {"1", "1"}},
                            SliceReason::Start, false));
    auto over = walk_subset(state, "orders", {"id", "customer_id"}, {{"3", "1"}}, SliceReason::Start, false);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "The slice grew past 100000 rows and was stopped. Narrow the filter, lower the number of "
                            "starting rows, or leave out the rows that reference them.");
}

TEST(DistinctKeyValues, SkipsNullsAndRepeatsKeepsEmptyText) {
    TableSlice slice;
    slice.columns = {"id", "ref", "ref"};
    slice.rows = {{"1", "b", "z"}, {"2", std::nullopt, "z"}, {"3", "", "z"}, {"4", "a", "z"}, {"5", "b", "z"}};
    EXPECT_EQ(distinct_key_values(slice, "ref", Positions{4, 1, 2, 3, 0}), (std::vector<KeyValue>{"b", "", "a"}));
    EXPECT_EQ(distinct_key_values(slice, "ref", Positions{1}), std::vector<KeyValue>{});
    EXPECT_EQ(distinct_key_values(slice, "missing", Positions{0, 1}), std::vector<KeyValue>{});
}

TEST(KeyQueries, SortedInListsOfAtMostFiveHundred) {
    std::vector<KeyValue> keys;
    for (int i = 699; i >= 0; --i)
        keys.emplace_back(std::to_string(i));
    const auto mariadb = db::Quoting::default_mode(model::Engine::MariaDb);
    const auto queries =
        key_queries(mariadb, "shop", "orders", db::ColumnWriter(mariadb, "id", "varchar(3)"), keys).value();
    ASSERT_EQ(queries.size(), 2u);
    Strings sorted;
    for (const auto& key : keys)
        sorted.push_back(key.text);
    std::sort(sorted.begin(), sorted.end());
    auto in_list = [&](std::size_t from, std::size_t to) {
        std::string list;
        for (std::size_t i = from; i < to; ++i)
            list += (i == from ? "'" : ", '") + sorted[i] + "'";
        return list;
    };
    EXPECT_EQ(queries[0], "SELECT * FROM `shop`.`orders` WHERE `id` IN (" + in_list(0, 500) + ")");
    EXPECT_EQ(queries[1], "SELECT * FROM `shop`.`orders` WHERE `id` IN (" + in_list(500, 700) + ")");
    // Byte order, not numeric order.
    EXPECT_EQ((Strings{sorted[0], sorted[1], sorted[2], sorted[3]}), (Strings{"0", "1", "10", "100"}));
}

TEST(KeyQueries, KeysAreWrittenAsTheirColumnComparesThem) {
    const std::vector<KeyValue> keys = {"it's", "a\\b", "x`y"};
    const auto mysql = db::Quoting::default_mode(model::Engine::MySql);
    const auto sqlite = db::Quoting::default_mode(model::Engine::Sqlite);
    EXPECT_EQ(key_queries(mysql, "d`b", "t`1", db::ColumnWriter(mysql, "c`1", ""), keys).value(),
              Strings{"SELECT * FROM `d``b`.`t``1` WHERE `c``1` IN ('a\\\\b', 'it''s', 'x`y')"});
    EXPECT_EQ(key_queries(sqlite, "main", "t", db::ColumnWriter(sqlite, "c", "TEXT"), keys).value(),
              Strings{"SELECT * FROM `t` WHERE `c` IN ('a\\b', 'it''s', 'x`y')"});
    EXPECT_TRUE(key_queries(sqlite, "main", "t", db::ColumnWriter(sqlite, "c", "TEXT"), {}).value().empty());
    // A BIT column matches no quoted number ('5' is the byte 53): its numbers
    // go bare, and a key that is no number of it fails the slice.
    const auto mariadb = db::Quoting::default_mode(model::Engine::MariaDb);
    const db::ColumnWriter bits(mariadb, "b", "bit(8)");
    EXPECT_EQ(key_queries(mariadb, "d", "t", bits, {"5", "12"}).value(),
              Strings{"SELECT * FROM `d`.`t` WHERE `b` IN (12, 5)"});
    EXPECT_EQ(key_queries(mariadb, "d", "t", bits, {"5", "0b1"}).error(),
              "`b` (bit(8)) takes a number, and '0b1' is not one.");
    // A SQLite column without a type holds 5 and '5' as two keys: a key read
    // with its class is asked for in that class, one read without it (from
    // a typed column) in both.
    const db::ColumnWriter loose(sqlite, "k", "");
    EXPECT_EQ(key_queries(sqlite, "main", "t", loose,
                          {KeyValue("5", db::ValueClass::Number), KeyValue("6", db::ValueClass::Text), "7", "x"},
                          "*, typeof(`k`)")
                  .value(),
              Strings{"SELECT *, typeof(`k`) FROM `t` WHERE `k` IN (5, '6', 7, '7', 'x')"});
    // A blob is asked for as one, whatever the column's type, beside the
    // text of the same bytes.
    EXPECT_EQ(key_queries(sqlite, "main", "t", db::ColumnWriter(sqlite, "c", "TEXT"),
                          {KeyValue(std::string("\xFF\0", 2), db::ValueClass::Blob),
                           KeyValue("ab", db::ValueClass::Blob), "ab"})
                  .value(),
              Strings{"SELECT * FROM `t` WHERE `c` IN ('ab', X'6162', X'FF00')"});
}

} // namespace
} // namespace zeradeza_client::tools::subset
