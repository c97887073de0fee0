// Counts, ids and keys come back from every engine as text cells; these
// read them as numbers without accepting anything lax.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zeradeza_client::support {

// An optional "+" and decimal digits that fit in 64 bits; nothing otherwise
// (no sign, blank, fraction, exponent or overflow).
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

// An optional "+" or "-" and decimal digits that fit in 64 bits; nothing
// otherwise.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text);

// True when `text` is a number SQL reads as one bare literal and nothing
// more: an optional "-", digits, an optional fraction of digits and an
// optional exponent. Anything else must be quoted before it enters SQL.
bool is_number_literal(std::string_view text);

} // namespace zeradeza_client::support
