// Secret redaction for the query history.
#include "db/sql/redact.hpp"

#include "db/sql/text_scan.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace zeradeza_client::db::sql {

namespace {

constexpr std::string_view REDACTED = "<redacted>";

// The script as characters: where each starts in the bytes, and its full
// upper-case form when that is one character.
struct UpperText {
    std::vector<std::size_t> offsets;
    std::vector<char32_t> upper;
    bool expanded = false;
};

// The full upper-case mapping of one character, or nothing when it is more
// than one character. The root locale keeps the mapping free of context, so
// upper-casing character by character equals upper-casing the whole text.
std::optional<char32_t> full_upper(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    if (c == INVALID_CHAR) return c;
    std::array<UChar, 2> source{};
    std::int32_t source_length = 0;
    UBool error = false;
    U16_APPEND(source.data(), source_length, 2, static_cast<UChar32>(c), error);
    if (error) return std::nullopt;
    std::array<UChar, 8> result{};
    UErrorCode status = U_ZERO_ERROR;
    auto length = u_strToUpper(result.data(), static_cast<std::int32_t>(result.size()), source.data(), source_length,
                               "", &status);
    // A mapping too long for the buffer is certainly longer than one character.
    if (U_FAILURE(status) || length < 1) return std::nullopt;
    std::int32_t index = 0;
    UChar32 first = 0;
    U16_NEXT(result.data(), index, length, first);
    if (index != length) return std::nullopt;
    return static_cast<char32_t>(first);
}

UpperText upper_case(std::string_view script) {
    UpperText text;
    text.offsets.reserve(script.size());
    text.upper.reserve(script.size());
    std::size_t pos = 0;
    while (pos < script.size()) {
        auto c = decode_char(script, pos);
        auto upper = full_upper(c.value);
        if (!upper) {
            text.expanded = true;
            return text;
        }
        text.offsets.push_back(pos);
        text.upper.push_back(*upper);
        pos += c.size;
    }
    return text;
}

bool upper_matches(const UpperText& text, std::size_t index, std::string_view word) {
    if (text.upper.size() - index < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (text.upper[index + i] != static_cast<char32_t>(word[i])) return false;
    }
    return true;
}

// The character index at which White_Space and comments starting at byte
// `pos` end, when there is at least one of them.
std::optional<std::size_t> after_gap(std::string_view script, const UpperText& text, std::size_t pos) {
    auto start = pos;
    while (pos < script.size()) {
        if (auto after = comment_end(script, pos); after != pos) {
            pos = after;
            continue;
        }
        auto c = decode_char(script, pos);
        if (!is_white_space(c.value)) break;
        pos += c.size;
    }
    if (pos == start) return std::nullopt;
    return static_cast<std::size_t>(std::lower_bound(text.offsets.begin(), text.offsets.end(), pos) -
                                    text.offsets.begin());
}

// Whether a keyword starts at character `index`. The two-word keywords
// accept any White_Space or comments between their words, as the server does.
bool keyword_at(std::string_view script, const UpperText& text, std::size_t index) {
    if (upper_matches(text, index, "PASSWORD")) return true;
    constexpr std::string_view IDENTIFIED = "IDENTIFIED";
    if (!upper_matches(text, index, IDENTIFIED)) return false;
    auto word_end = index + IDENTIFIED.size();
    if (word_end == text.upper.size()) return false;
    auto next = after_gap(script, text, text.offsets[word_end]);
    return next && (upper_matches(text, *next, "BY") || upper_matches(text, *next, "WITH"));
}

// Where redaction starts for a keyword at byte `keyword`: the keyword itself,
// or the opening quote of the literal it stands in. Starting inside a literal
// would read its closing quote as an opening one and leave the next literal,
// which may be the password, in clear ("note = 'new password', pw = 'x'").
std::size_t redaction_start(std::string_view script, std::size_t keyword) {
    std::size_t pos = 0;
    while (pos < keyword) {
        char c = script[pos];
        if (c == '\'' || c == '"' || c == '`') {
            auto end = quoted_end(script, pos);
            if (end > keyword) return c == '`' ? keyword : pos;
            pos = end;
            continue;
        }
        // The server runs what an executable comment holds, so its literals
        // are literals.
        if (auto code = executable_comment_code(script, pos); code != pos) {
            pos = code;
            continue;
        }
        if (auto after = comment_end(script, pos); after != pos) {
            if (after > keyword) return keyword;
            pos = after;
            continue;
        }
        ++pos;
    }
    return keyword;
}

std::string redact_from(std::string_view script, std::size_t start) {
    std::string out;
    out.reserve(script.size());
    out.append(script.substr(0, start));
    std::size_t pos = start;
    while (pos < script.size()) {
        char c = script[pos];
        if (c == '\'' || c == '"') {
            pos = redact_literal(script, pos, out);
        } else {
            out.push_back(c);
            ++pos;
        }
    }
    return out;
}

} // namespace

std::size_t redact_literal(std::string_view script, std::size_t pos, std::string& out) {
    char quote = script[pos];
    out.push_back(quote);
    out.append(REDACTED);
    out.push_back(quote);
    return quoted_end(script, pos);
}

std::string redact_secrets(std::string_view script) {
    auto text = upper_case(script);
    if (text.expanded) return redact_from(script, 0);
    for (std::size_t index = 0; index < text.upper.size(); ++index) {
        if (keyword_at(script, text, index)) return redact_from(script, redaction_start(script, text.offsets[index]));
    }
    return std::string(script);
}

} // namespace zeradeza_client::db::sql
