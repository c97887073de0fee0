#include "db/sqltext/insert_sql.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::db {
namespace {

using model::Engine;

struct Column {
    std::string name;
    std::string data_type;
};

// Only a MySQL-protocol BIT column takes numbers bare, however its type is
// spelled; and only a plain unsigned integer goes in bare, so a value can
// never change the statement it is written into.
TEST(CellLiteral, BitNumbersBareOnlyWhereTheColumnReadsQuotesAsBytes) {
    struct Case {
        Engine engine;
        std::string_view type;
        model::Cell cell;
        std::string_view literal;
    };
    const Case cases[] = {
        {Engine::MariaDb, "bit(8)", "5", "5"},
        {Engine::MySql, "BIT", "18446744073709551615", "18446744073709551615"},
        {Engine::ZeradEza, " Bit(64) ", "0", "0"},
        {Engine::MariaDb, "bit(8)", std::nullopt, "NULL"},
        {Engine::MariaDb, "bit(8)", "", "''"},
        {Engine::MariaDb, "bit(8)", "-1", "'-1'"},
        {Engine::MariaDb, "bit(8)", "5 OR 1", "'5 OR 1'"},
        {Engine::MariaDb, "bit(8)", "0x05", "'0x05'"},
        {Engine::MariaDb, "bigint", "5", "'5'"},
        {Engine::MariaDb, "bitmap", "5", "'5'"},
        {Engine::Sqlite, "bit(8)", "5", "'5'"},
        {Engine::ClickHouse, "UInt64", "5", "'5'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.cell.value_or("NULL"));
        EXPECT_EQ(cell_literal(Quoting::default_mode(c.engine), c.cell, is_bit_column(c.engine, c.type)), c.literal);
    }
    const std::vector<Column> columns = {{"a", "int"}, {"b", "bit(3)"}, {"b", "int"}};
    EXPECT_EQ(bit_columns(Engine::MariaDb, std::vector<std::string>{"b", "a", "missing"}, columns),
              (std::vector<bool>{true, false, false}));
}

} // namespace
} // namespace zeradeza_client::db
