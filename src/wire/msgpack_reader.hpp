// A strict pull reader over one MessagePack body. It reads front to back
// without copying, keeps one look-ahead byte for readers that must peek (an
// optional testing for nil, an enumeration testing for a map) and counts the
// nesting depth so hostile input cannot drive the recursion of the decoders.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace zeradeza_client::wire {

template <class T> using DecodeResult = std::expected<T, std::string>;

// What the first byte of a value says it is.
enum class Family : std::uint8_t { Nil, Bool, UInt, SInt, Float, Str, Bin, Array, Map, Ext, Reserved };

Family family_of(std::uint8_t marker);

// A value's marker with what follows it up to the payload: the number of a
// scalar, or the length of a str, bin, array, map or extension.
struct Head {
    std::uint8_t marker = 0;
    Family family = Family::Nil;
    bool boolean = false;
    std::uint64_t uint = 0; // UInt value, or the length of the other families
    std::int64_t sint = 0;
    double real = 0.0;
};

class Reader {
public:
    // Values nest at most this deep, the outermost array included.
    static constexpr std::uint16_t DEPTH_LIMIT = 1024;

    explicit Reader(std::span<const std::uint8_t> input) : m_input(input) {}

    // The next value's first byte: the look-ahead byte when one is held.
    [[nodiscard]] DecodeResult<std::uint8_t> take_marker();
    // Hands a byte taken with `take_marker` to the next reader.
    void put_back(std::uint8_t marker) { m_lookahead = marker; }

    // Reads what follows `marker` up to the payload. The reserved byte fails here.
    [[nodiscard]] DecodeResult<Head> read_head(std::uint8_t marker);
    [[nodiscard]] DecodeResult<Head> read_head() {
        auto marker = take_marker();
        if (!marker) return std::unexpected(std::move(marker.error()));
        return read_head(*marker);
    }

    // The next `length` bytes of a str, bin or extension payload.
    [[nodiscard]] DecodeResult<std::span<const std::uint8_t>> read_payload(std::uint64_t length);
    // One byte of fixed-size data (the type byte of an extension).
    [[nodiscard]] DecodeResult<std::uint8_t> read_data_byte();

    // Entering an array, a map or an extension; false when that would pass
    // the depth limit. Every successful `enter` is paired with one `leave`.
    bool enter() { return --m_depth != 0; }
    void leave() { ++m_depth; }

    std::size_t remaining() const { return m_input.size() - m_position; }

private:
    [[nodiscard]] DecodeResult<std::uint64_t> read_big_endian(std::size_t width);

    std::span<const std::uint8_t> m_input;
    std::size_t m_position = 0;
    std::optional<std::uint8_t> m_lookahead;
    std::uint16_t m_depth = DEPTH_LIMIT;
};

// Reads one value of any shape through to its end, for map entries that name
// no field. Any types are accepted, but the value must be well-formed and
// counts for the depth limit.
[[nodiscard]] DecodeResult<void> skip_value(Reader& reader);

} // namespace zeradeza_client::wire
