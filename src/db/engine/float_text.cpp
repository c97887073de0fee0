#include "db/engine/float_text.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace zeradeza_client::db {
namespace {

template <typename F> std::string shortest_text(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (std::trunc(value) == value && std::fabs(double(value)) < 1e15) return fmt::format("{:.0f}", double(value));
    // Plain positional notation of the smallest subnormal needs ~330 digits.
    char buffer[512];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string float_text(double value) {
    return shortest_text(value);
}

std::string float32_text(float value) {
    return shortest_text(value);
}

} // namespace zeradeza_client::db
