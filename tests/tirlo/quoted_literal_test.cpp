// The one escaping routine in both its styles: what each escapes and how,
// and what each copies unchanged.
#include "tirlo/quoted_literal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tirlo::LiteralStyle;
using tirlo::quoted_literal;

struct LiteralCase {
    std::string text;
    std::string debug;
    std::string json;
};

TEST(QuotedLiteral, DebugAndJsonStyles) {
    const LiteralCase cases[] = {
        {"", R"("")", R"("")"},
        {"ab", R"("ab")", R"("ab")"},
        {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
        {"t\tn\nr\r", R"("t\tn\nr\r")", R"("t\tn\nr\r")"},
        {std::string("z\0", 2), R"("z\0")", R"("z\u0000")"},
        {"\b\x1f", R"("\u{8}\u{1f}")", R"("\u0008\u001f")"},
        {"\x1b[0m\x7f", R"("\u{1b}[0m\u{7f}")", "\"\\u001b[0m\x7f\""},
        // U+0085, a C1 control character: not printable in the debug form,
        // an ordinary character in JSON.
        {"\xc2\x85", R"("\u{85}")", "\"\xc2\x85\""},
        {"caf\xc3\xa9 'x' \xe2\x9c\x93/", "\"caf\xc3\xa9 'x' \xe2\x9c\x93/\"", "\"caf\xc3\xa9 'x' \xe2\x9c\x93/\""},
        // A lone lead byte at the end is copied as it is.
        {"x\xc2", "\"x\xc2\"", "\"x\xc2\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debug);
        EXPECT_EQ(quoted_literal(c.text), c.debug);
        EXPECT_EQ(quoted_literal(c.text, LiteralStyle::Json), c.json);
    }
}

} // namespace
