/*
 * Converts between UTF-16 bytes and generalized UTF-8. Towards UTF-8, utf8_from_utf16 joins
 * surrogate pairs and keeps or replaces a lone half. The other way, each_code_unit decodes with
 * next_code_point and hands code units to a callback, so the validity check and the conversion
 * share one definition of well-formed text. text_bytes_in sits on top and picks between copying,
 * converting and refusing.
 */
#include "support/unicode_encoding.hpp"

#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"

namespace zeradeza_client::support {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code unit at byte `at` of `utf16`.
char32_t unit_at(std::string_view utf16, std::size_t at, UnicodeEncoding order) {
    // The unsigned casts keep a byte of 0x80 or more from being sign-extended over the other half
    // of the unit. The caller must make sure that at + 1 is still inside the text.
    const auto first = static_cast<unsigned char>(utf16[at]);
    const auto second = static_cast<unsigned char>(utf16[at + 1]);
    return order == UnicodeEncoding::Utf16be ? char32_t(first << 8 | second) : char32_t(second << 8 | first);
}

void append_unit(std::string& out, char32_t unit, UnicodeEncoding order) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    if (order == UnicodeEncoding::Utf16be) {
        out += high;
        out += low;
    } else {
        out += low;
        out += high;
    }
}

// The UTF-8 form of `c`, which may be a lone surrogate.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC here. Surrogates fall in this range too, and so get their three
        // bytes without a case of their own.
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of `utf16`, a lone surrogate as itself or as
// `lone_surrogate` when one is given.
std::string utf8_from_utf16(std::string_view utf16, UnicodeEncoding order, std::optional<char32_t> lone_surrogate) {
    std::string out;
    out.reserve(utf16.size());
    // Clearing the lowest bit rounds down to whole units: 5 bytes give 4, so unit_at never reads
    // past the end.
    const std::size_t end = utf16.size() & ~std::size_t{1};
    for (std::size_t at = 0; at < end; at += 2) {
        char32_t c = unit_at(utf16, at, order);
        if (is_high_surrogate(c) && at + 2 < end) {
            const char32_t next = unit_at(utf16, at + 2, order);
            if (is_low_surrogate(next)) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step below,
                // with the loop's own, passes both halves; a high half with no low one after it
                // stays as it is, and the next unit is read on its own.
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                at += 2;
            }
        }
        // A joined pair is at least 0x10000 by now, so only a lone half can match.
        if (is_surrogate(c) && lone_surrogate) c = *lone_surrogate;
        append_utf8(out, c);
    }
    return out;
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The next code point of generalized UTF-8 `text` from byte `at`, which it
// moves past it; none for bytes that are no code point's.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
    // The caller must keep `at` below the size. On failure `at` stays where it was.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    // C0 and C1 could start only overlong forms, and F5 and above only values past U+10FFFF, so
    // neither is accepted as a lead byte, nor is a continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(byte)) return std::nullopt;
        c = c << 6 | (byte & 0x3F);
    }
    // Overlong forms fail on `least`: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 decodes to
    // 0x110000 and fails on the upper limit. Surrogates pass, which is what makes this the
    // generalized form.
    if (c < least || c > 0x10FFFF) return std::nullopt;
    at += length;
    return c;
}

// Calls `unit` with each code unit of generalized UTF-8 `text`; false when
// `text` is not generalized UTF-8.
template <typename Unit> bool each_code_unit(std::string_view text, Unit unit) {
    bool after_high = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = next_code_point(text, at);
        if (!c) return false;
        // A pair written as two lone halves is no text's generalized form:
        // the pair is one code point, written as such.
        if (after_high && is_low_surrogate(*c)) return false;
        // With this flag ED A0 BD ED B8 80 is refused, while F0 9F 98 80, the same pair as one
        // code point, is accepted.
        after_high = is_high_surrogate(*c);
        if (*c < 0x10000) {
            unit(*c);
        } else {
            // For U+1F600 the offset is 0xF600: its upper bits 0x3D give D83D and its lower ten,
            // 0x200, give DE00.
            unit(0xD800 + ((*c - 0x10000) >> 10));
            unit(0xDC00 + ((*c - 0x10000) & 0x3FF));
        }
    }
    return true;
}

} // namespace

std::string_view encoding_name(UnicodeEncoding encoding) {
    switch (encoding) {
    case UnicodeEncoding::Utf8:
        break;
    case UnicodeEncoding::Utf16le:
        return "UTF-16le";
    case UnicodeEncoding::Utf16be:
        return "UTF-16be";
    }
    return "UTF-8";
}

std::optional<UnicodeEncoding> encoding_named(std::string_view name) {
    for (const auto encoding : {UnicodeEncoding::Utf8, UnicodeEncoding::Utf16le, UnicodeEncoding::Utf16be})
        if (ascii_iequals(name, encoding_name(encoding))) return encoding;
    return std::nullopt;
}

bool is_utf16(UnicodeEncoding encoding) {
    return encoding != UnicodeEncoding::Utf8;
}

std::string generalized_utf8(std::string_view utf16, UnicodeEncoding order) {
    return utf8_from_utf16(utf16, order, std::nullopt);
}

std::string utf8_lossy_from_utf16(std::string_view utf16, UnicodeEncoding order) {
    return utf8_from_utf16(utf16, order, REPLACEMENT);
}

bool is_generalized_utf8(std::string_view text) {
    return each_code_unit(text, [](char32_t) {});
}

std::optional<std::string> utf16_bytes(std::string_view text, UnicodeEncoding order) {
    std::string out;
    // Twice the length always suffices: one byte of ASCII becomes two, and longer sequences grow
    // by less or not at all.
    out.reserve(text.size() * 2);
    // The callback may have run for the units before a malformed sequence, so the partial output
    // is dropped.
    if (!each_code_unit(text, [&](char32_t unit) { append_unit(out, unit, order); })) return std::nullopt;
    return out;
}

std::optional<std::string> text_bytes_in(std::string_view text, UnicodeEncoding from, UnicodeEncoding to) {
    if (is_valid_utf8(text)) {
        if (!is_utf16(to)) return std::string(text);
        return utf16_bytes(text, to);
    }
    // The text is not valid UTF-8 from here on, so it can only stay among files of its own kind.
    if (is_utf16(from) != is_utf16(to)) return std::nullopt;
    if (!is_utf16(to)) return std::string(text);
    // The byte order may change here, and lone surrogates survive. Bytes that are not generalized
    // UTF-8 still give none.
    return utf16_bytes(text, to);
}

} // namespace zeradeza_client::support
