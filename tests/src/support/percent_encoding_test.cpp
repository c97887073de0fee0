/*
 * Pins percent_encode to passing letters, digits and "-._~" through and escaping other bytes one
 * at a time as uppercase hex.
 */
#include "support/percent_encoding.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::support {
namespace {

TEST(PercentEncoding, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(percent_encode("my db"), "my%20db");
    EXPECT_EQ(percent_encode("a&b=c"), "a%26b%3Dc");
    EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percent_encode("\xC3\xA9"), "%C3%A9");
}

} // namespace
} // namespace zeradeza_client::support
