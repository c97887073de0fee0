#include "tools/generate/row_numbers.hpp"

#include "support/decimal_cell.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::generate {

namespace {

constexpr std::uint64_t SIGN = std::uint64_t{1} << 63;

} // namespace

RowNumbers RowNumbers::after(std::optional<std::string_view> largest, const db::ColumnType& type) {
    RowNumbers numbers;
    const bool integer = type.kind == db::ValueKind::Integer && type.bits > 0 && type.bits <= 64;
    const int bits = integer ? type.bits : 64;
    numbers.m_signed = !integer || !type.is_unsigned;
    // All ones below the type's top bit (signed) or through it (unsigned).
    const auto ones = [](int width) { return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1; };
    numbers.m_maximum = numbers.m_signed ? SIGN + ones(bits - 1) : ones(bits);

    numbers.m_start = numbers.m_signed ? SIGN : 0;
    if (!largest) return numbers;
    if (largest->starts_with('-')) {
        // Below 0 only a signed type's values go.
        if (const auto value = support::parse_signed_decimal(*largest); value && numbers.m_signed)
            numbers.m_start = static_cast<std::uint64_t>(*value) ^ SIGN;
    } else if (const auto value = support::parse_unsigned_decimal(*largest)) {
        // A value beyond what the type holds leaves no room after it.
        const auto place = numbers.m_signed ? (*value >= SIGN ? ~std::uint64_t{0} : *value + SIGN) : *value;
        numbers.m_start = place < numbers.m_maximum ? place : numbers.m_maximum;
    }
    return numbers;
}

std::string RowNumbers::decimal(std::uint64_t place) const {
    // The conversion of a place at or above 2^63 back to a negative value
    // is modular, as C++20 defines it.
    return m_signed ? std::to_string(static_cast<std::int64_t>(place ^ SIGN)) : std::to_string(place);
}

std::string RowNumbers::text(std::uint64_t row) const {
    return decimal(m_start + row + 1);
}

std::expected<void, std::string> RowNumbers::check_room(std::uint32_t count, std::string_view table,
                                                        const db::catalog::ColumnInfo& key) const {
    const auto left = room();
    if (count <= left) return {};
    const auto why = fmt::format("`{}` ({}) goes no higher than {}, and `{}` already holds {}", key.name, key.data_type,
                                 decimal(m_maximum), table, decimal(m_start));
    if (left == 0)
        return std::unexpected(fmt::format(
            "The primary key of `{}` can take no new rows here: {}, so no rows were generated.", table, why));
    return std::unexpected(fmt::format("The primary key of `{}` can take at most {} new rows here: {}, so no rows were "
                                       "generated. Ask for {} rows or fewer.",
                                       table, left, why, left));
}

} // namespace zeradeza_client::tools::generate
