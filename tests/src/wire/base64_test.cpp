// Strict Base64: every canonical text decodes to the bytes an independent
// encoder started from, and every non-canonical text is refused with a
// description of its first fault.
#include "wire/base64.hpp"

#include "zc_test/base64.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zeradeza_client::wire {
namespace {

TEST(DecodeBase64, DecodesWhatAnIndependentEncoderWrote) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    // Every length modulo three, so each padding form is met many times.
    for (std::size_t length = 0; length < 100; ++length) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i)
            bytes.push_back(static_cast<char>(byte(random)));
        const auto text = zc_test::base64_encode(bytes);
        SCOPED_TRACE(text);
        auto decoded = decode_base64(text);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(DecodeBase64, RefusesNonCanonicalText) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"QQ", "invalid length 2: Base64 text comes in groups of four characters"},
        {"QUJD\n", "invalid length 5: Base64 text comes in groups of four characters"},
        {"QUJ", "invalid length 3: Base64 text comes in groups of four characters"},
        {"QU*D", "invalid character '*' at offset 2"},
        {"QUJD QUJ", "invalid character ' ' at offset 4"},
        {"QUJ\xff", "invalid character byte 0xff at offset 3"},
        {"QUJ-", "invalid character '-' at offset 3"}, // the URL-safe alphabet is another encoding
        {"Q===", "invalid padding at offset 1"},
        {"====", "invalid padding at offset 0"},
        {"QQ==QUJD", "invalid padding at offset 2"},
        {"Q=Q=", "invalid padding at offset 1"},
        {"QR==", "invalid last symbol 'R' at offset 1: its spare bits are not zero"},
        {"QUJ=", "invalid last symbol 'J' at offset 2: its spare bits are not zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = decode_base64(c.text);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), c.error);
    }
}

TEST(DecodeBase64, AcceptsEachCanonicalPaddingForm) {
    EXPECT_EQ(decode_base64(""), std::string());
    EXPECT_EQ(decode_base64("QQ=="), std::string("A"));
    EXPECT_EQ(decode_base64("QUI="), std::string("AB"));
    EXPECT_EQ(decode_base64("QUJD"), std::string("ABC"));
    EXPECT_EQ(decode_base64("+/+/"), std::string("\xfb\xff\xbf"));
}

} // namespace
} // namespace zeradeza_client::wire
