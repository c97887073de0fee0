// Character-level scanning shared by the SQL text routines.
#include "sql/script/text_scan.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace zeradeza_client::sql::script {

DecodedChar decode_char(std::string_view text, std::size_t pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {lead, 1};
    // ICU's decoder rejects overlong forms, surrogates and truncated
    // sequences; it wants signed 32-bit indexes, so decode from a window that
    // is never longer than one character.
    auto window = text.substr(pos, 4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(window.data());
    auto length = static_cast<std::int32_t>(window.size());
    std::int32_t index = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    if (c < 0) return {INVALID_CHAR, 1};
    return {static_cast<char32_t>(c), static_cast<std::size_t>(index)};
}

bool is_white_space(char32_t c) {
    // Scanners ask at every character, nearly all of them ASCII, whose
    // White_Space characters are these six.
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    if (c == INVALID_CHAR) return false;
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

bool is_letter_or_digit(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c == INVALID_CHAR) return false;
    auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    auto type = u_charType(cp);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_leading_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto c = decode_char(text, pos);
        if (!is_white_space(c.value)) break;
        pos += c.size;
    }
    return text.substr(pos);
}

} // namespace zeradeza_client::sql::script
