// Strict Base64 (the standard alphabet with "=" padding) for binary content
// that the interface sends as text. Strict means one text per byte string:
// padding is required, and the spare low bits of the last symbol must be
// zero, so two different texts never decode to the same bytes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::wire {

// The bytes that `text` encodes. Fails with a description of the first
// fault: a length that is not a multiple of four, a character outside the
// alphabet, misplaced padding, or a last symbol with spare bits set. The
// empty text decodes to no bytes.
[[nodiscard]] std::expected<std::string, std::string> decode_base64(std::string_view text);

} // namespace zeradeza_client::wire
