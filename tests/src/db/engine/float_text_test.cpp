#include "db/engine/float_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace zeradeza_client::db {
namespace {

TEST(FloatText, Table) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {3.0, "3"},
        {-42.0, "-42"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {1e15, "1000000000000000"},
        {1e20, "100000000000000000000"},
        {123456.789, "123456.789"},
        {-0.000001, "-0.000001"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(float_text(c.value), c.text);
    }
}

TEST(FloatText, ReadsBackExactly) {
    for (double value : {0.1 + 0.2, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, 9007199254740993.0}) {
        auto text = float_text(value);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, value) << text;
    }
}

TEST(Float32Text, ShortestSinglePrecisionText) {
    EXPECT_EQ(float32_text(0.1f), "0.1");
    EXPECT_EQ(float32_text(3.0f), "3");
    EXPECT_EQ(float32_text(1.5e-7f), "0.00000015");
    EXPECT_EQ(float32_text(std::nanf("")), "NaN");
}

} // namespace
} // namespace zeradeza_client::db
