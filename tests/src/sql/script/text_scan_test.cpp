// The White_Space set the scanners share: the quick answer for ASCII must be
// the Unicode property's, or a statement split or classified at a control
// character would be cut where the engine does not cut it.
#include "sql/script/text_scan.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace {

using zeradeza_client::sql::script::INVALID_CHAR;
using zeradeza_client::sql::script::is_white_space;

TEST(TextScanWhiteSpace, EveryAsciiCharacterAsUnicodeSays) {
    for (char32_t c = 0; c < 0x80; ++c)
        EXPECT_EQ(is_white_space(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0) << "U+" << std::hex << +c;
}

TEST(TextScanWhiteSpace, CharactersBeyondAscii) {
    struct Case {
        char32_t c;
        bool white;
    };
    for (const auto& [c, white] : {Case{0x85, true}, Case{0xA0, true}, Case{0x2028, true}, Case{0x3000, true},
                                   Case{0x80, false}, Case{0x200B, false}, Case{INVALID_CHAR, false}})
        EXPECT_EQ(is_white_space(c), white) << "U+" << std::hex << +c;
}

} // namespace
