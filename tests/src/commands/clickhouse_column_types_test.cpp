// The table tab and the column profile on ClickHouse columns of every kind,
// against both servers of the test services: Debian's 18.16 on its HTTP
// port, and today's engine (ClickHouse 26.7, from the npm package chdb)
// behind the loopback front in tests/chdb_front, which answers the HTTP
// interface as the program uses it. For each column type, a table whose
// rows tie on the other column and hold two identical rows: every page size
// brings every row once, a sort orders as the server does or is refused
// naming the type, comparisons find exactly the rows whose cells show the
// value, searches find exactly the rows whose cells hold the text, and the
// profile counts what the server can or says why it cannot.
//
// What the front does not reproduce of a real server: accounts and profiles
// (one account with every right and no settings of its own), a KILL QUERY
// of a running request (requests run one at a time), concurrency, exact HTTP
// status codes (taken from the exception's code by a short table), the
// refusal of several statements in one request, and exceptions written into
// a reply after it has begun. None of these is what the checks here depend
// on: they read the answers of single statements.
#include "commands/types/data_tool_tables.hpp"
#include "table_command_fixture.hpp"
#include "zc_test/msg_builder.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace zeradeza_client::commands {
namespace {

using tools::browse::Filter;
using tools::browse::Sort;
using tools::profile::ColumnProfile;

// A comparison and the cells of `c` it must find.
struct Comparison {
    Filter filter;
    std::set<std::string> cells;
};

struct TypeCase {
    const char* name;
    // The type of column `c`, as the catalogue spells it.
    const char* type;
    // A SELECT of the rows (g, c): g ties rows, and two rows are alike in
    // both columns.
    const char* rows;
    // Only today's servers have the type.
    bool today_only;
    // How the server treats the values (db::clickhouse_order).
    enum Order { Ordered, States, Refused } order;
    // Searched by the text its cells show.
    bool searched;
    std::vector<Comparison> comparisons = {};
    // The profile's smallest and largest, for an ordered type.
    std::optional<std::string> min = std::nullopt;
    std::optional<std::string> max = std::nullopt;
};

const char* const I128_TOP = "170141183460469231731687303715884105727";
const char* const U256_TOP = "115792089237316195423570985008687907853269984665640564039457584007913129639935";

const std::vector<TypeCase> TYPE_CASES = {
    {"agg_uniq", "AggregateFunction(uniq, UInt64)",
     "SELECT toUInt8(number % 2), uniqState(toUInt64(number % 6)) FROM numbers(7) GROUP BY number", false,
     TypeCase::States, false},
    {"agg_sum", "AggregateFunction(sum, UInt64)",
     "SELECT toUInt8(number % 2), sumState(toUInt64(number % 6)) FROM numbers(7) GROUP BY number", false,
     TypeCase::States, false},
    {"tuple", "Tuple(UInt8, String)",
     "SELECT toUInt8(number % 2), (toUInt8(number % 6), concat('q''t\"', toString(number % 3))) FROM numbers(7)", false,
     TypeCase::Ordered, true},
    {"array", "Array(String)", "SELECT toUInt8(number % 2), [toString(number % 6), 'x\"y', 'z\\\\w'] FROM numbers(7)",
     false, TypeCase::Ordered, true},
    {"simple_agg",
     "SimpleAggregateFunction(sum, UInt64)",
     "SELECT toUInt8(number % 2), number % 6 FROM numbers(7)",
     true,
     TypeCase::Ordered,
     false,
     {{{"c", "ge", "4"}, {"4", "5"}}},
     "0",
     "5"},
    {"variant", "Variant(String, UInt64, Array(String))",
     "SELECT toUInt8(number % 2), multiIf(number % 6 = 0, 'text'::Variant(String, UInt64, Array(String)), number % 6 "
     "= 1, '1'::Variant(String, UInt64, Array(String)), number % 6 = 2, 1::Variant(String, UInt64, Array(String)), "
     "number % 6 = 3, ['a', 'b']::Variant(String, UInt64, Array(String)), number % 6 = 4, '[\"a\",\"b\"]'::Variant("
     "String, UInt64, Array(String)), NULL) FROM numbers(7)",
     true, TypeCase::Refused, true},
    {"dynamic", "Dynamic",
     "SELECT toUInt8(number % 2), multiIf(number % 6 = 0, 'text'::Dynamic, number % 6 = 1, 12::Dynamic, number % 6 = "
     "2, [1, 2]::Dynamic, number % 6 = 3, toDate('2020-01-02')::Dynamic, number % 6 = 4, true::Dynamic, NULL) FROM "
     "numbers(7)",
     true, TypeCase::Refused, true},
    {"array_variant", "Array(Variant(String, UInt64))",
     "SELECT toUInt8(number % 2), [toString(number % 6)::Variant(String, UInt64), toUInt64(number % 3)::"
     "Variant(String, UInt64)] FROM numbers(7)",
     true, TypeCase::Refused, true},
    {"json", "JSON",
     "SELECT toUInt8(number % 2), concat('{\"a\":', toString(number % 6), ',\"b\":\"x\\\\\"y\"}')::JSON FROM "
     "numbers(7)",
     true, TypeCase::Ordered, true},
    {"map", "Map(String, UInt64)", "SELECT toUInt8(number % 2), map('k', number % 6, 'l', number % 2) FROM numbers(7)",
     true, TypeCase::Ordered, true},
    {"int128",
     "Int128",
     "SELECT toUInt8(number % 2), toInt128('170141183460469231731687303715884105727') - number % 6 FROM numbers(7)",
     true,
     TypeCase::Ordered,
     false,
     {{{"c", "eq", I128_TOP}, {I128_TOP}},
      {{"c", "gt", "170141183460469231731687303715884105723"},
       {I128_TOP, "170141183460469231731687303715884105726", "170141183460469231731687303715884105725",
        "170141183460469231731687303715884105724"}},
      {{"c", "ne", "170141183460469231731687303715884105722"},
       {I128_TOP, "170141183460469231731687303715884105726", "170141183460469231731687303715884105725",
        "170141183460469231731687303715884105724", "170141183460469231731687303715884105723"}}},
     "170141183460469231731687303715884105722",
     I128_TOP},
    {"uint256",
     "Nullable(UInt256)",
     "SELECT toUInt8(number % 2), if(number % 6 = 5, NULL, toUInt256('115792089237316195423570985008687907853269984665"
     "640564039457584007913129639935') - number % 6) FROM numbers(7)",
     true,
     TypeCase::Ordered,
     false,
     {{{"c", "eq", U256_TOP}, {U256_TOP}},
      {{"c", "le", "115792089237316195423570985008687907853269984665640564039457584007913129639933"},
       {"115792089237316195423570985008687907853269984665640564039457584007913129639933",
        "115792089237316195423570985008687907853269984665640564039457584007913129639932",
        "115792089237316195423570985008687907853269984665640564039457584007913129639931"}}},
     "115792089237316195423570985008687907853269984665640564039457584007913129639931",
     U256_TOP},
    {"bool",
     "Bool",
     "SELECT toUInt8(number % 2), number % 3 = 0 FROM numbers(7)",
     true,
     TypeCase::Ordered,
     false,
     {{{"c", "eq", "true"}, {"true"}},
      {{"c", "eq", "0"}, {"false"}},
      {{"c", "ne", "FALSE"}, {"true"}},
      {{"c", "lt", "true"}, {"false"}}},
     "false",
     "true"},
};

class ClickHouseColumnTypes : public TableCommandTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    void SetUp() override {
        open_engine(GetParam(), std::string("ch-types-") + GetParam().name);
        if (IsSkipped() || HasFatalFailure()) return;
        m_today = fetch("SELECT version()").rows.at(0).at(0).value_or("").rfind("18.", 0) != 0;
    }

    // Creates the case's table and answers its name, or nothing when the
    // server has no such type.
    std::optional<std::string> create(const TypeCase& type) {
        if (type.today_only && !m_today) return std::nullopt;
        const std::string name = std::string("t_") + type.name;
        execute({"CREATE TABLE " + table(name) + " (g UInt8, c " + type.type + ") ENGINE = MergeTree ORDER BY g",
                 "INSERT INTO " + table(name) + " " + type.rows});
        return name;
    }

    // The type of `c` as the server writes it (it lists a Variant's types in
    // its own order), which the program's refusals name.
    std::string type_of_c(const std::string& name) {
        return fetch("SELECT type FROM system.columns WHERE database = '" + m_db + "' AND table = '" + name +
                     "' AND name = 'c'")
            .rows.at(0)
            .at(0)
            .value_or("");
    }

    static std::vector<model::Row> sorted(std::vector<model::Row> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    zc_test::Bytes profile_args(const std::string& name) {
        return zc_test::msg().arr(5).str(m_id).str(m_db).str(name).str("c").boolean(false);
    }

    bool m_today = false;
};

TEST_P(ClickHouseColumnTypes, EveryRowComesOnceAtEveryPageSize) {
    for (const auto& type : TYPE_CASES) {
        SCOPED_TRACE(type.name);
        const auto name = create(type);
        if (!name) continue;
        const auto whole = fetch("SELECT * FROM " + table(*name)).rows;
        ASSERT_EQ(whole.size(), 7u);
        // Rows alike in both columns, and rows that tie on g alone.
        ASSERT_LT(std::set<model::Row>(whole.begin(), whole.end()).size(), whole.size());
        ASSERT_TRUE(std::any_of(whole.begin(), whole.end(), [&](const model::Row& row) {
            return std::any_of(whole.begin(), whole.end(),
                               [&](const model::Row& other) { return other[0] == row[0] && other[1] != row[1]; });
        }));
        for (std::uint32_t limit : {1u, 2u, 3u, 1000u}) {
            SCOPED_TRACE(limit);
            EXPECT_EQ(sorted(browse_all(*name, limit)), sorted(whole));
        }
        EXPECT_EQ(browse(*name, std::nullopt, 1000).columns, (std::vector<std::string>{"g", "c"}));
    }
}

TEST_P(ClickHouseColumnTypes, ASortOrdersAsTheServerDoesOrIsRefusedByType) {
    for (const auto& type : TYPE_CASES) {
        SCOPED_TRACE(type.name);
        const auto name = create(type);
        if (!name) continue;
        for (const std::string dir : {"asc", "desc"}) {
            SCOPED_TRACE(dir);
            if (type.order != TypeCase::Ordered) {
                EXPECT_EQ(call_error("browse_table", browse_args(*name, std::nullopt, 2, {}, {{"c", dir}})),
                          "command failed: `c` (" + type_of_c(*name) +
                              ") cannot be sorted by: ClickHouse does not order values of this type.");
                continue;
            }
            const auto expected =
                fetch("SELECT * FROM " + table(*name) + " ORDER BY c " + (dir == "asc" ? "ASC" : "DESC") + ", g").rows;
            for (std::uint32_t limit : {2u, 1000u}) {
                SCOPED_TRACE(limit);
                EXPECT_EQ(browse_all(*name, limit, {}, {{"c", dir}}), expected);
            }
        }
        // The other column sorts whatever this one holds.
        const auto by_g = browse_all(*name, 3, {}, {{"g", "desc"}});
        ASSERT_EQ(by_g.size(), 7u);
        EXPECT_TRUE(std::is_sorted(by_g.begin(), by_g.end(),
                                   [](const model::Row& a, const model::Row& b) { return a.at(0) > b.at(0); }));
    }
}

TEST_P(ClickHouseColumnTypes, ComparisonsFindTheRowsWhoseCellsShowTheValue) {
    for (const auto& type : TYPE_CASES) {
        if (type.comparisons.empty()) continue;
        SCOPED_TRACE(type.name);
        const auto name = create(type);
        if (!name) continue;
        const auto whole = fetch("SELECT * FROM " + table(*name)).rows;
        for (const auto& comparison : type.comparisons) {
            SCOPED_TRACE(comparison.filter.op + " " + comparison.filter.value.value_or("NULL"));
            std::vector<model::Row> expected;
            for (const auto& row : whole)
                if (row.at(1) && comparison.cells.contains(*row.at(1))) expected.push_back(row);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(sorted(browse_all(*name, 2, {comparison.filter})), sorted(expected));
        }
    }
}

TEST_P(ClickHouseColumnTypes, SearchesMatchTheTextTheCellsShow) {
    for (const auto& type : TYPE_CASES) {
        if (!type.searched) continue;
        SCOPED_TRACE(type.name);
        const auto name = create(type);
        if (!name) continue;
        const auto whole = fetch("SELECT * FROM " + table(*name)).rows;
        std::vector<std::string> needles = {"\"", "'", "\\", ",", "1", "a\""};
        for (const auto& row : whole) {
            if (!row.at(1)) continue;
            needles.push_back(row.at(1)->substr(0, 3));
            if (row.at(1)->size() > 4) needles.push_back(row.at(1)->substr(2, 3));
        }
        for (const std::string op : {"starts", "contains"}) {
            for (const auto& needle : needles) {
                SCOPED_TRACE(op + " " + needle);
                const Filter filter{"c", op, needle};
                if (!m_today) {
                    // Debian's server cannot write a composite cell's text.
                    EXPECT_EQ(call_error("browse_table", browse_args(*name, std::nullopt, 100, {filter})),
                              "command failed: `c` (" + type_of_c(*name) +
                                  ") cannot be searched on this server: it cannot write the text that the column's "
                                  "cells show.");
                    break;
                }
                std::vector<model::Row> expected;
                for (const auto& row : whole) {
                    const auto& cell = row.at(1);
                    if (cell && (op == "starts" ? cell->starts_with(needle) : cell->find(needle) != std::string::npos))
                        expected.push_back(row);
                }
                EXPECT_EQ(sorted(browse_all(*name, 100, {filter})), sorted(expected));
            }
        }
    }
}

TEST_P(ClickHouseColumnTypes, TheProfileCountsWhatTheServerCanOrSaysWhy) {
    for (const auto& type : TYPE_CASES) {
        SCOPED_TRACE(type.name);
        const auto name = create(type);
        if (!name) continue;
        if (type.order == TypeCase::Refused) {
            EXPECT_EQ(call_error("column_profile", profile_args(*name)),
                      "command failed: `c` (" + type_of_c(*name) +
                          ") cannot be profiled: ClickHouse neither orders nor groups values of this type, so they "
                          "have no smallest, largest or most frequent value.");
            continue;
        }
        const auto whole = fetch("SELECT * FROM " + table(*name)).rows;
        std::map<std::optional<std::string>, std::int64_t> counts;
        for (const auto& row : whole)
            ++counts[row.at(1)];
        const auto profile = call_as<ColumnProfile>("column_profile", profile_args(*name));
        EXPECT_EQ(profile.total, 7);
        EXPECT_EQ(profile.non_null, 7 - (counts.contains(std::nullopt) ? counts[std::nullopt] : 0));
        EXPECT_EQ(profile.nulls, profile.total - profile.non_null);
        EXPECT_EQ(profile.distinct, static_cast<std::int64_t>(counts.size() - counts.count(std::nullopt)));
        if (type.order == TypeCase::States) {
            // States have no smallest or largest.
            EXPECT_FALSE(profile.min);
            EXPECT_FALSE(profile.max);
        } else if (type.min) {
            EXPECT_EQ(profile.min, type.min);
            EXPECT_EQ(profile.max, type.max);
        } else {
            EXPECT_TRUE(profile.min && profile.max);
        }
        // Most frequent first, each value with the count of its cells.
        ASSERT_EQ(profile.top.size(), counts.size());
        std::int64_t most = 0;
        for (const auto& [value, count] : counts)
            most = std::max(most, count);
        EXPECT_EQ(profile.top.front().count, most);
        for (const auto& top : profile.top) {
            SCOPED_TRACE(top.value.value_or("NULL"));
            EXPECT_EQ(top.count, counts[top.value]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ClickHouseColumnTypes, ::testing::ValuesIn(CLICKHOUSE_SERVERS), engine_case_name);

} // namespace
} // namespace zeradeza_client::commands
