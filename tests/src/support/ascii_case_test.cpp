/*
 * Checks case folding, comparison and search that treat only A-Z and a-z as letters. Tables of
 * inputs and expected results drive the text functions, and a loop over all 256 byte values ties
 * the single-character overloads to the text ones. Bytes outside ASCII must come through unchanged
 * whatever encoding they belong to.
 */
#include "support/ascii_case.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zeradeza_client::support {
namespace {

// Views carry their own length, so a case can hold a NUL byte when its size is given.
struct FoldCase {
    std::string_view text;
    std::string_view lower;
    std::string_view upper;
};

// The letters' neighbours (@ [ ` {) and every byte outside ASCII stay put:
// UTF-8 sequences, and the Latin-1 capitals a byte-wise locale would fold.
constexpr FoldCase FOLD_CASES[] = {
    {"", "", ""},
    {"Select * FROM t", "select * from t", "SELECT * FROM T"},
    {"AZaz09", "azaz09", "AZAZ09"},
    {"@[`{", "@[`{", "@[`{"},
    {"dIvIsIon", "division", "DIVISION"},
    {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9"},
    {"\xC4\xB0nt \xC3\x9F", "\xC4\xB0nt \xC3\x9F", "\xC4\xB0NT \xC3\x9F"},
    {"\xC0\xDE\xE0\xFE", "\xC0\xDE\xE0\xFE", "\xC0\xDE\xE0\xFE"},
    {std::string_view("A\0b", 3), std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
};

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    for (const auto& c : FOLD_CASES) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ascii_lower(c.text), c.lower);
        EXPECT_EQ(ascii_upper(c.text), c.upper);
    }
}

TEST(AsciiCase, FoldsEveryByteLikeItsText) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        SCOPED_TRACE(byte);
        EXPECT_EQ(std::string(1, ascii_lower(c)), ascii_lower(std::string_view(&c, 1)));
        EXPECT_EQ(std::string(1, ascii_upper(c)), ascii_upper(std::string_view(&c, 1)));
        // The range checks use the int, because a plain char may be signed and turn bytes from 128
        // up negative.
        const bool upper = byte >= 'A' && byte <= 'Z';
        const bool lower = byte >= 'a' && byte <= 'z';
        // The two cases of a letter lie 32 apart: 'A' is 65 and 'a' is 97.
        EXPECT_EQ(ascii_lower(c), upper ? static_cast<char>(byte + 32) : c);
        EXPECT_EQ(ascii_upper(c), lower ? static_cast<char>(byte - 32) : c);
    }
}

struct EqualsCase {
    std::string_view a;
    std::string_view b;
    bool equal;
};

// "@" (0x40) and "`" (0x60) differ only in bit 0x20, just as "A" and "a" do, so a comparison that
// merely ignores that bit would wrongly match them. The same goes for "[" and "{".
constexpr EqualsCase EQUALS_CASES[] = {
    {"", "", true},
    {"PRI", "pri", true},
    {"View", "VIEW", true},
    {"pri", "pri ", false},
    {"pri", "prj", false},
    {"@", "`", false},
    {"[", "{", false},
    {"\xC3\x89", "\xC3\xA9", false},
    {"\xC3\xA9", "\xC3\xA9", true},
};

TEST(AsciiCase, EqualsIgnoringOnlyAsciiCase) {
    for (const auto& c : EQUALS_CASES) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal);
    }
}

struct ContainsCase {
    std::string_view text;
    std::string_view part;
    bool contains;
};

// An empty part is found in every text, even an empty one; a part longer than the text is not.
constexpr ContainsCase CONTAINS_CASES[] = {
    {"SET SESSION SQL_MODE = ''", "sql_mode", true},
    {"set @@Sql_Mode := 'ANSI'", "SQL_MODE", true},
    {"select 1", "", true},
    {"", "", true},
    {"", "x", false},
    {"sql_mod", "sql_mode", false},
    {"SQL@MODE", "sql`mode", false},
    {"caf\xC3\x89", "\xC3\xA9", false},
};

TEST(AsciiCase, ContainsIgnoringOnlyAsciiCase) {
    for (const auto& c : CONTAINS_CASES) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.part));
        EXPECT_EQ(ascii_icontains(c.text, c.part), c.contains);
    }
}

} // namespace
} // namespace zeradeza_client::support
