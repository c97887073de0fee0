// The character-level helpers that the statement splitter, the classifier and
// the history redaction share: UTF-8 decoding that survives bad bytes and the
// Unicode White_Space set. Where quotes and comments end is the session's
// lexical rule (sql/quoting.hpp), which all three take.
#pragma once

#include <cstddef>
#include <string_view>

namespace zeradeza_client::sql::script {

// One decoded character: its scalar value and how many bytes it takes. An
// ill-formed byte decodes as `INVALID_CHAR` of size 1, so scanning always
// moves forward and copies the byte unchanged.
struct DecodedChar {
    char32_t value;
    std::size_t size;
};

inline constexpr char32_t INVALID_CHAR = 0xFFFF'FFFF;

// The character that starts at byte `pos` (which must be inside `text`).
DecodedChar decode_char(std::string_view text, std::size_t pos);

// True for the characters of the Unicode White_Space property.
bool is_white_space(char32_t c);

// True for a letter or digit in the Unicode sense (alphabetic or numeric).
bool is_letter_or_digit(char32_t c);

// `text` without its leading White_Space characters (support/unicode_text.hpp
// trims both ends).
std::string_view trim_leading_white_space(std::string_view text);

} // namespace zeradeza_client::sql::script
