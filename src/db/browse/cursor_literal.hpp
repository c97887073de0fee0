// The keyset cursor written back into the next page's condition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db::browse {

// The cursor as a bare SQL number when the key column's type is numeric and
// the cursor, trimmed, is a decimal number (sign, digits, fraction and
// exponent allowed): its exact value in plain decimal, without plus sign,
// leading zeros, trailing fraction zeros or exponent ("+007" gives 7, "4.50"
// gives 4.5, "1e3" gives 1000). The digits are never rounded, so keys beyond
// a double's precision (BIGINT UNSIGNED, long DECIMAL) page without skipping
// or repeating rows. Nothing otherwise: the caller then quotes the cursor as
// a string literal.
std::optional<std::string> cursor_literal(std::string_view key_type, std::string_view cursor);

} // namespace zeradeza_client::db::browse
