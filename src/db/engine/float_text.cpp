#include "db/engine/float_text.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <string_view>

namespace zeradeza_client::db {
namespace {

// The shortest digits that read back as `value`, laid out without an
// exponent. to_chars in fixed form is no help past about 1e17: every fixed
// text there has the same number of digits, so it picks the exact binary
// expansion (1e300 as 1000000000000000052504760255...). The scientific form
// is the shortest by digits, and its point is moved here.
template <typename F> std::string positional_text(F value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, result.ptr);
    // "d.ddde+XX" or "de-XX": the exponent always carries its sign.
    const auto e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    int exponent = 0;
    std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);
    if (text[e + 1] == '-') exponent = -exponent;

    std::string out;
    std::string digits;
    for (char c : mantissa) {
        if (c == '-')
            out += '-';
        else if (c != '.')
            digits += c;
    }
    // The value is 0.digits times ten to the power `point`.
    const long point = long(exponent) + 1;
    const long count = long(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(std::size_t(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(std::size_t(point - count), '0');
    } else {
        out.append(digits, 0, std::size_t(point));
        out += '.';
        out.append(digits, std::size_t(point));
    }
    return out;
}

template <typename F> std::string shortest_text(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (std::trunc(value) == value && std::fabs(double(value)) < 1e15) return fmt::format("{:.0f}", double(value));
    return positional_text(value);
}

} // namespace

std::string float_text(double value) {
    return shortest_text(value);
}

std::string float32_text(float value) {
    return shortest_text(value);
}

} // namespace zeradeza_client::db
