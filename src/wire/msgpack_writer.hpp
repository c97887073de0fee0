// Writes MessagePack values in their shortest forms, for command results.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zeradeza_client::wire {

class Writer {
public:
    void nil() { m_out.push_back(0xc0); }
    void boolean(bool value) { m_out.push_back(value ? 0xc3 : 0xc2); }
    // Positive fixint, then uint 8, 16, 32 or 64, whichever holds the value.
    void uint(std::uint64_t value);
    // Non-negative values as `uint`; negative ones as negative fixint or int 8 to 64.
    void sint(std::int64_t value);
    void f32(float value);
    void f64(double value);
    void str(std::string_view text);
    void bin(std::span<const std::uint8_t> bytes);
    void array_header(std::uint32_t count);
    void map_header(std::uint32_t count);

    const std::vector<std::uint8_t>& bytes() const { return m_out; }
    std::vector<std::uint8_t> take() { return std::move(m_out); }

private:
    void put_be(std::uint64_t value, int width);

    std::vector<std::uint8_t> m_out;
};

} // namespace zeradeza_client::wire
