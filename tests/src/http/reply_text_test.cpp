// What of an outside reply reaches the user: secrets masked in every form an
// echo may give them, control characters gone, and a reply that is not JSON
// described by position and fault without any of its bytes.
#include "http/reply_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::http {
namespace {

constexpr std::string_view KEY = "sk-ant-api03-Ab/c+d=Ef9";

TEST(SecretMask, ShowsFourCharactersOnlyWhenTwelveStayHidden) {
    struct Case {
        std::string secret;
        std::string mask;
    };
    const std::vector<Case> cases = {
        {"", "…"},
        {"abc", "…"},
        {"sk-abcd", "…"},
        // Fifteen characters would leave eleven hidden: nothing is shown.
        {"abcdefghijklmno", "…"},
        {"abcdefghijklmnop", "abcd…"},
        {std::string(KEY), "sk-a…"},
        // Characters, not bytes: a multi-byte character is never cut.
        {"ключ-ключ-ключ-ключ", "ключ…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secret);
        EXPECT_EQ(secret_mask(c.secret), c.mask);
    }
}

TEST(ShownText, MasksEveryFormOfAnEchoedSecret) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"as sent", "invalid x-api-key: sk-ant-api03-Ab/c+d=Ef9 (revoked)", "invalid x-api-key: sk-a… (revoked)"},
        {"twice, back to back", "sk-ant-api03-Ab/c+d=Ef9sk-ant-api03-Ab/c+d=Ef9", "sk-a…sk-a…"},
        {"percent-encoded", "GET /v1?key=sk-ant-api03-Ab%2Fc%2Bd%3DEf9 failed", "GET /v1?key=sk-a… failed"},
        {"percent-encoded, lower-case hex", "key=sk-ant-api03-Ab%2fc%2bd%3dEf9", "key=sk-a…"},
        {"every byte percent-encoded", "%73%6B%2D%61%6E%74%2D%61%70%69%30%33%2D%41%62%2F%63%2B%64%3D%45%66%39",
         "sk-a…"},
        {"JSON-escaped slash", R"(body {"key":"sk-ant-api03-Ab\/c+d=Ef9"})", R"(body {"key":"sk-a…"})"},
        {"JSON unicode escapes", R"(sk-ant-api03-Ab\u002fc\u002Bd\u003dEf9)", "sk-a…"},
        {"a mix of forms", R"(sk\u002Dant-api03-Ab%2Fc+d\u003DEf9)", "sk-a…"},
        {"in a header echo", "Authorization: Bearer sk-ant-api03-Ab/c+d=Ef9", "Authorization: Bearer sk-a…"},
        // A part of the key is no echo of it; the rest of the text stays.
        {"cut short", "sk-ant-api03-Ab/c+d=Ef", "sk-ant-api03-Ab/c+d=Ef"},
        {"a wrong escape", "sk-ant-api03-Ab%2Gc+d=Ef9", "sk-ant-api03-Ab%2Gc+d=Ef9"},
        {"nothing to mask", "model not found", "model not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_text(c.text, {KEY}), c.shown);
    }
}

TEST(ShownText, ControlCharactersBecomeOneBlankPerRun) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"line one\nline two", "line one line two"},
        {"a\r\n\tb", "a b"},
        {std::string("nul\0byte", 8), "nul byte"},
        {"bell\a and escape \x1b[31mred", "bell  and escape  [31mred"},
        {"del\x7f", "del "},
        // C1 controls in UTF-8 (NEL, CSI); other non-ASCII text stays.
        {"next\xc2\x85line \xc2\x9b"
         "1m ÄÖ ü — ✓",
         "next line  1m ÄÖ ü — ✓"},
        // Bytes that are not UTF-8 are copied, not dropped.
        {"bad \xff\xfe bytes", "bad \xff\xfe bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shown_text(c.text, {}), c.shown);
    }
}

TEST(ShownText, SecretsAreTrimmedAndBlankOnesIgnored) {
    EXPECT_EQ(shown_text("key abcdefghijklmnopq here", {"  abcdefghijklmnopq\n", "", " \t "}), "key abcd… here");
    // Short secrets are masked too, with nothing of them shown.
    EXPECT_EQ(shown_text("Bearer nb-1 rejected", {"nb-1"}), "Bearer … rejected");
    // Of two secrets where one holds the other, the longer is masked whole.
    EXPECT_EQ(shown_text("x abcdefghijklmnopqrstu y", {"abcdefghijklmnop", "abcdefghijklmnopqrstu"}), "x abcd… y");
}

TEST(ReadJsonReply, DescribesWhereAndWhyWithoutTheReplysBytes) {
    struct Case {
        const char* name;
        std::string body;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"control character inside a string holding the key",
         std::string(R"({"data":[{"id":"sk-ant-api03-Ab/c+d=Ef9)") + "\x01" + R"("}]})",
         "parse error at line 1, column 40: syntax error while parsing value - invalid string: control character "
         "U+0001 (SOH) must be escaped to \\u0001"},
        {"a page instead of JSON", "<html><body>sk-ant-api03-Ab/c+d=Ef9</body></html>",
         "parse error at line 1, column 1: syntax error while parsing value - invalid literal"},
        {"an empty body", "",
         "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
         "'{', or a literal"},
        {"cut off inside a string on a later line", "{\n  \"key\": \"sk-ant-api03-Ab/c+d",
         "parse error at line 2, column 30: syntax error while parsing value - invalid string: missing closing quote"},
        {"a broken number", R"({"n":-sk})",
         "parse error at line 1, column 7: syntax error while parsing value - invalid number; expected digit after "
         "'-'"},
        {"a missing separator", R"({"sk-ant-api03-Ab/c+d=Ef9" 1})",
         "parse error at line 1, column 28: syntax error while parsing object separator - unexpected number literal; "
         "expected ':'"},
        {"a token that quotes the marker",
         R"({"a":"x'; last read: 'y)"
         "\x02",
         "parse error at line 1, column 24: syntax error while parsing value - invalid string: control character "
         "U+0002 (STX) must be escaped to \\u0002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_json_reply(c.body);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.description);
    }
}

TEST(ReadJsonReply, ReadsADocument) {
    auto read = read_json_reply(R"({"data":[{"id":"a"}]} )");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, nlohmann::json::parse(R"({"data":[{"id":"a"}]})"));
}

} // namespace
} // namespace zeradeza_client::http
