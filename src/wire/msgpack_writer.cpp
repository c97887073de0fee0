// The byte forms of the MessagePack writer.
#include "wire/msgpack_writer.hpp"

#include <bit>
#include <span>

namespace zeradeza_client::wire {

// Appends MessagePack bytes to m_out, writing a marker first, then any big-endian number or
// length, then the payload. Integers, lengths and counts take the smallest form that holds them,
// while floats have a fixed width. array_header and map_header write a count only, so the caller
// must follow with exactly that many elements or key-value pairs.
void Writer::put_be(std::uint64_t value, int width) {
    // The highest byte goes first: 0x0102 with width 2 is shifted by 8, then 0, giving 01 02.
    // shift is signed so that the loop can end below zero.
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        m_out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Writer::uint(std::uint64_t value) {
    if (value < 0x80) {
        m_out.push_back(static_cast<std::uint8_t>(value));
    } else if (value <= 0xff) {
        m_out.push_back(0xcc);
        put_be(value, 1);
    } else if (value <= 0xffff) {
        m_out.push_back(0xcd);
        put_be(value, 2);
    } else if (value <= 0xffffffff) {
        m_out.push_back(0xce);
        put_be(value, 4);
    } else {
        m_out.push_back(0xcf);
        put_be(value, 8);
    }
}

void Writer::sint(std::int64_t value) {
    // Non-negative values share the unsigned forms, so 200 becomes cc c8 and not a two-byte signed
    // number.
    if (value >= 0) {
        uint(static_cast<std::uint64_t>(value));
    } else if (value >= -32) {
        // The low byte of the two's complement value doubles as the marker: -1 is 0xff and -32 is
        // 0xe0.
        m_out.push_back(static_cast<std::uint8_t>(value));
    } else if (value >= INT8_MIN) {
        m_out.push_back(0xd0);
        put_be(static_cast<std::uint64_t>(value), 1);
    } else if (value >= INT16_MIN) {
        m_out.push_back(0xd1);
        // The conversion keeps the two's complement bits and put_be takes the low two bytes, so
        // -200 becomes d1 ff 38.
        put_be(static_cast<std::uint64_t>(value), 2);
    } else if (value >= INT32_MIN) {
        m_out.push_back(0xd2);
        put_be(static_cast<std::uint64_t>(value), 4);
    } else {
        m_out.push_back(0xd3);
        put_be(static_cast<std::uint64_t>(value), 8);
    }
}

void Writer::f32(float value) {
    m_out.push_back(0xca);
    put_be(std::bit_cast<std::uint32_t>(value), 4);
}

void Writer::f64(double value) {
    m_out.push_back(0xcb);
    put_be(std::bit_cast<std::uint64_t>(value), 8);
}

void Writer::str(std::string_view text) {
    const auto size = text.size();
    if (size < 32) {
        // A size below 32 fits in the five bits beneath 0xa0, so "abc" starts with a3.
        m_out.push_back(static_cast<std::uint8_t>(0xa0 | size));
    } else if (size <= 0xff) {
        m_out.push_back(0xd9);
        put_be(size, 1);
    } else if (size <= 0xffff) {
        m_out.push_back(0xda);
        put_be(size, 2);
    } else {
        m_out.push_back(0xdb);
        put_be(size, 4);
    }
    m_out.insert(m_out.end(), text.begin(), text.end());
}

void Writer::bin(std::span<const std::uint8_t> bytes) {
    const auto size = bytes.size();
    // Binary data has no form with the length inside the marker, so even an empty span takes two
    // bytes, c4 00.
    if (size <= 0xff) {
        m_out.push_back(0xc4);
        put_be(size, 1);
    } else if (size <= 0xffff) {
        m_out.push_back(0xc5);
        put_be(size, 2);
    } else {
        m_out.push_back(0xc6);
        put_be(size, 4);
    }
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

void Writer::array_header(std::uint32_t count) {
    // Up to 15 the count shares the marker byte: 15 gives 9f, while 16 gives dc 00 10.
    if (count < 16) {
        m_out.push_back(static_cast<std::uint8_t>(0x90 | count));
    } else if (count <= 0xffff) {
        m_out.push_back(0xdc);
        put_be(count, 2);
    } else {
        m_out.push_back(0xdd);
        put_be(count, 4);
    }
}

void Writer::map_header(std::uint32_t count) {
    // The count is of entries, not of items: 2 gives 82, followed by four values.
    if (count < 16) {
        m_out.push_back(static_cast<std::uint8_t>(0x80 | count));
    } else if (count <= 0xffff) {
        m_out.push_back(0xde);
        put_be(count, 2);
    } else {
        m_out.push_back(0xdf);
        put_be(count, 4);
    }
}

} // namespace zeradeza_client::wire
