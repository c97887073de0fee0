// The keyset cursor written back as a bare number: exact digits for numeric
// keys, nothing (a string literal) for anything else.
#include "db/browse/cursor_literal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db::browse {
namespace {

struct CursorCase {
    const char* type;
    const char* cursor;
    std::optional<std::string> literal;
};

const std::vector<CursorCase> CASES = {
    {"varchar(20)", "abc", std::nullopt},
    {"varchar(20)", "42", std::nullopt},
    {"DECIMAL(10,2)", "4.50", "4.5"},
    {"int", " 42 ", "42"},
    // Unicode white space is trimmed too (an ideographic space here).
    {"int",
     "\u3000"
     "42",
     "42"},
    {"int", "x1", std::nullopt},
    {"int", "+007", "7"},
    {"int", "-0", "0"},
    {"int", "-12", "-12"},
    {"int", "1e3", "1000"},
    {"double", ".5", "0.5"},
    {"double", "1.5e-3", "0.0015"},
    {"double", "-2.50E+2", "-250"},
    {"float", "1.", "1"},
    {"real", "inf", std::nullopt},
    {"real", "NaN", std::nullopt},
    {"int", "", std::nullopt},
    {"int", ".", std::nullopt},
    {"int", "-", std::nullopt},
    {"int", "1e", std::nullopt},
    {"int", "1,000", std::nullopt},
    {"int", "0x10", std::nullopt},
    {"int", "1e999999", std::nullopt},
    // Beyond a double's precision the digits stay exact.
    {"bigint(20) unsigned", "18446744073709551615", "18446744073709551615"},
    {"bigint(20) unsigned", "18446744073709551614", "18446744073709551614"},
    {"decimal(40,10)", "123456789012345678901234567890.1234567890", "123456789012345678901234567890.123456789"},
    {"NUMERIC", "0.000000000000000000000000000001", "0.000000000000000000000000000001"},
};

TEST(CursorLiteral, Cases) {
    for (const auto& c : CASES) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.cursor);
        EXPECT_EQ(cursor_literal(c.type, c.cursor), c.literal);
    }
}

} // namespace
} // namespace zeradeza_client::db::browse
