// The text of a keyset page per engine: the condition each optimizer turns
// into a seek (the expanded form on the MySQL protocol, a row value on
// SQLite), parts going down compared the other way, and which keys an
// engine cannot seek at all. Whether the servers really seek, and that every
// row comes once, is measured on the real servers in
// tests/src/commands/transfer_whole_rows_test.cpp.
#include "db/sqltext/keyset_sql.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::db {
namespace {

using model::Engine;

struct KeysetCase {
    const char* name;
    Engine engine;
    std::vector<KeysetPart> parts;
    // Empty when the engine cannot seek the key.
    std::string after;
    std::string order;
};

const std::vector<std::string> LITERALS = {"1", "'x'", "'2024-01-01'"};

class Keyset : public ::testing::TestWithParam<KeysetCase> {};

TEST_P(Keyset, SeeksPastTheCursorInTheIndexOrder) {
    const auto& c = GetParam();
    const auto quoting = Quoting::default_mode(c.engine);
    const std::vector<std::string> literals(LITERALS.begin(),
                                            LITERALS.begin() + static_cast<std::ptrdiff_t>(c.parts.size()));
    EXPECT_EQ(seeks_keyset(quoting, c.parts), !c.after.empty());
    if (c.after.empty()) return;
    EXPECT_EQ(keyset_after(quoting, c.parts, literals), c.after);
    EXPECT_EQ(keyset_order(quoting, c.parts), c.order);
}

const KeysetCase KEYSET_CASES[] = {
    {"OnePartMariaDb", Engine::MariaDb, {{"id", false}}, "`id` > 1", " ORDER BY `id`"},
    {"OnePartDownSqlite", Engine::Sqlite, {{"id", true}}, "`id` < 1", " ORDER BY `id` DESC"},
    {"TwoPartsMariaDb",
     Engine::MariaDb,
     {{"a", false}, {"b", false}},
     "`a` > 1 OR (`a` = 1 AND `b` > 'x')",
     " ORDER BY `a`, `b`"},
    {"ThreePartsOneDownZeradEza",
     Engine::ZeradEza,
     {{"a", false}, {"b", true}, {"c", false}},
     "`a` > 1 OR (`a` = 1 AND `b` < 'x') OR (`a` = 1 AND `b` = 'x' AND `c` > '2024-01-01')",
     " ORDER BY `a`, `b` DESC, `c`"},
    {"TwoPartsSqlite", Engine::Sqlite, {{"a", false}, {"b", false}}, "(`a`, `b`) > (1, 'x')", " ORDER BY `a`, `b`"},
    {"AllDownSqlite",
     Engine::Sqlite,
     {{"a", true}, {"b", true}},
     "(`a`, `b`) < (1, 'x')",
     " ORDER BY `a` DESC, `b` DESC"},
    // A row value compares every part one way: SQLite reads such a key in
    // one streaming read instead.
    {"MixedSqlite", Engine::Sqlite, {{"a", false}, {"b", true}}, "", ""},
    // Its primary key orders the data and may repeat.
    {"ClickHouse", Engine::ClickHouse, {{"a", false}}, "", ""},
    {"NoParts", Engine::MariaDb, {}, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Engines, Keyset, ::testing::ValuesIn(KEYSET_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Keyset, IndexHintOnlyWhereTheServerTakesOne) {
    EXPECT_EQ(keyset_index_hint(Quoting::default_mode(Engine::MariaDb), "PRIMARY"), " FORCE INDEX (`PRIMARY`)");
    EXPECT_EQ(keyset_index_hint(Quoting::default_mode(Engine::MySql), "u`k"), " FORCE INDEX (`u``k`)");
    EXPECT_EQ(keyset_index_hint(Quoting::default_mode(Engine::Sqlite), "sqlite_autoindex_t_1"), "");
    EXPECT_EQ(keyset_index_hint(Quoting::default_mode(Engine::MariaDb), ""), "");
}

} // namespace
} // namespace zeradeza_client::db
