// Builds MessagePack request bodies for decoder tests, with raw bytes where a
// test needs a form the writer would not choose (a signed encoding of a
// positive number, a truncated header).
#pragma once

#include "wire/msgpack_writer.hpp"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zc_test {

using Bytes = std::vector<std::uint8_t>;

// Each call returns the builder itself, so calls chain, and the bytes come out in call order even
// when writer output and raw bytes alternate.
class Msg {
public:
    // Writes the header alone. The caller adds the n elements, or n key and value pairs for a map,
    // and may add fewer to get a truncated body.
    Msg& arr(std::uint32_t n) { return m_w.array_header(n), *this; }
    Msg& map(std::uint32_t n) { return m_w.map_header(n), *this; }
    Msg& str(std::string_view s) { return m_w.str(s), *this; }
    Msg& bin(std::initializer_list<std::uint8_t> bytes) {
        Bytes b(bytes);
        return m_w.bin(b), *this;
    }
    Msg& bin_text(std::string_view s) {
        Bytes b(s.begin(), s.end());
        return m_w.bin(b), *this;
    }
    Msg& nil() { return m_w.nil(), *this; }
    Msg& boolean(bool v) { return m_w.boolean(v), *this; }
    Msg& uint(std::uint64_t v) { return m_w.uint(v), *this; }
    Msg& sint(std::int64_t v) { return m_w.sint(v), *this; }
    Msg& f64(double v) { return m_w.f64(v), *this; }
    Msg& f32(float v) { return m_w.f32(v), *this; }
    Msg& raw(std::initializer_list<std::uint8_t> bytes) {
        m_raw_tail.insert(m_raw_tail.end(), bytes.begin(), bytes.end());
        // Flushed at once, so that values written later land behind these bytes.
        flush();
        return *this;
    }
    Msg& repeat(std::uint8_t byte, std::size_t count) {
        m_raw_tail.insert(m_raw_tail.end(), count, byte);
        flush();
        return *this;
    }

    Bytes bytes() {
        // Returns a copy, so the builder can be extended and read again.
        flush();
        return m_out;
    }
    operator Bytes() { return bytes(); }

private:
    void flush() {
        // Writer output goes ahead of the raw tail because it was written first. This relies on
        // take handing over each byte only once.
        auto written = m_w.take();
        m_out.insert(m_out.end(), written.begin(), written.end());
        m_out.insert(m_out.end(), m_raw_tail.begin(), m_raw_tail.end());
        m_raw_tail.clear();
    }

    zeradeza_client::wire::Writer m_w;
    Bytes m_out;
    Bytes m_raw_tail;
};

inline Msg msg() {
    return {};
}

} // namespace zc_test
