// The numbers generated rows take after a table's largest key, at the edges
// of each kind of integer type: where they start, how many still fit, and
// the last one that does.
#include "tools/generate/row_numbers.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>

namespace zeradeza_client::tools::generate {
namespace {

struct NumbersCase {
    model::Engine engine;
    const char* type;
    // The key's largest value as the engine writes it; none for no answer.
    std::optional<const char*> largest;
    // The first row's number, when one fits.
    const char* first;
    std::uint64_t room;
    // The number of the last row that fits; none when none does.
    std::optional<const char*> last;
};

constexpr std::uint64_t ALL_OF_64_BITS = ~std::uint64_t{0};

const NumbersCase NUMBERS_CASES[] = {
    // An empty table starts at 1.
    {model::Engine::MySql, "int(11)", std::nullopt, "1", 2147483647, "2147483647"},
    {model::Engine::MySql, "bigint(20) unsigned", "0", "1", ALL_OF_64_BITS, "18446744073709551615"},
    // Keys below 0 count up through it.
    {model::Engine::MySql, "smallint(6)", "-3", "-2", 32770, "32767"},
    {model::Engine::MySql, "bigint(20)", "-9223372036854775808", "-9223372036854775807", ALL_OF_64_BITS,
     "9223372036854775807"},
    // At and near each top.
    {model::Engine::MySql, "bigint(20)", "9223372036854775806", "9223372036854775807", 1, "9223372036854775807"},
    {model::Engine::MySql, "bigint(20)", "9223372036854775807", "", 0, std::nullopt},
    {model::Engine::MySql, "bigint(20) unsigned", "9223372036854775807", "9223372036854775808", 9223372036854775808ULL,
     "18446744073709551615"},
    {model::Engine::MySql, "bigint(20) unsigned", "18446744073709551615", "", 0, std::nullopt},
    {model::Engine::MySql, "tinyint(3) unsigned", "250", "251", 5, "255"},
    {model::Engine::MySql, "mediumint(9)", "8388600", "8388601", 7, "8388607"},
    {model::Engine::MySql, "int(10) unsigned zerofill", "4294967290", "4294967291", 5, "4294967295"},
    // A value past what the type holds (never read from a real column)
    // leaves no room.
    {model::Engine::MySql, "tinyint(4)", "300", "", 0, std::nullopt},
    {model::Engine::MySql, "bigint(20)", "18446744073709551615", "", 0, std::nullopt},
    // A text that is no whole number counts as 0; an unsigned type holds
    // nothing below it.
    {model::Engine::MySql, "int(11)", "12.5", "1", 2147483647, "2147483647"},
    {model::Engine::MySql, "int(10) unsigned", "-4", "1", 4294967295, "4294967295"},
    // SQLite keeps 64 signed bits whatever the declared name.
    {model::Engine::Sqlite, "INTEGER", "9223372036854775800", "9223372036854775801", 7, "9223372036854775807"},
    {model::Engine::Sqlite, "TINYINT UNSIGNED", "300", "301", 9223372036854775507ULL, "9223372036854775807"},
};

TEST(RowNumbers, StartAfterTheLargestKeyAndStopAtTheTypesTop) {
    for (const auto& c : NUMBERS_CASES) {
        SCOPED_TRACE(fmt::format("{} after {}", c.type, c.largest.value_or("none")));
        const auto type = db::read_column_type(c.engine, c.type);
        const auto numbers =
            RowNumbers::after(c.largest ? std::optional<std::string_view>(*c.largest) : std::nullopt, type);
        EXPECT_EQ(numbers.room(), c.room);
        if (c.room > 0) {
            EXPECT_EQ(numbers.text(0), c.first);
        }
        if (c.last) {
            EXPECT_EQ(numbers.text(c.room - 1), *c.last);
        }
    }
}

TEST(RowNumbers, WithoutAKeyRowsCountFromOne) {
    const RowNumbers numbers;
    EXPECT_EQ(numbers.text(0), "1");
    EXPECT_EQ(numbers.text(999999), "1000000");
    EXPECT_EQ(numbers.room(), 9223372036854775807ULL);
}

TEST(RowNumbers, RefusalNamesTheKeyAndTheRowsThatFit) {
    db::catalog::ColumnInfo key;
    key.name = "id";
    key.data_type = "smallint(5) unsigned";
    const auto numbers = RowNumbers::after("65530", db::read_column_type(model::Engine::MySql, key.data_type));
    EXPECT_TRUE(numbers.check_room(5, "t", key));
    EXPECT_EQ(numbers.check_room(6, "t", key).error(),
              "The primary key of `t` can take at most 5 new rows here: `id` (smallint(5) unsigned) goes no higher "
              "than 65535, and `t` already holds 65530, so no rows were generated. Ask for 5 rows or fewer.");
    const auto full = RowNumbers::after("65535", db::read_column_type(model::Engine::MySql, key.data_type));
    EXPECT_EQ(full.check_room(1, "t", key).error(),
              "The primary key of `t` can take no new rows here: `id` (smallint(5) unsigned) goes no higher than "
              "65535, and `t` already holds 65535, so no rows were generated.");
}

} // namespace
} // namespace zeradeza_client::tools::generate
