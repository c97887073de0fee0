/*
 * Walks UTF-8 with ICU's macros, which work on int32_t offsets, so a text's length must fit in
 * one. Trimming, splitting and slicing return views into the argument, whose bytes must outlive
 * them; case conversion and utf8_lossy build new strings. Decoding yields a negative character for
 * ill-formed bytes, which the white space helpers treat as text, is_valid_utf8 refuses and
 * utf8_lossy replaces.
 */
#include "support/unicode_text.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace zeradeza_client::support {

std::string_view trim_white_space(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // `start` moves only after this test, so the character that ends the loop stays in the
        // text. A text of nothing but blanks runs to the end and leaves an empty view.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    return trim_white_space_end(text.substr(static_cast<std::size_t>(start)));
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    std::vector<std::string_view> pieces;
    // A negative start means that no piece is open. In "ab c" the blank at 2 closes "ab", and "c",
    // with no blank after it, is added after the loop.
    int32_t start = -1;
    int32_t at = 0;
    while (at < length) {
        const int32_t here = at;
        UChar32 c;
        U8_NEXT(s, at, length, c);
        const bool blank = c >= 0 && u_isUWhiteSpace(c);
        if (!blank && start < 0) start = here;
        if (blank && start >= 0) {
            pieces.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(here - start)));
            start = -1;
        }
    }
    if (start >= 0) pieces.push_back(text.substr(static_cast<std::size_t>(start)));
    return pieces;
}

std::string_view trim_white_space_end(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto end = static_cast<int32_t>(text.size());
    while (end > 0) {
        int32_t previous = end;
        UChar32 c;
        // The macro moves `previous` back to the start of the character before it, and `end`
        // follows only when that character is blank.
        U8_PREV(s, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

std::string_view last_scalars(std::string_view text, std::size_t count) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto start = static_cast<int32_t>(text.size());
    for (std::size_t i = 0; i < count && start > 0; ++i) {
        // Steps back over a whole character, so the cut never splits one: for "aé", 3 bytes long,
        // one step goes from 3 to 1.
        U8_BACK_1(s, 0, start);
    }
    return text.substr(static_cast<std::size_t>(start));
}

std::string to_upper_unicode(std::string_view text) {
    // Ill-formed bytes come out as U+FFFD, since fromUTF8 substitutes it.
    auto upper = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result the same everywhere; under a Turkish one, "i" would become
    // a dotted capital I.
    upper.toUpper(icu::Locale::getRoot());
    std::string out;
    upper.toUTF8String(out);
    return out;
}

std::string to_lower_unicode(std::string_view text) {
    // Names are nearly always ASCII, and lower-casing them is on the path
    // of every statement of a schema dump.
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        return support::ascii_lower(text);
    }
    auto lower = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    lower.toLower(icu::Locale::getRoot());
    std::string out;
    lower.toUTF8String(out);
    return out;
}

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        // Cells are mostly ASCII, which needs no decoding: eight bytes
        // without a high bit at a time.
        constexpr std::uint64_t HIGH_BITS = 0x8080808080808080;
        if (length - i >= 8) {
            std::uint64_t word = 0;
            // memcpy is used because the address need not be aligned for a 64-bit read. Byte order
            // does not matter, as the mask is the same for each byte.
            std::memcpy(&word, s + i, sizeof word);
            if ((word & HIGH_BITS) == 0) {
                i += 8;
                continue;
            }
        }
        // Reached with a non-ASCII byte in the next eight, or with fewer than eight left. One
        // character is decoded, then the loop tries the wide step again.
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    auto length = static_cast<int32_t>(bytes.size());
    std::string out;
    out.reserve(bytes.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            // These bytes are U+FFFD in UTF-8. U8_NEXT has already moved past the ill-formed
            // sequence, so the loop goes on.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t end = 0;
    for (std::size_t i = 0; i < count && end < length; ++i) {
        // Moves over a whole character and stops at `length`, even when the last sequence is cut
        // short.
        U8_FWD_1(s, end, length);
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

} // namespace zeradeza_client::support
