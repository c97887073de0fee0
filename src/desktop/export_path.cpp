/*
 * Turns arbitrary text into one path component and joins it with a time stamp and an extension
 * into a file name. sanitize_name_part decodes the text code point by code point, while
 * export_file_name formats its parts as given, so the name must have been sanitized beforehand.
 */
#include "desktop/export_path.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>

namespace zeradeza_client::desktop {

namespace {

bool keeps_character(UChar32 c) {
    if (c == '-') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

} // namespace

std::string sanitize_name_part(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        // U8_NEXT moves offset past the sequence it read and makes c negative for ill-formed
        // input, so the loop advances even on broken bytes. "é.b" becomes "é_b", with the two
        // bytes of é copied unchanged.
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0 && keeps_character(c))
            out.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        else
            out.push_back('_');
    }
    return out;
}

std::string sanitize_export_name(std::string_view name) {
    auto out = sanitize_name_part(name);
    if (out.empty()) return "export";
    return out;
}

std::int64_t unix_seconds_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::string export_file_name(std::string_view safe_name, std::int64_t seconds, std::string_view extension,
                             unsigned attempt) {
    // Attempts 0 and 1 both give the plain name; attempt 2 of "report" at 1700000000 with "csv"
    // gives "report-1700000000-2.csv".
    if (attempt <= 1) return fmt::format("{}-{}.{}", safe_name, seconds, extension);
    return fmt::format("{}-{}-{}.{}", safe_name, seconds, attempt, extension);
}

} // namespace zeradeza_client::desktop
