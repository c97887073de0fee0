// The session id as the user typed it.
#include "tools/admin/server_sessions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zeradeza_client::tools::admin {
namespace {

// White space around the number is dropped, Unicode spaces included, and one sign may lead. Inside
// it only ASCII digits count.
TEST(ParseSessionId, ReadsOneSignedDecimalNumber) {
    const std::vector<std::pair<std::string, std::int64_t>> accepted = {
        {"42", 42},
        {" 42\t", 42},
        {"+42", 42},
        {"+007", 7},
        {"-3", -3},
        {"\xc2\xa0"
         "42\xe2\x80\x83",
         42}, // no-break space and em space around it
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& [text, value] : accepted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_session_id(text), value);
    }
    // The two long numbers lie one step beyond INT64_MAX and INT64_MIN, so they must be refused
    // and not wrap or clamp.
    const std::vector<std::string> refused = {
        "12a",
        "",
        " ",
        "+",
        "-",
        "+-5",
        "--5",
        "4 2",
        "0x10",
        "1e3",
        "٣",
        "9223372036854775808",
        "-9223372036854775809",
        "\xef\xbc\x91", // a full-width digit one
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        auto parsed = parse_session_id(text);
        // ASSERT leaves the test here, so error() is not asked of a result that holds a value.
        ASSERT_FALSE(parsed);
        // The message repeats the text untrimmed, so " " ends in two blanks.
        EXPECT_EQ(parsed.error(), "Invalid session id: " + text);
    }
}

} // namespace
} // namespace zeradeza_client::tools::admin
