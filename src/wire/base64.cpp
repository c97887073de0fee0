// Decoders in the usual libraries accept whitespace, missing padding and
// non-zero spare bits, so the strict checks are made here while decoding.
#include "wire/base64.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace zeradeza_client::wire {

namespace {

constexpr std::int8_t NOT_IN_ALPHABET = -1;

constexpr std::array<std::int8_t, 256> make_sextets() {
    std::array<std::int8_t, 256> table{};
    table.fill(NOT_IN_ALPHABET);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto SEXTETS = make_sextets();

std::string shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) return fmt::format("'{}'", c);
    return fmt::format("byte 0x{:02x}", byte);
}

} // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::unexpected(
            fmt::format("invalid length {}: Base64 text comes in groups of four characters", text.size()));

    // Padding may only close the last group, as "==" or "=".
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t symbols = text.size() - padding;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    unsigned bit_count = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        const std::int8_t sextet = SEXTETS[static_cast<unsigned char>(text[i])];
        if (sextet == NOT_IN_ALPHABET) {
            if (text[i] == '=') return std::unexpected(fmt::format("invalid padding at offset {}", i));
            return std::unexpected(fmt::format("invalid character {} at offset {}", shown(text[i]), i));
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(sextet);
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            out.push_back(static_cast<char>((bits >> bit_count) & 0xff));
        }
    }
    // What is left over from the last symbol encodes no byte and must be zero.
    if (bit_count != 0 && (bits & ((1u << bit_count) - 1)) != 0)
        return std::unexpected(fmt::format("invalid last symbol {} at offset {}: its spare bits are not zero",
                                           shown(text[symbols - 1]), symbols - 1));
    return out;
}

} // namespace zeradeza_client::wire
