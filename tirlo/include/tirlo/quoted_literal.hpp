// Text written as a double-quoted literal with backslash escapes, the one
// escaping routine of the framework and the program: the debug form of error
// texts and decoding failures, and JSON strings in exported files. It lives
// here, at the lowest layer, because the framework may not depend on the
// program and both need it.
#pragma once

#include <string>
#include <string_view>

namespace tirlo {

enum class LiteralStyle {
    // The quote, the backslash, tab, line feed, carriage return and NUL as
    // \" \\ \t \n \r \0; every other character that is not printable (below
    // 32, DEL and U+0080 to U+009F) as \u{hex} in lower case; the rest as it
    // is.
    Debug,
    // A JSON string: the quote, the backslash, tab, line feed and carriage
    // return as \" \\ \t \n \r; every other character below 32 as \u00XX in
    // lower-case hex; DEL and every byte from 128 copied unchanged.
    Json,
};

// `text` between double quotes, escaped by `style`. Bytes are never checked
// as UTF-8: what is not escaped is copied as it is.
std::string quoted_literal(std::string_view text, LiteralStyle style = LiteralStyle::Debug);

} // namespace tirlo
