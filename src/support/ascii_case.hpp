// Case folding of A to Z only, for the keywords, type names, file names and
// host names the program compares. It never reads the locale (a Turkish
// locale upper-cases "i" to no single byte) and keeps every other byte,
// UTF-8 included, exactly as it is.
#pragma once

#include <string>
#include <string_view>

namespace zeradeza_client::support {

// `c` with A to Z folded to a to z.
constexpr char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `c` with a to z folded to A to Z.
constexpr char ascii_upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with A to Z folded to a to z.
std::string ascii_lower(std::string_view text);

// `text` with a to z folded to A to Z.
std::string ascii_upper(std::string_view text);

// Equal once A to Z are folded; every other byte must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) noexcept;

// `part` occurs in `text` once A to Z are folded in both; nothing is copied.
bool ascii_icontains(std::string_view text, std::string_view part) noexcept;

} // namespace zeradeza_client::support
