/*
 * Checks that floating-point values are written in plain decimal notation, never with an exponent,
 * using the shortest digits that read back as the same value. A table fixes the exact text of edge
 * cases, and a random run tests the round trip for doubles.
 */
#include "db/engine/float_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace zeradeza_client::db {
namespace {

std::string zeros(std::size_t count) {
    return std::string(count, '0');
}

TEST(FloatText, Table) {
    struct Case {
        double value;
        std::string text;
    };
    // The sign of negative zero is kept. The literal 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so it is already 9007199254740992 before float_text sees it.
    const Case cases[] = {
        {3.0, "3"},
        {-42.0, "-42"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456.789, "123456.789"},
        {-0.000001, "-0.000001"},
        {1e-7, "0.0000001"},
        {-2.5e-5, "-0.000025"},
        // Whole numbers from 1e15 up take the shortest digits, then zeros.
        {1e15, "1000000000000000"},
        {-1e16, "-10000000000000000"},
        {9007199254740993.0, "9007199254740992"},
        {1e20, "1" + zeros(20)},
        {1e21, "1" + zeros(21)},
        {123456789012345680000.0, "123456789012345680000"},
        {1e300, "1" + zeros(300)},
        {-1.5e300, "-15" + zeros(299)},
        {std::numeric_limits<double>::max(), "17976931348623157" + zeros(292)},
        {5e-324, "0." + zeros(323) + "5"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(float_text(c.value), c.text);
    }
}

// Every finite double, whatever its exponent, reads back as exactly itself
// from a text with no exponent and no more than the 17 significant digits a
// double ever needs.
TEST(FloatText, ReadsBackExactlyFromFewDigits) {
    // The fixed seed makes each run test the same values.
    std::mt19937_64 bits(20240611);
    int checked = 0;
    while (checked < 20000) {
        // Random bit patterns spread over all exponents, which a uniform range would not do.
        // Infinities and NaN are skipped without being counted.
        const double value = std::bit_cast<double>(bits());
        if (!std::isfinite(value)) continue;
        ++checked;
        const auto text = float_text(value);
        SCOPED_TRACE(text);
        ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos);
        double back = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(error, std::errc());
        ASSERT_EQ(end, text.data() + text.size());
        // Comparing bits also tells -0 from 0, which == would not.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value));
        // Counts digits from the first nonzero to the last, leaving out the point: "0.025" and
        // "1200" both have two. For zero, first is npos and the count stays 0.
        const auto first = text.find_first_not_of("-0.");
        const auto last = text.find_last_not_of(text.find('.') == std::string::npos ? "0" : "0.");
        std::size_t significant = 0;
        for (auto i = first; first != std::string::npos && i <= last; ++i)
            significant += text[i] != '.';
        EXPECT_LE(significant, 17u);
    }
}

TEST(Float32Text, ShortestSinglePrecisionText) {
    // Widened to double, 0.1f would print as 0.10000000149011612, so the shortest digits must be
    // sought in single precision.
    EXPECT_EQ(float32_text(0.1f), "0.1");
    EXPECT_EQ(float32_text(3.0f), "3");
    EXPECT_EQ(float32_text(1.5e-7f), "0.00000015");
    EXPECT_EQ(float32_text(1e20f), "1" + zeros(20));
    EXPECT_EQ(float32_text(std::numeric_limits<float>::max()), "34028235" + zeros(31));
    EXPECT_EQ(float32_text(std::nanf("")), "NaN");
}

} // namespace
} // namespace zeradeza_client::db
