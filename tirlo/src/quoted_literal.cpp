// One pass over the text; the two styles differ only in which characters
// count as unprintable and how those are spelled.
#include "tirlo/quoted_literal.hpp"

#include <fmt/format.h>

#include <iterator>

namespace tirlo {

std::string quoted_literal(std::string_view text, LiteralStyle style) {
    const bool debug = style == LiteralStyle::Debug;
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\0':
            if (debug) {
                out += "\\0";
                continue;
            }
            break;
        default:
            break;
        }
        if (!debug) {
            if (byte < 0x20)
                fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte);
            else
                out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7f) {
            fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", byte);
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            // C1 control characters (U+0080 to U+009F, encoded C2 80 to C2 9F)
            // are not printable either.
            fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
    return out;
}

} // namespace tirlo
