/*
 * Turns a page cursor into a plain SQL number without passing through floating point, so that no
 * digit is lost. The text is first split into sign, digits and power of ten, then written out
 * again as digits with at most one point. Each stage answers nothing when the text or its size
 * does not fit, and that result passes straight through to the caller.
 */
#include "db/browse/cursor_literal.hpp"

#include "db/sql_quote.hpp"
#include "db/unicode_text.hpp"

#include <cstdint>

namespace zeradeza_client::db::browse {
namespace {

// A larger exponent only comes from a hand-made cursor; written out it
// would be a statement of that many zeros.
constexpr std::int64_t MAX_EXPONENT = 4096;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The number as sign, significant digits and power of ten, when `text` is
// wholly a decimal number.
struct Decimal {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

// The digits keep their order and the point is folded into the exponent: "-12.50e1" gives
// negative, digits "1250" and exponent -2 + 1 = -1, which plain_decimal then writes as -125.
std::optional<Decimal> parse_decimal(std::string_view text) {
    Decimal number;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
    std::size_t mantissa_digits = 0;
    while (at < text.size() && is_digit(text[at])) {
        number.digits += text[at++];
        ++mantissa_digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) {
            number.digits += text[at++];
            --number.exponent;
            ++mantissa_digits;
        }
    }
    // Needs one digit on either side of the point: ".5" and "5." pass, while an empty text, "+"
    // and "." do not.
    if (mantissa_digits == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negative_exponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative_exponent = text[at++] == '-';
        // Refuses "1e" and "1e+", where no exponent digit follows.
        if (at == text.size()) return std::nullopt;
        std::int64_t exponent = 0;
        while (at < text.size() && is_digit(text[at])) {
            exponent = exponent * 10 + (text[at++] - '0');
            // Checked after each digit, so a long run of exponent digits stops here well before
            // the 64-bit value could overflow.
            if (exponent > MAX_EXPONENT * 2) return std::nullopt;
        }
        number.exponent += negative_exponent ? -exponent : exponent;
    }
    // Anything left over, as in "12abc" or "1ex", makes the whole text no number.
    if (at != text.size()) return std::nullopt;
    return number;
}

std::optional<std::string> plain_decimal(Decimal number) {
    const auto first = number.digits.find_first_not_of('0');
    // Only zeros remain, so the sign is dropped too: "-0.00" gives 0.
    if (first == std::string::npos) return std::string("0");
    std::string digits = number.digits.substr(first);
    // Trailing zeros of the digits move into the exponent, so only
    // significant digits remain.
    while (digits.back() == '0') {
        digits.pop_back();
        ++number.exponent;
    }
    // The limit applies after trailing zeros were moved, so it tests the exponent that would
    // really be written out.
    if (number.exponent > MAX_EXPONENT || number.exponent < -MAX_EXPONENT) return std::nullopt;
    std::string out = number.negative ? "-" : "";
    if (number.exponent >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(number.exponent), '0');
        return out;
    }
    // The count of digits after the point. "4.50" leaves digits "45" and scale 1, so the split
    // gives 4.5.
    const auto scale = static_cast<std::size_t>(-number.exponent);
    if (digits.size() > scale) {
        out += digits.substr(0, digits.size() - scale);
        out += '.';
        out += digits.substr(digits.size() - scale);
    } else {
        // No digit is left before the point, so zeros fill the gap: "0.05" has digits "5" and
        // scale 2, which takes one zero after "0.".
        out += "0.";
        out.append(scale - digits.size(), '0');
        out += digits;
    }
    return out;
}

} // namespace

std::optional<std::string> cursor_literal(std::string_view key_type, std::string_view cursor) {
    // The type is tested first, because a text key may hold digits too and must then be compared
    // as a string.
    if (!is_numeric_type(key_type)) return std::nullopt;
    auto number = parse_decimal(trim_white_space(cursor));
    if (!number) return std::nullopt;
    return plain_decimal(std::move(*number));
}

} // namespace zeradeza_client::db::browse
