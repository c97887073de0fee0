// Counts and ids come back from every engine as text cells; this reads
// them as unsigned 64-bit numbers without accepting anything lax.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zeradeza_client::db {

// An optional "+" and decimal digits that fit in 64 bits; nothing otherwise
// (no sign, blank, fraction, exponent or overflow).
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

} // namespace zeradeza_client::db
