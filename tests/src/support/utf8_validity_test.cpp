/*
 * Runs is_valid_utf8 over a table of byte strings, each with the verdict expected for it, to show
 * that one broken sequence condemns the whole text wherever it stands.
 */
#include "support/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace zeradeza_client::support {
namespace {

struct Utf8Case {
    // A view made from a bare literal ends at the first NUL, so the case that contains one gives
    // its length, 3, itself.
    std::string_view bytes;
    bool valid;
};

// Ill-formed sequences before, after and between runs of ASCII, so that no
// run of plain bytes hides one.
constexpr Utf8Case UTF8_CASES[] = {
    {"", true},
    {"c10-20000", true},
    {std::string_view("a\0b", 3), true},
    {"\x7F", true},
    {"caf\xC3\xA9 cr\xC3\xA8me", true},
    {"\xE2\x82\xAC and \xF0\x9F\x95\x92", true},
    {"\x80", false},
    {"abc\x80", false},
    {"\xC3", false},
    {"abcdefgh\xC3", false},
    {"abcdefg\xC3\xA9 straddles eight bytes", true},
    {"abcdefghijklmnopqrstuvwxyz0123456789", true},
    {"abcdefghijklmno\x80", false},
    {"abcdefghijklmnop\xE2\x82", false},
    {"\xC3\xA9"
     "abcdefghijklmnop\xFF",
     false},
    {"\xC3\x28 tail", false},
    {"ascii \xC0\xAF overlong", false},
    {"\xED\xA0\x80 surrogate", false},
    {"\xF4\x90\x80\x80 beyond U+10FFFF", false},
    {"\xFF", false},
    {"ok \xE2\x82\xAC then \xE2\x82", false},
};

TEST(Utf8Validity, EveryIllFormedSequenceIsFoundWhereverItStands) {
    for (const auto& c : UTF8_CASES) {
        // Printed through PrintToString so that broken bytes show up as escapes in a failure
        // message.
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

} // namespace
} // namespace zeradeza_client::support
