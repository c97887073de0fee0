/*
 * Turns a text cell into an unsigned number, checking every character before converting.
 */
#include "db/decimal_cell.hpp"

#include <charconv>

namespace zeradeza_client::db {

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
    // Drops one plus only: "+42" gives 42, while "+" and "++42" give nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace zeradeza_client::db
