/*
 * Encodes byte by byte, so a character of several UTF-8 bytes becomes several escapes.
 */
#include "support/percent_encoding.hpp"

#include <fmt/format.h>

namespace zeradeza_client::support {

std::string percent_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            // The byte is unsigned, so one above 0x7F still gives two digits: C3 A9 becomes
            // %C3%A9.
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

} // namespace zeradeza_client::support
