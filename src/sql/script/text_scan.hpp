// The character-level rules that the statement splitter, the classifier and
// the history redaction share: UTF-8 decoding that survives bad bytes, the
// Unicode White_Space set, and where quotes and comments end. Keeping them in
// one place means the three agree on what a literal or a comment is.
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

// For the quote character at `pos` (', " or a backtick): the position just
// after its closing quote, or the end of `text` when it never closes. Inside
// ' and " a backslash escapes the next character; in all three a doubled
// quote stands for itself.
std::size_t quoted_end(std::string_view text, std::size_t pos);

// When a comment (-- or # to the end of the line, or a block comment) starts
// at `pos`: the position just after it, its line feed or closing pair
// included, or the end of `text` when it never ends. Otherwise `pos` itself.
std::size_t comment_end(std::string_view text, std::size_t pos);

// When an executable comment ("/*!" or "/*M!", MySQL and MariaDB run what it
// holds) starts at `pos`: the position just after its opener and optional
// version number, where its code begins. Otherwise `pos` itself.
std::size_t executable_comment_code(std::string_view text, std::size_t pos);

} // namespace zeradeza_client::sql::script
