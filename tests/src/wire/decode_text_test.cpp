// The wording pieces of decoding failures: format names, UTF-8 fault
// positions, float and string renderings, variant name lists.
#include "wire/decode_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace zeradeza_client::wire {
namespace {

// Rows sit mostly at the edges of the MessagePack marker ranges. Where a marker packs a value into
// its own bits, the name shows it in brackets: 0x92 is 0x90 plus 2, so FixArray(2), and 0xe0 read
// as a signed byte is -32.
TEST(MarkerName, NamesEveryFormatFamily) {
    const std::vector<std::pair<std::uint8_t, std::string>> cases = {
        {0x00, "FixPos(0)"},  {0x7f, "FixPos(127)"}, {0x80, "FixMap(0)"}, {0x8f, "FixMap(15)"}, {0x92, "FixArray(2)"},
        {0xa2, "FixStr(2)"},  {0xbf, "FixStr(31)"},  {0xc0, "Null"},      {0xc1, "Reserved"},   {0xc2, "False"},
        {0xc3, "True"},       {0xc4, "Bin8"},        {0xc6, "Bin32"},     {0xc7, "Ext8"},       {0xc9, "Ext32"},
        {0xca, "F32"},        {0xcb, "F64"},         {0xcc, "U8"},        {0xcf, "U64"},        {0xd0, "I8"},
        {0xd3, "I64"},        {0xd4, "FixExt1"},     {0xd8, "FixExt16"},  {0xd9, "Str8"},       {0xdb, "Str32"},
        {0xdc, "Array16"},    {0xdd, "Array32"},     {0xde, "Map16"},     {0xdf, "Map32"},      {0xe0, "FixNeg(-32)"},
        {0xff, "FixNeg(-1)"},
    };
    for (const auto& [byte, name] : cases) {
        // The cast makes the trace print a number; a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(static_cast<int>(byte));
        EXPECT_EQ(marker_name(byte), name);
    }
}

// Folds the optional fault into one string, so that a single table can hold sound and broken input
// alike; "valid" means that no fault was found.
std::string fault_text(std::vector<std::uint8_t> bytes) {
    auto fault = find_utf8_fault(bytes);
    return fault ? utf8_fault_detail(*fault) : "valid";
}

// The length counts the bytes that could still have begun a character. In e2 82 'x' the first two
// could, so it is 2; in e0 80 80 the second byte is already out of range after e0, so it is 1.
// Input that merely ends too early is called incomplete and gets no length.
TEST(Utf8Fault, ReportsLengthAndStartOfTheBadSequence) {
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
        {{'a', 'b'}, "valid"},
        {{0xc3, 0xa9}, "valid"},
        {{0xf0, 0x9f, 0x98, 0x80}, "valid"},
        {{0xff}, "invalid utf-8 sequence of 1 bytes from index 0"},
        {{'a', 'b', 0x80}, "invalid utf-8 sequence of 1 bytes from index 2"},
        {{0xc0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"}, // overlong lead byte
        {{0xe0, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"},
        {{0xed, 0xa0, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"}, // surrogate
        {{0xe2, 0x82, 'x'}, "invalid utf-8 sequence of 2 bytes from index 0"},
        {{0xf0, 0x9f, 0x98, 'x'}, "invalid utf-8 sequence of 3 bytes from index 0"},
        {{0xf4, 0x90, 0x80, 0x80}, "invalid utf-8 sequence of 1 bytes from index 0"}, // above U+10FFFF
        {{'x', 0xe2, 0x82}, "incomplete utf-8 byte sequence from index 1"},
        {{0xf0}, "incomplete utf-8 byte sequence from index 0"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(fault_text(bytes), expected);
    }
}

// Three faults: 0xff alone, e2 82 cut off by 'c', and e2 at the end. Each becomes one U+FFFD (ef
// bf bd), so the two bytes e2 82 give one replacement, not two, and 'c' survives.
TEST(Utf8Lossy, ReplacesEachBadSequenceOnce) {
    const std::vector<std::uint8_t> bytes = {'a', 0xff, 'b', 0xe2, 0x82, 'c', 0xe2};
    // The literal is split because a hex escape swallows all hex digits after it, and 'b' and 'c'
    // are hex digits.
    EXPECT_EQ(utf8_lossy(bytes), "a\xef\xbf\xbd"
                                 "b\xef\xbf\xbd"
                                 "c\xef\xbf\xbd");
}

// No exponent appears even at 1e21, and whole numbers keep ".0". 0.1f widened to double is a
// different number from 0.1, hence its longer digits.
TEST(FloatText, PlainDecimalShortestDigits) {
    const std::vector<std::pair<double, std::string>> cases = {
        {10.0, "10.0"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {1e21, "1000000000000000000000.0"},
        {1.5e-7, "0.00000015"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {0.0, "0.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(float_text(value), expected);
    }
}

// The count picks the wording: one name stands alone, two are joined by "or", three get "one of"
// and commas.
TEST(NamesList, OneTwoOrMany) {
    const std::array<std::string_view, 3> names = {"Read", "Write", "Admin"};
    EXPECT_EQ(names_list(std::span(names).first(1)), "`Read`");
    EXPECT_EQ(names_list(std::span(names).first(2)), "`Read` or `Write`");
    EXPECT_EQ(names_list(names), "one of `Read`, `Write`, `Admin`");
}

} // namespace
} // namespace zeradeza_client::wire
