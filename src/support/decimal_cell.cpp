/*
 * Checks the characters by hand and leaves std::from_chars only the arithmetic and the range
 * check. The two parsers give nothing unless the whole text is a number. is_number_literal judges
 * the shape alone and computes no value, so it sets no limit on size.
 */
#include "support/decimal_cell.hpp"

#include <charconv>
#include <string>

namespace zeradeza_client::support {

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    // Only digits are left by now, so an error here means overflow: 18446744073709551615 parses,
    // 18446744073709551616 does not.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
    // A second sign is refused here: "+-5" leaves "-5", whose minus is no digit.
    if (!all_digits(text)) return std::nullopt;
    // from_chars reads the digits with their sign so that the most negative
    // value, whose magnitude does not fit, still parses.
    std::string signed_digits = negative ? "-" + std::string(text) : std::string(text);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
    if (error != std::errc{} || end != signed_digits.data() + signed_digits.size()) return std::nullopt;
    return value;
}

bool is_number_literal(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    auto exponent = text.find_first_of("eE");
    // Without an exponent the position is npos and the mantissa is the whole text. "-1.5e+3"
    // splits into "1", "5" and "3"; "1.", ".5" and "1e" fail, as each part present needs a digit.
    auto mantissa = text.substr(0, exponent);
    auto point = mantissa.find('.');
    if (!all_digits(mantissa.substr(0, point))) return false;
    if (point != std::string_view::npos && !all_digits(mantissa.substr(point + 1))) return false;
    if (exponent == std::string_view::npos) return true;
    auto power = text.substr(exponent + 1);
    if (!power.empty() && (power.front() == '+' || power.front() == '-')) power.remove_prefix(1);
    return all_digits(power);
}

} // namespace zeradeza_client::support
