// The texts of argument decoding failures. The web interface shows them after
// "failed to decode command arguments: ", so every wording here is part of the
// wire contract and must not drift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zeradeza_client::wire {

inline constexpr std::string_view MARKER_EOF = "IO error while reading marker: failed to fill whole buffer";
inline constexpr std::string_view DATA_EOF = "IO error while reading data: failed to fill whole buffer";
inline constexpr std::string_view PAYLOAD_EOF = "IO error while reading data: unexpected end of file";
inline constexpr std::string_view DEPTH_EXCEEDED = "depth limit exceeded";

// The MessagePack format of a first byte as the messages name it: "FixPos(3)",
// "Str8", "Reserved", ...
std::string marker_name(std::uint8_t marker);

// Where a byte sequence stops being valid UTF-8, by the rules of a strict
// validator: `valid_up_to` is the start of the bad sequence, `error_len` its
// length (1 to 3), or nothing when the text ends inside a sequence.
struct Utf8Fault {
    std::size_t valid_up_to;
    std::optional<std::size_t> error_len;
};
std::optional<Utf8Fault> find_utf8_fault(std::span<const std::uint8_t> bytes);

// "invalid utf-8 sequence of 1 bytes from index 0" and its sibling.
std::string utf8_fault_detail(const Utf8Fault& fault);

// The bytes as text with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

// A float in plain decimal, shortest round-trip digits, ".0" added to whole
// numbers; inf, -inf and NaN spelled so.
std::string float_text(double value);

// "`A`", "`A` or `B`", "one of `A`, `B`, `C`".
std::string names_list(std::span<const std::string_view> names);

// Unexpected parts of the invalid-type and invalid-value texts.
std::string unexpected_integer(std::uint64_t value);
std::string unexpected_integer(std::int64_t value);
std::string unexpected_boolean(bool value);
std::string unexpected_float(double value);
std::string unexpected_string(std::string_view text);
inline constexpr std::string_view UNEXPECTED_UNIT = "unit value";
inline constexpr std::string_view UNEXPECTED_BYTES = "byte array";
inline constexpr std::string_view UNEXPECTED_SEQUENCE = "sequence";
inline constexpr std::string_view UNEXPECTED_MAP = "map";
inline constexpr std::string_view UNEXPECTED_EXTENSION = "newtype struct";

std::string invalid_type(std::string_view unexpected, std::string_view expected);
std::string invalid_value(std::string_view unexpected, std::string_view expected);
std::string invalid_length(std::size_t position, std::string_view expected);
std::string length_mismatch(std::uint64_t expected_count);
std::string wrong_marker(std::uint8_t marker);
std::string invalid_utf8(const Utf8Fault& fault);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_variant(std::string_view text, std::span<const std::string_view> names);

} // namespace zeradeza_client::wire
