/*
 * Moves texts between UTF-16 bytes in either byte order and generalized UTF-8, which is UTF-8 that
 * also lets a lone surrogate stand as three bytes. One table of UTF-16le texts drives the round
 * trip: each text is converted, compared with its lossy form and converted back, and the
 * big-endian side comes from the same table with its bytes swapped. The other tests cover the byte
 * strings that are refused, which target encoding takes which kind of text, and the lookup of an
 * encoding by name.
 */
#include "support/unicode_encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::support {
namespace {

using namespace std::string_literals;

// Texts as UTF-16le code units beside their generalized UTF-8 and what a
// reader is shown: valid ones, a pair, and lone surrogates at the end,
// before a character they must not swallow, and as the wrong half first.
struct Utf16Case {
    std::string name;
    std::string utf16le;
    std::string generalized;
    std::string shown;
};

const std::vector<Utf16Case> UTF16_CASES = {
    {"empty", "", "", ""},
    {"ascii", "a\0b\0"s, "ab", "ab"},
    {"nul", "a\0\0\0b\0"s, "a\0b"s, "a\0b"s},
    {"latin", "M\0\xFC\0"s, "M\xC3\xBC", "M\xC3\xBC"},
    {"cjk", "\x2D\x4E"s, "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
    {"pair", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"low alone at the end", "x\0\x00\xDC"s, "x\xED\xB0\x80", "x\xEF\xBF\xBD"},
    {"low alone before a letter", "\x41\xDC\x80\x41"s, "\xED\xB1\x81\xE4\x86\x80", "\xEF\xBF\xBD\xE4\x86\x80"},
    {"high alone before a letter",
     "\x00\xD8"
     "a\0"s,
     "\xED\xA0\x80"
     "a",
     "\xEF\xBF\xBD"
     "a"},
    {"low then high", "\x00\xDC\x00\xD8"s, "\xED\xB0\x80\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"an odd last byte", "a\0b"s, "a", "a"},
};

// Big-endian bytes of the same code units.
std::string swapped(const std::string& utf16) {
    // Works on a copy, two bytes at a time; an odd last byte has no partner and stays where it is.
    std::string out = utf16;
    // Written as at + 1 < size() because size() - 1 would wrap around on the empty text.
    for (std::size_t at = 0; at + 1 < out.size(); at += 2)
        std::swap(out[at], out[at + 1]);
    return out;
}

TEST(UnicodeEncoding, Utf16TextsTravelAsGeneralizedUtf8AndComeBackWhole) {
    for (const auto& c : UTF16_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generalized_utf8(c.utf16le, UnicodeEncoding::Utf16le), c.generalized);
        EXPECT_EQ(generalized_utf8(swapped(c.utf16le), UnicodeEncoding::Utf16be), c.generalized);
        // Each lone surrogate becomes one U+FFFD of its own, so "low then high" shows two of them.
        EXPECT_EQ(utf8_lossy_from_utf16(c.utf16le, UnicodeEncoding::Utf16le), c.shown);
        EXPECT_TRUE(is_generalized_utf8(c.generalized));
        // Clearing the lowest bit rounds the length down to whole code units: the 3 bytes of "an
        // odd last byte" become 2. The spare byte never reached the generalized text, so it cannot
        // come back.
        const auto whole = c.utf16le.substr(0, c.utf16le.size() & ~std::size_t{1});
        EXPECT_EQ(utf16_bytes(c.generalized, UnicodeEncoding::Utf16le), whole);
        EXPECT_EQ(utf16_bytes(c.generalized, UnicodeEncoding::Utf16be), swapped(whole));
    }
}

// A high surrogate followed by a low one, three bytes each, is refused although either alone is
// accepted: a pair has to be one four-byte sequence, or the same UTF-16 would have two spellings.
TEST(UnicodeEncoding, BytesThatAreNoCodePointAreNotGeneralizedUtf8) {
    for (const std::string& text :
         {"caf\xE9"s, "\x80"s, "\xC0\xAF"s, "\xED\xA0\x80\xED\xB0\x80"s, "\xF4\x90\x80\x80"s, "\xE4\xB8"s, "\xFF"s}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(is_generalized_utf8(text));
        EXPECT_EQ(utf16_bytes(text, UnicodeEncoding::Utf16le), std::nullopt);
    }
}

// Each kind of text into each encoding: UTF-8 anywhere, bytes that are not
// UTF-8 only into UTF-8, code units that are not UTF-16 into either order
// of UTF-16 and never into UTF-8.
TEST(UnicodeEncoding, ATextGoesOnlyWhereItsKindOfTextIsHeld) {
    constexpr auto U8 = UnicodeEncoding::Utf8;
    constexpr auto LE = UnicodeEncoding::Utf16le;
    constexpr auto BE = UnicodeEncoding::Utf16be;
    struct Case {
        std::string text;
        UnicodeEncoding from;
        UnicodeEncoding to;
        // Holds nothing where the text cannot be written in the target encoding.
        std::optional<std::string> bytes;
    };
    const std::string latin1 = "M\xFCller";
    const std::string lone = "x\xED\xB0\x80";
    // The source encoding decides as well as the bytes: lone is a code unit when it comes from
    // UTF-16, but plain broken bytes when it comes from UTF-8, which only UTF-8 takes back
    // unchanged.
    const std::vector<Case> cases = {
        {"M\xC3\xBC", U8, U8, "M\xC3\xBC"},  {"M\xC3\xBC", U8, LE, "M\0\xFC\0"s},
        {"M\xC3\xBC", LE, BE, "\0M\0\xFC"s}, {latin1, U8, U8, latin1},
        {latin1, U8, LE, std::nullopt},      {latin1, U8, BE, std::nullopt},
        {lone, LE, LE, "x\0\x00\xDC"s},      {lone, LE, BE, "\0x\xDC\x00"s},
        {lone, BE, U8, std::nullopt},        {lone, U8, U8, lone},
        {lone, U8, LE, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " " + std::string(encoding_name(c.from)) + " to " +
                     std::string(encoding_name(c.to)));
        EXPECT_EQ(text_bytes_in(c.text, c.from, c.to), c.bytes);
    }
}

// Letter case is ignored, but "UTF-16" without a byte order names no encoding here.
TEST(UnicodeEncoding, NamesAreThoseOfThePragma) {
    for (const auto encoding : {UnicodeEncoding::Utf8, UnicodeEncoding::Utf16le, UnicodeEncoding::Utf16be})
        EXPECT_EQ(encoding_named(encoding_name(encoding)), encoding);
    EXPECT_EQ(encoding_named("utf-16LE"), UnicodeEncoding::Utf16le);
    EXPECT_EQ(encoding_named("UTF-16"), std::nullopt);
    EXPECT_EQ(encoding_named(""), std::nullopt);
}

} // namespace
} // namespace zeradeza_client::support
