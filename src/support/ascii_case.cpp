/*
 * Folds whole strings into new copies and compares strings byte by byte without copying, all
 * through the header's single-character folds.
 */
#include "support/ascii_case.hpp"

#include <algorithm>

namespace zeradeza_client::support {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
    // Folding never changes a length, so different sizes cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool ascii_icontains(std::string_view text, std::string_view part) noexcept {
    // With both strings empty, std::search would return text.end(), which reads as not found.
    if (part.empty()) return true;
    const auto same = [](char a, char b) { return ascii_lower(a) == ascii_lower(b); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
}

} // namespace zeradeza_client::support
