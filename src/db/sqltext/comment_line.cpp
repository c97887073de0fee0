/*
 * Blanks ASCII control bytes one for one, keeping the length.
 */
#include "db/sqltext/comment_line.hpp"

namespace zeradeza_client::db {

std::string comment_line(std::string line) {
    // Without the cast, UTF-8 bytes in a signed char would fall below 0x20.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return line;
}

} // namespace zeradeza_client::db
