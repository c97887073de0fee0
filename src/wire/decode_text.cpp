// Wording and formatting of the decoding failure texts.
#include "wire/decode_text.hpp"

#include <fmt/format.h>
#include <tirlo/quoted_literal.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zeradeza_client::wire {

// Turns the pieces of a refusal (a marker byte, a value, a name, a UTF-8 fault) into the message
// handed back to the caller. The unexpected_* functions make the phrase that invalid_type and
// invalid_value put before "expected", while wrong_marker and unknown_variant build on marker_name
// and names_list. UTF-8 checks run through find_utf8_fault, whose result feeds both
// utf8_fault_detail and the loop in utf8_lossy. No state is kept between calls.
std::string marker_name(std::uint8_t marker) {
    if (marker <= 0x7f) return fmt::format("FixPos({})", marker);
    if (marker <= 0x8f) return fmt::format("FixMap({})", marker & 0x0f);
    if (marker <= 0x9f) return fmt::format("FixArray({})", marker & 0x0f);
    // Five low bits hold the length here, against four for maps and arrays: 0xa5 gives FixStr(5).
    if (marker <= 0xbf) return fmt::format("FixStr({})", marker & 0x1f);
    // The signed cast recovers the negative number: 0xff gives -1 and 0xe0 gives -32. This test
    // must come before the table lookup, which covers only 0xc0 to 0xdf.
    if (marker >= 0xe0) return fmt::format("FixNeg({})", static_cast<std::int8_t>(marker));
    // Position is the marker minus 0xc0, so the order must not change: 0xd9 is entry 25, Str8.
    static constexpr std::array<std::string_view, 32> NAMES = {
        "Null",     "Reserved", "False", "True",  "Bin8",    "Bin16",   "Bin32",   "Ext8",
        "Ext16",    "Ext32",    "F32",   "F64",   "U8",      "U16",     "U32",     "U64",
        "I8",       "I16",      "I32",   "I64",   "FixExt1", "FixExt2", "FixExt4", "FixExt8",
        "FixExt16", "Str8",     "Str16", "Str32", "Array16", "Array32", "Map16",   "Map32",
    };
    return std::string(NAMES[marker - 0xc0]);
}

namespace {

// Bytes a sequence starting with `first` must have; 0 for bytes that never start one.
std::size_t utf8_width(std::uint8_t first) {
    if (first < 0x80) return 1;
    // 0x80 to 0xbf are continuation bytes, and 0xc0 and 0xc1 could only begin overlong forms of
    // ASCII.
    if (first < 0xc2) return 0;
    if (first < 0xe0) return 2;
    if (first < 0xf0) return 3;
    if (first < 0xf5) return 4;
    return 0;
}

bool is_continuation(std::uint8_t byte) {
    return (byte & 0xc0) == 0x80;
}

// The second byte's range depends on the first byte so that overlong forms,
// surrogates and code points above U+10FFFF are all refused at that byte.
bool second_byte_fits(std::uint8_t first, std::uint8_t second) {
    switch (first) {
    case 0xe0:
        return second >= 0xa0 && second <= 0xbf;
    // 0xed 0xa0 would begin U+D800, the first surrogate, so the range stops at 0x9f.
    case 0xed:
        return second >= 0x80 && second <= 0x9f;
    case 0xf0:
        return second >= 0x90 && second <= 0xbf;
    case 0xf4:
        return second >= 0x80 && second <= 0x8f;
    default:
        return is_continuation(second);
    }
}

} // namespace

std::optional<Utf8Fault> find_utf8_fault(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t first = bytes[i];
        const std::size_t width = utf8_width(first);
        if (width == 1) {
            ++i;
            continue;
        }
        if (width == 0) return Utf8Fault{i, 1};
        for (std::size_t k = 1; k < width; ++k) {
            // Reached only when every byte present so far fits: e2 82 at the end is incomplete,
            // while e2 28 is already a fault of length 1.
            if (i + k >= n) return Utf8Fault{i, std::nullopt};
            const bool fits = k == 1 ? second_byte_fits(first, bytes[i + k]) : is_continuation(bytes[i + k]);
            // The length counts the bytes accepted before the misfit, not the misfit itself, which
            // may start a new character: e2 82 41 gives length 2 and leaves 41.
            if (!fits) return Utf8Fault{i, k};
        }
        i += width;
    }
    return std::nullopt;
}

std::string utf8_fault_detail(const Utf8Fault& fault) {
    if (fault.error_len) {
        return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *fault.error_len, fault.valid_up_to);
    }
    return fmt::format("incomplete utf-8 byte sequence from index {}", fault.valid_up_to);
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    while (!bytes.empty()) {
        auto fault = find_utf8_fault(bytes);
        const std::size_t good = fault ? fault->valid_up_to : bytes.size();
        out.append(reinterpret_cast<const char*>(bytes.data()), good);
        if (!fault) break;
        out.append("\xef\xbf\xbd");
        // A fault length is at least 1, so the loop always advances. For 41 ff 42 it skips two
        // bytes and goes on at 42; an incomplete tail becomes a single U+FFFD and ends the loop.
        bytes = bytes.subspan(fault->error_len ? good + *fault->error_len : bytes.size());
    }
    return out;
}

std::string float_text(double value) {
    // NaN and infinities must leave here, since the code below relies on digits and an 'e'.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Shortest round-trip digits come in scientific form; they are then laid
    // out in plain decimal, never with an exponent.
    std::array<char, 64> buffer{};
    // A double needs at most 17 digits, so with sign, point and exponent the text takes at most 24
    // characters of the buffer.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    std::string_view sci(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const auto e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits.push_back(c);
    }
    const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
    // One digit is always kept, so zero stays "0" and comes out as "0.0".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // The decimal point goes after `point` digits.
    const int point = exponent + 1;
    // 0.00125 has digits 125 and exponent -3, so point is -2 and two zeros follow "0.".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // 1500 has digits 15 and point 4: two zeros are added, then ".0".
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        // 12.5 has digits 125 and point 2, so the split falls after 12.
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string names_list(std::span<const std::string_view> names) {
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// Callers widen smaller integers first, as in std::uint64_t{byte}; a bare uint8_t would be
// ambiguous between the two overloads.
std::string unexpected_integer(std::uint64_t value) {
    return fmt::format("integer `{}`", value);
}
std::string unexpected_integer(std::int64_t value) {
    return fmt::format("integer `{}`", value);
}
std::string unexpected_boolean(bool value) {
    return fmt::format("boolean `{}`", value);
}
std::string unexpected_float(double value) {
    // float_text is used because fmt's default form may switch to an exponent, as in 1e+300.
    return fmt::format("floating point `{}`", float_text(value));
}
std::string unexpected_string(std::string_view text) {
    return "string " + tirlo::quoted_literal(text);
}

std::string invalid_type(std::string_view unexpected, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}
// Used when the kind is right but the range is not: 300 read as u8 gives "invalid value: integer
// `300`, expected u8".
std::string invalid_value(std::string_view unexpected, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}
// The position is the zero-based index of the first absent element, which equals the number
// received: two of three arguments give "invalid length 2".
std::string invalid_length(std::size_t position, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", position, expected);
}
std::string length_mismatch(std::uint64_t expected_count) {
    return fmt::format("array had incorrect length, expected {}", expected_count);
}
std::string wrong_marker(std::uint8_t marker) {
    return "wrong msgpack marker " + marker_name(marker);
}
std::string invalid_utf8(const Utf8Fault& fault) {
    return "string found to be invalid utf8: " + utf8_fault_detail(fault);
}
std::string missing_field(std::string_view name) {
    return fmt::format("missing field `{}`", name);
}
std::string duplicate_field(std::string_view name) {
    return fmt::format("duplicate field `{}`", name);
}
// The text goes between the backticks unchanged, unlike in unexpected_string, which passes it
// through quoted_literal.
std::string unknown_variant(std::string_view text, std::span<const std::string_view> names) {
    return fmt::format("unknown variant `{}`, expected {}", text, names_list(names));
}

} // namespace zeradeza_client::wire
