// Small Unicode-aware text helpers over UTF-8 that the engines need where
// connection fields are trimmed and statement tails are inspected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::support {

// `text` without leading and trailing characters of the Unicode White_Space
// set. Invalid UTF-8 is left in place.
std::string_view trim_white_space(std::string_view text);

// The pieces of `text` between runs of Unicode White_Space, empty pieces
// dropped.
std::vector<std::string_view> split_white_space(std::string_view text);

// `text` without trailing characters of the Unicode White_Space set.
std::string_view trim_white_space_end(std::string_view text);

// The last `count` Unicode scalar values of `text` (all of it when shorter).
std::string_view last_scalars(std::string_view text, std::size_t count);

// Full Unicode upper-casing (ß becomes SS), locale independent.
std::string to_upper_unicode(std::string_view text);

// Full Unicode lower-casing, locale independent.
std::string to_lower_unicode(std::string_view text);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// `bytes` read as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The first `count` Unicode scalar values of UTF-8 `text` (all when shorter).
std::string_view first_scalars(std::string_view text, std::size_t count);

} // namespace zeradeza_client::support
