// The byte-level reading of MessagePack heads and payloads.
#include "wire/msgpack_reader.hpp"

#include "wire/decode_text.hpp"

#include <bit>
#include <cstring>

namespace zeradeza_client::wire {

// Reads MessagePack in two steps: read_head takes a marker and the number or length behind it,
// then the caller reads the payload or the elements. family_of sorts the marker, and that family
// decides how wide the following field is. The Reader's position, held marker and depth count are
// shared by all steps, so a payload must be consumed before the next head is read. skip_value and
// skip_from call each other to pass over nested values, and errors travel up as strings in the
// result.
Family family_of(std::uint8_t marker) {
    // The ranges are tested in ascending order, so an upper bound is enough for each: 0x85 fails
    // the first test and is a Map by the second.
    if (marker <= 0x7f) return Family::UInt;
    if (marker <= 0x8f) return Family::Map;
    if (marker <= 0x9f) return Family::Array;
    if (marker <= 0xbf) return Family::Str;
    if (marker >= 0xe0) return Family::SInt;
    switch (marker) {
    case 0xc0:
        return Family::Nil;
    case 0xc1:
        return Family::Reserved;
    case 0xc2:
    case 0xc3:
        return Family::Bool;
    case 0xc4:
    case 0xc5:
    case 0xc6:
        return Family::Bin;
    case 0xca:
    case 0xcb:
        return Family::Float;
    case 0xcc:
    case 0xcd:
    case 0xce:
    case 0xcf:
        return Family::UInt;
    case 0xd0:
    case 0xd1:
    case 0xd2:
    case 0xd3:
        return Family::SInt;
    case 0xd9:
    case 0xda:
    case 0xdb:
        return Family::Str;
    case 0xdc:
    case 0xdd:
        return Family::Array;
    case 0xde:
    case 0xdf:
        return Family::Map;
    default:
        return Family::Ext; // 0xc7 to 0xc9 and 0xd4 to 0xd8
    }
}

DecodeResult<std::uint8_t> Reader::take_marker() {
    // A held marker was already counted in m_position when it was taken, so it is returned without
    // advancing, and remaining does not include it.
    if (m_lookahead) {
        const auto marker = *m_lookahead;
        m_lookahead.reset();
        return marker;
    }
    if (m_position >= m_input.size()) return std::unexpected(std::string(MARKER_EOF));
    return m_input[m_position++];
}

DecodeResult<std::uint64_t> Reader::read_big_endian(std::size_t width) {
    // Checked before anything is consumed, so a short input leaves m_position unchanged and
    // remaining cannot wrap below zero.
    if (remaining() < width) return std::unexpected(std::string(DATA_EOF));
    std::uint64_t value = 0;
    // Earlier bytes move up as later ones arrive: 01 02 gives 0x0102, which is 258.
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | m_input[m_position + i];
    m_position += width;
    return value;
}

DecodeResult<std::uint8_t> Reader::read_data_byte() {
    auto value = read_big_endian(1);
    if (!value) return std::unexpected(std::move(value.error()));
    return static_cast<std::uint8_t>(*value);
}

DecodeResult<std::span<const std::uint8_t>> Reader::read_payload(std::uint64_t length) {
    // The full 64-bit length is compared before it is narrowed to size_t, so an oversized length
    // is refused and not cut down.
    if (remaining() < length) return std::unexpected(std::string(PAYLOAD_EOF));
    auto payload = m_input.subspan(m_position, static_cast<std::size_t>(length));
    m_position += static_cast<std::size_t>(length);
    return payload;
}

namespace {

// Sign-extends the low `width` bytes of `raw`.
std::int64_t as_signed(std::uint64_t raw, std::size_t width) {
    // Narrowing to the width's signed type makes its top bit the sign, and the return widens it:
    // 0xff38 with width 2 becomes -200.
    switch (width) {
    case 1:
        return static_cast<std::int8_t>(raw);
    case 2:
        return static_cast<std::int16_t>(raw);
    case 4:
        return static_cast<std::int32_t>(raw);
    default:
        return static_cast<std::int64_t>(raw);
    }
}

} // namespace

DecodeResult<Head> Reader::read_head(std::uint8_t marker) {
    Head head;
    head.marker = marker;
    head.family = family_of(marker);
    // Width of the number or length field that follows the marker, if any.
    std::size_t width = 0;
    switch (head.family) {
    case Family::Reserved:
        return std::unexpected(wrong_marker(marker));
    case Family::Nil:
        return head;
    case Family::Bool:
        head.boolean = marker == 0xc3;
        return head;
    case Family::UInt:
        if (marker <= 0x7f) {
            head.uint = marker;
            return head;
        }
        // The four markers from 0xcc on stand for 1, 2, 4 and 8 bytes, so 0xce gives 1 << 2 = 4.
        // The signed, str, bin and ext cases use the same step from their own first marker.
        width = std::size_t{1} << (marker - 0xcc);
        break;
    case Family::SInt:
        if (marker >= 0xe0) {
            // The marker is itself the number in two's complement: 0xe0 is -32 and 0xff is -1.
            head.sint = static_cast<std::int8_t>(marker);
            return head;
        }
        width = std::size_t{1} << (marker - 0xd0);
        break;
    case Family::Float:
        width = marker == 0xca ? 4 : 8;
        break;
    case Family::Str:
        if (marker <= 0xbf) {
            // The low five bits hold the length, so 0xa5 announces 5 bytes.
            head.uint = marker & 0x1f;
            return head;
        }
        width = std::size_t{1} << (marker - 0xd9);
        break;
    case Family::Bin:
        width = std::size_t{1} << (marker - 0xc4);
        break;
    case Family::Array:
        if (marker <= 0x9f) {
            head.uint = marker & 0x0f;
            return head;
        }
        width = marker == 0xdc ? 2 : 4;
        break;
    case Family::Map:
        if (marker <= 0x8f) {
            head.uint = marker & 0x0f;
            return head;
        }
        width = marker == 0xde ? 2 : 4;
        break;
    case Family::Ext:
        if (marker >= 0xd4) {
            // These markers imply the payload size and have no length field: 0xd4 means 1 byte and
            // 0xd8 means 1 << 4 = 16.
            head.uint = std::uint64_t{1} << (marker - 0xd4);
            return head;
        }
        width = std::size_t{1} << (marker - 0xc7);
        break;
    }
    // Heads complete in the marker have returned by now, so width is at least 1 here.
    auto raw = read_big_endian(width);
    if (!raw) return std::unexpected(std::move(raw.error()));
    switch (head.family) {
    case Family::SInt:
        head.sint = as_signed(*raw, width);
        break;
    case Family::Float:
        if (width == 4) {
            // The bits are read as a float first and then widened to double, which is exact.
            head.real = std::bit_cast<float>(static_cast<std::uint32_t>(*raw));
        } else {
            head.real = std::bit_cast<double>(*raw);
        }
        break;
    default:
        head.uint = *raw;
        break;
    }
    return head;
}

namespace {

[[nodiscard]] DecodeResult<void> skip_from(Reader& reader, const Head& head) {
    switch (head.family) {
    case Family::Str:
    case Family::Bin: {
        auto payload = reader.read_payload(head.uint);
        if (!payload) return std::unexpected(std::move(payload.error()));
        return {};
    }
    case Family::Array:
    case Family::Map: {
        if (!reader.enter()) return std::unexpected(std::string(DEPTH_EXCEEDED));
        // A map holds a key and a value per entry, so 3 entries are 6 values to skip. Lengths have
        // at most 32 bits, so doubling fits in 64.
        const std::uint64_t count = head.family == Family::Map ? head.uint * 2 : head.uint;
        for (std::uint64_t i = 0; i < count; ++i) {
            auto skipped = skip_value(reader);
            if (!skipped) return skipped;
        }
        reader.leave();
        return {};
    }
    case Family::Ext: {
        if (!reader.enter()) return std::unexpected(std::string(DEPTH_EXCEEDED));
        // The type byte sits between the length and the data and is not part of the length, so it
        // is read separately.
        auto type = reader.read_data_byte();
        if (!type) return std::unexpected(std::move(type.error()));
        auto payload = reader.read_payload(head.uint);
        if (!payload) return std::unexpected(std::move(payload.error()));
        reader.leave();
        return {};
    }
    default:
        // Nil, booleans and numbers have no payload; read_head has consumed them entirely.
        return {};
    }
}

} // namespace

DecodeResult<void> skip_value(Reader& reader) {
    auto head = reader.read_head();
    if (!head) return std::unexpected(std::move(head.error()));
    return skip_from(reader, *head);
}

} // namespace zeradeza_client::wire
