// Filter and sort rows of the table tab as SQL: every usable row becomes one
// term, values travel as their column compares them, and the LIKE patterns
// escape the user's own wildcards.
#include "tools/browse/filter_terms.hpp"
#include "tools/browse/sort_terms.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::browse {
namespace {

using model::Engine;

// One filter row and the SQL it should turn into on a given engine.
struct FilterCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Engine engine;
    // Column, operator and value, in that order. The value may be missing, which is not the same
    // as empty: eq without one is written as a comparison with NULL.
    Filter filter;
    // Nothing here means that the filter yields no term, as with an empty column or an unknown
    // operator.
    std::optional<std::string> term;
    // How the session reads backslashes in literals (its sql_mode).
    db::Backslashes backslashes = db::Backslashes::Escape;
};

// A LIKE value is escaped twice. First the pattern: 50%_off becomes 50\%\_off, and a\b becomes
// a\\b. Then the literal: where the session reads backslashes as escapes each one is doubled
// again, giving 50\\%\\_off and a\\\\b; SQLite and Plain sessions stop after the first step. The
// ESCAPE clause follows the same rule, '\\' in the one and '\' in the other. An eq value goes
// through the second step only.
const std::vector<FilterCase> FILTER_CASES = {
    {"eq", Engine::MariaDb, {"status", "eq", "active"}, "`status` = 'active'"},
    // A column of unknown type compares with a quoted text, also for a number.
    {"ge_quotes_a_number", Engine::MariaDb, {"total", "ge", "10"}, "`total` >= '10'"},
    {"ne", Engine::Sqlite, {"a", "ne", "x"}, "`a` <> 'x'"},
    {"lt", Engine::ClickHouse, {"a", "lt", "x"}, "`a` < 'x'"},
    {"le", Engine::MySql, {"a", "le", "x"}, "`a` <= 'x'"},
    {"gt", Engine::ZeradEza, {"a", "gt", "x"}, "`a` > 'x'"},
    {"eq_without_value_compares_with_null", Engine::MariaDb, {"status", "eq", std::nullopt}, "`status` = NULL"},
    {"isnull_ignores_value", Engine::MariaDb, {"status", "isnull", "x"}, "`status` IS NULL"},
    {"notnull", Engine::Sqlite, {"status", "notnull", std::nullopt}, "`status` IS NOT NULL"},
    {"value_quote_and_backslash_mysql", Engine::MariaDb, {"a", "eq", R"(O'H\x)"}, R"(`a` = 'O''H\\x')"},
    {"value_backslash_kept_on_sqlite", Engine::Sqlite, {"a", "eq", R"(O'H\x)"}, R"(`a` = 'O''H\x')"},
    {"column_backtick_doubled", Engine::MariaDb, {"a`b", "eq", "x"}, "`a``b` = 'x'"},
    {"operator_is_case_sensitive", Engine::MariaDb, {"a", "EQ", "x"}, std::nullopt},
    {"like_is_no_operator", Engine::MariaDb, {"a", "like", "x"}, std::nullopt},
    {"in_is_no_operator", Engine::MariaDb, {"a", "in", "x"}, std::nullopt},
    {"empty_column_left_out", Engine::MariaDb, {"", "eq", "x"}, std::nullopt},
    {"starts_sqlite_quote", Engine::Sqlite, {"name", "starts", "O'Hara"}, R"(`name` LIKE 'O''Hara%' ESCAPE '\')"},
    {"contains_wildcards_sqlite", Engine::Sqlite, {"c", "contains", "50%_off"}, R"(`c` LIKE '%50\%\_off%' ESCAPE '\')"},
    {"contains_wildcards_mariadb",
     Engine::MariaDb,
     {"c", "contains", "50%_off"},
     R"(`c` LIKE '%50\\%\\_off%' ESCAPE '\\')"},
    // ClickHouse escapes with a backslash by itself and older servers refuse ESCAPE.
    {"contains_wildcards_clickhouse", Engine::ClickHouse, {"c", "contains", "50%_off"}, R"(`c` LIKE '%50\\%\\_off%')"},
    {"contains_backslash_sqlite", Engine::Sqlite, {"c", "contains", R"(a\b)"}, R"(`c` LIKE '%a\\b%' ESCAPE '\')"},
    {"contains_backslash_mysql", Engine::MySql, {"c", "contains", R"(a\b)"}, R"(`c` LIKE '%a\\\\b%' ESCAPE '\\')"},
    {"contains_without_value", Engine::MariaDb, {"c", "contains", std::nullopt}, R"(`c` LIKE '%%' ESCAPE '\\')"},
    {"starts_empty_value", Engine::Sqlite, {"c", "starts", ""}, R"(`c` LIKE '%' ESCAPE '\')"},
    // A MySQL-protocol session set to NO_BACKSLASH_ESCAPES reads literals as SQLite does.
    {"value_backslash_kept_without_escapes",
     Engine::MariaDb,
     {"a", "eq", R"(O'H\x)"},
     R"(`a` = 'O''H\x')",
     db::Backslashes::Plain},
    {"contains_backslash_without_escapes",
     Engine::MySql,
     {"c", "contains", R"(a\b)"},
     R"(`c` LIKE '%a\\b%' ESCAPE '\')",
     db::Backslashes::Plain},
    {"contains_wildcards_without_escapes",
     Engine::ZeradEza,
     {"c", "contains", "50%_off"},
     R"(`c` LIKE '%50\%\_off%' ESCAPE '\')",
     db::Backslashes::Plain},
};

// Empty on purpose: it only ties the parameter type to the TEST_P below.
class FilterTerm : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTerm, Condition) {
    const auto& c = GetParam();
    // Uses for_session and not default_mode, since some cases set the backslash reading
    // themselves. No columns are passed, so every column here is of unknown type and its value is
    // compared as quoted text.
    const auto terms = filter_terms(db::Quoting::for_session(c.engine, c.backslashes), {c.filter}).value();
    if (!c.term) {
        // front() is evaluated only when the check fails, that is when there is a term to show; on
        // an empty list it would be undefined.
        EXPECT_TRUE(terms.empty()) << terms.front();
        return;
    }
    // ASSERT, not EXPECT, because the next line reads front() and must not run on an empty list.
    ASSERT_EQ(terms.size(), 1u);
    EXPECT_EQ(terms.front(), *c.term);
}

// Without the name function the cases would be numbered, and inserting one would shift the names
// of all that follow.
INSTANTIATE_TEST_SUITE_P(Filters, FilterTerm, ::testing::ValuesIn(FILTER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Five filters go in and two terms come out: EQ and in are not operators, and the third filter has
// no column. Terms therefore cannot be matched to filters by position.
TEST(FilterTerms, UnusableFiltersAreLeftOutAndTheRestKeepTheirOrder) {
    const std::vector<Filter> filters = {
        {"a", "EQ", "1"}, {"b", "eq", "2"}, {"", "eq", "3"}, {"c", "isnull", std::nullopt}, {"d", "in", "4"}};
    EXPECT_EQ(filter_terms(db::Quoting::default_mode(Engine::MariaDb), filters).value(),
              (std::vector<std::string>{"`b` = '2'", "`c` IS NULL"}));
}

// Sets just the name and the type and leaves the other fields at their defaults.
db::catalog::ColumnInfo column(std::string name, std::string type) {
    db::catalog::ColumnInfo info;
    info.name = std::move(name);
    info.data_type = std::move(type);
    return info;
}

// The cast names the column's full type, Nullable and LowCardinality wrappers included. Whole
// numbers stand bare inside it, while decimals and floats go in as quoted text: a bare 2.5 would
// already be a Float64 before it became a Decimal. A missing value gets no cast, and a LIKE search
// goes through toString instead.
TEST(FilterTerms, OlderClickHouseCastsTextsComparedWithNumericColumns) {
    // The case on "other" relies on that name being absent here: a column that is not found is
    // compared as quoted text.
    const std::vector<db::catalog::ColumnInfo> columns = {
        column("id", "UInt64"),
        column("small", "Nullable(Int8)"),
        column("price", "Nullable(Decimal(10, 2))"),
        column("ratio", "LowCardinality(Nullable(Float32))"),
        column("name", "String"),
        column("day", "Date"),
    };
    struct Case {
        const char* name;
        Filter filter;
        // Either the SQL or, for a filter that is refused, the error text.
        std::string term;
    };
    const std::vector<Case> cases = {
        // An integer is compared as a number, which the cast keeps exactly.
        {"unsigned", {"id", "ge", "10"}, "`id` >= CAST(10, 'UInt64')"},
        {"nullable", {"small", "ne", "-3"}, "`small` <> CAST(-3, 'Nullable(Int8)')"},
        {"nested_wrappers", {"ratio", "lt", "0.5"}, "`ratio` < CAST('0.5', 'LowCardinality(Nullable(Float32))')"},
        {"decimal", {"price", "eq", "2.5"}, "`price` = CAST('2.5', 'Nullable(Decimal(10, 2))')"},
        // A text that is no number is no value of an integer column.
        {"not_a_number", {"id", "eq", "x'1"}, "`id` (UInt64) compares with numbers, and 'x'1' is not one."},
        {"without_value", {"id", "eq", std::nullopt}, "`id` = NULL"},
        {"text_column", {"name", "eq", "5"}, "`name` = '5'"},
        {"date_column", {"day", "gt", "2020-01-01"}, "`day` > '2020-01-01'"},
        {"unknown_column", {"other", "eq", "5"}, "`other` = '5'"},
        {"like_on_text_form", {"id", "starts", "1"}, R"(toString(`id`) LIKE '1%')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto terms =
            older_clickhouse_filter_terms(db::Quoting::default_mode(Engine::ClickHouse), {c.filter}, columns);
        // front() needs a term to be there: each filter above has a column and a known operator,
        // so success always brings one.
        EXPECT_EQ(terms ? terms->front() : terms.error(), c.term);
    }
}

// String columns are searched directly, also inside Nullable and LowCardinality, and so are
// columns missing from the list. The other types here, FixedString among them, are wrapped in
// toString first.
TEST(FilterTerms, ClickHouseSearchesColumnsThatAreNoStringInTheirTextForm) {
    const std::vector<db::catalog::ColumnInfo> columns = {
        column("id", "UInt64"),   column("day", "Nullable(Date)"),    column("code", "FixedString(3)"),
        column("name", "String"), column("note", "Nullable(String)"), column("tag", "LowCardinality(Nullable(String))"),
    };
    struct Case {
        Engine engine;
        Filter filter;
        std::string term;
    };
    const std::vector<Case> cases = {
        {Engine::ClickHouse, {"id", "starts", "1"}, R"(toString(`id`) LIKE '1%')"},
        {Engine::ClickHouse, {"day", "contains", "-0"}, R"(toString(`day`) LIKE '%-0%')"},
        // Older servers refuse LIKE on a FixedString too.
        {Engine::ClickHouse, {"code", "starts", "a"}, R"(toString(`code`) LIKE 'a%')"},
        {Engine::ClickHouse, {"name", "contains", "a"}, R"(`name` LIKE '%a%')"},
        {Engine::ClickHouse, {"note", "starts", "a"}, R"(`note` LIKE 'a%')"},
        {Engine::ClickHouse, {"tag", "starts", "a"}, R"(`tag` LIKE 'a%')"},
        {Engine::ClickHouse, {"other", "starts", "a"}, R"(`other` LIKE 'a%')"},
        // Comparisons are unchanged, and so are the engines that have LIKE on numbers.
        {Engine::ClickHouse, {"id", "eq", "1"}, "`id` = 1"},
        {Engine::MariaDb, {"id", "starts", "1"}, R"(`id` LIKE '1%' ESCAPE '\\')"},
        {Engine::Sqlite, {"id", "contains", "1"}, R"(`id` LIKE '%1%' ESCAPE '\')"},
    };
    for (const auto& c : cases) {
        // The cases have no names, so the expected term identifies the one that failed.
        SCOPED_TRACE(c.term);
        EXPECT_EQ(filter_terms(db::Quoting::default_mode(c.engine), {c.filter}, columns).value(),
                  std::vector<std::string>{c.term});
    }
}

// A comparison is written as the column compares (see db::ColumnWriter): a
// BIT or a FLOAT by its number, and a value the column cannot be compared
// with fails the page, naming the column and the value.
TEST(FilterTerms, ComparisonsTakeTheColumnsForm) {
    const std::vector<db::catalog::ColumnInfo> columns = {column("b", "bit(8)"), column("f", "float"),
                                                          column("e", "enum('a','b')")};
    const auto quoting = db::Quoting::default_mode(Engine::MariaDb);
    // A FLOAT cell filled with 0.1 holds 0.10000000149011612, so a condition of `f` <= 0.1 would
    // miss that very row; writing the widened value keeps it. The enum's '2' stays quoted because
    // a bare 2 would be compared with the member number instead of the member's text. The search
    // on the BIT column keeps its value as a pattern and needs no number.
    EXPECT_EQ(
        filter_terms(quoting, {{"b", "eq", "7"}, {"f", "le", "0.1"}, {"e", "ne", "2"}, {"b", "contains", "7"}}, columns)
            .value(),
        (std::vector<std::string>{"`b` = 7", "`f` <= 1.0000000149011612e-01", "`e` <> '2'",
                                  R"(`b` LIKE '%7%' ESCAPE '\\')"}));
    // One bad value fails the whole call, even after a usable filter: a page with the condition
    // silently dropped would show rows the user had excluded.
    EXPECT_EQ(filter_terms(quoting, {{"f", "gt", "0.1"}, {"b", "eq", "seven"}}, columns).error(),
              "`b` (bit(8)) takes a number, and 'seven' is not one.");
}

// ClickHouse reads a bare number beyond 64 bits as a Float64, which equals
// no Int128 or UInt256 value, so those compare with the whole number quoted;
// a Bool compares with true or false as the grid shows it; and a search on a
// composite column searches the JSON text its cell shows, or is refused
// where the server cannot write it.
TEST(FilterTerms, ClickHouseComparesAndSearchesAsItStoresAndShows) {
    // Tuple, Map and Array are searched through toJSONString. A Variant needs three branches: NULL
    // stays NULL, a JSON text that starts with a quote is a string and goes through toString to
    // lose its quotes and escapes, and anything else keeps its JSON text.
    const std::vector<db::catalog::ColumnInfo> columns = {
        column("i128", "Int128"),
        column("u256", "Nullable(UInt256)"),
        column("u128", "UInt128"),
        column("i256", "Int256"),
        column("b", "Bool"),
        column("nb", "Nullable(Bool)"),
        column("tu", "Tuple(UInt8, String)"),
        column("m", "Map(String, UInt64)"),
        column("a", "Array(String)"),
        column("v", "Variant(String, UInt64)"),
        column("id", "UInt64"),
    };
    struct Case {
        const char* name;
        Filter filter;
        // The SQL or the refusal. It holds for both forms unless the case gives an older one of
        // its own, and refusals read the same in both.
        std::string term;
        // Whether the server can write JSON text. Missing turns the search on the tuple into a
        // refusal, but the one on a plain number goes through toString and is unaffected.
        db::JsonText json = db::JsonText::Available;
        // The older form, where it differs: it casts what it compares with a
        // number column to that column's type.
        std::optional<std::string> older = std::nullopt;
    };
    // Wide integers are rewritten as plain digits before they are quoted: " +000340…455 " loses
    // its blanks, sign and leading zeros, and 1e40 becomes a 1 with forty zeros. The range is
    // checked on the exact number: 2^127 - 1 passes for Int128 and one more is refused, as is -1
    // for an unsigned column. A Bool takes true, false, 1 or 0 in place of a quoted text, ignoring
    // case and blanks around it.
    const std::vector<Case> cases = {
        {"int128_top",
         {"i128", "eq", "170141183460469231731687303715884105727"},
         "`i128` = '170141183460469231731687303715884105727'",
         db::JsonText::Available,
         "`i128` = CAST('170141183460469231731687303715884105727', 'Int128')"},
        {"int128_bottom",
         {"i128", "ge", "-170141183460469231731687303715884105728"},
         "`i128` >= '-170141183460469231731687303715884105728'",
         db::JsonText::Available,
         "`i128` >= CAST('-170141183460469231731687303715884105728', 'Int128')"},
        {"int128_past_top",
         {"i128", "lt", "170141183460469231731687303715884105728"},
         "`i128` (Int128) compares with whole numbers from -2^127 to 2^127 - 1, and "
         "'170141183460469231731687303715884105728' is beyond them."},
        {"uint256_top",
         {"u256", "ne", "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
         "`u256` <> '115792089237316195423570985008687907853269984665640564039457584007913129639935'",
         db::JsonText::Available,
         "`u256` <> CAST('115792089237316195423570985008687907853269984665640564039457584007913129639935', "
         "'Nullable(UInt256)')"},
        {"uint256_negative",
         {"u256", "gt", "-1"},
         "`u256` (Nullable(UInt256)) compares with whole numbers from 0 to 2^256 - 1, and '-1' is beyond them."},
        {"uint128_written_plainly",
         {"u128", "eq", " +000340282366920938463463374607431768211455 "},
         "`u128` = '340282366920938463463374607431768211455'",
         db::JsonText::Available,
         "`u128` = CAST('340282366920938463463374607431768211455', 'UInt128')"},
        {"int256_exponent",
         {"i256", "le", "1e40"},
         "`i256` <= '10000000000000000000000000000000000000000'",
         db::JsonText::Available,
         "`i256` <= CAST('10000000000000000000000000000000000000000', 'Int256')"},
        {"int256_fraction",
         {"i256", "le", "1.5"},
         "`i256` (Int256) compares with whole numbers from -2^255 to 2^255 - 1, and '1.5' is not one."},
        {"wide_without_value", {"i128", "eq", std::nullopt}, "`i128` = NULL"},
        // Ordinary integers stay bare, which every server reads exactly.
        {"uint64_bare",
         {"id", "eq", "18446744073709551615"},
         "`id` = 18446744073709551615",
         db::JsonText::Available,
         "`id` = CAST(18446744073709551615, 'UInt64')"},
        {"bool_true", {"b", "eq", "true"}, "`b` = true"},
        {"bool_any_case", {"nb", "ne", "FALSE"}, "`nb` <> false"},
        {"bool_one", {"b", "eq", "1"}, "`b` = true"},
        {"bool_zero", {"b", "eq", " 0"}, "`b` = false"},
        {"bool_other", {"b", "eq", "yes"}, "`b` (Bool) compares with true or false, and 'yes' is neither."},
        {"tuple_contains", {"tu", "contains", "q't"}, R"(toJSONString(`tu`) LIKE '%q''t%')"},
        {"map_starts", {"m", "starts", "{\"k"}, R"(toJSONString(`m`) LIKE '{"k%')"},
        {"array_contains", {"a", "contains", "\"x\""}, R"(toJSONString(`a`) LIKE '%"x"%')"},
        {"variant_contains",
         {"v", "contains", "1"},
         R"(multiIf(isNull(`v`), NULL, startsWith(toJSONString(`v`), '"'), toString(`v`), toJSONString(`v`)) LIKE '%1%')"},
        {"tuple_without_json",
         {"tu", "contains", "q"},
         "`tu` (Tuple(UInt8, String)) cannot be searched on this server: it cannot write the text that the column's "
         "cells show.",
         db::JsonText::Missing},
        // Scalars need no JSON text.
        {"number_without_json", {"id", "starts", "1"}, R"(toString(`id`) LIKE '1%')", db::JsonText::Missing},
    };
    const auto quoting = db::Quoting::default_mode(Engine::ClickHouse);
    // Each case runs through both writers, so a change to one that should have reached the other
    // shows up here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto terms = filter_terms(quoting, {c.filter}, columns, c.json);
        EXPECT_EQ(terms ? terms->front() : terms.error(), c.term);
        const auto older = older_clickhouse_filter_terms(quoting, {c.filter}, columns, c.json);
        // value_or falls back to the common term, so a case without an older text demands that the
        // two forms agree.
        EXPECT_EQ(older ? older->front() : older.error(), c.older.value_or(c.term)) << "older form";
    }
}

// Only the exact word desc, in whatever letter case, sorts downwards. "descending", " desc" with a
// blank and the empty text all fall back to ASC, with no error. The row without a column is
// dropped, so nine sorts give eight terms.
TEST(SortTerms, DirectionAndOrder) {
    const std::vector<Sort> sorts = {
        {"a", "DESC"}, {"b", "Desc"},  {"c", "desc"}, {"d", "descending"}, {"e", ""},
        {"f", "asc"},  {"g", " desc"}, {"", "desc"},  {"h`i", "desc"},
    };
    EXPECT_EQ(sort_terms(Engine::MariaDb, sorts),
              (std::vector<std::string>{"`a` DESC", "`b` DESC", "`c` DESC", "`d` ASC", "`e` ASC", "`f` ASC", "`g` ASC",
                                        "`h``i` DESC"}));
}

// ClickHouse orders no aggregation state, Variant or Dynamic: a sort by one
// is refused before anything is sent, naming the column and its type.
TEST(SortTerms, ClickHouseRefusesColumnsItDoesNotOrder) {
    // JSON and Map are here as the counterpart: they look as composite as a Variant but are
    // accepted in a sort.
    const std::vector<db::catalog::ColumnInfo> columns = {
        column("id", "UInt64"), column("agg", "AggregateFunction(uniq, UInt64)"),
        column("v", "Variant(String, UInt64)"), column("j", "JSON"), column("m", "Map(String, UInt64)")};
    struct Case {
        Engine engine;
        std::vector<Sort> sorts;
        // Nothing here means that the sorts may be sent.
        std::optional<std::string> refusal;
    };
    // The aggregate state stands second in its list, so the check has to look past a first sort
    // that is fine. "other" is not among the columns and passes, since nothing is known against
    // it.
    const std::vector<Case> cases = {
        {Engine::ClickHouse, {{"id", "asc"}, {"j", "desc"}, {"m", "asc"}, {"other", "asc"}}, std::nullopt},
        {Engine::ClickHouse,
         {{"id", "asc"}, {"agg", "desc"}},
         "`agg` (AggregateFunction(uniq, UInt64)) cannot be sorted by: ClickHouse does not order values of this type."},
        {Engine::ClickHouse,
         {{"v", "asc"}},
         "`v` (Variant(String, UInt64)) cannot be sorted by: ClickHouse does not order values of this type."},
        // An empty sort row is no sort.
        {Engine::ClickHouse, {{"", "asc"}}, std::nullopt},
        // Only ClickHouse knows these types.
        {Engine::MariaDb, {{"agg", "asc"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.value_or("sorts"));
        // The same columns are passed for MariaDB, so there it is the engine alone that lets the
        // sort through.
        EXPECT_EQ(unsortable(c.engine, c.sorts, columns), c.refusal);
    }
}

} // namespace
} // namespace zeradeza_client::tools::browse
