// Secret redaction for the query history.
#include "sql/script/redact.hpp"

#include "sql/script/text_scan.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <optional>
#include <vector>

namespace zeradeza_client::sql::script {

namespace {

constexpr std::string_view REDACTED = "<redacted>";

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

// True when upper-casing changes the number of characters of `script`.
bool upper_case_expands(std::string_view script) {
    for (std::size_t pos = 0; pos < script.size();) {
        auto c = decode_char(script, pos);
        if (!full_upper(c.value)) return true;
        pos += c.size;
    }
    return false;
}

// When the characters from byte `pos` upper-case one for one to `word`: the
// byte position after them. The script is matched in place rather than
// upper-cased into a copy, so a large script costs no extra memory.
std::optional<std::size_t> upper_word_end(std::string_view script, std::size_t pos, std::string_view word) {
    for (char letter : word) {
        if (pos >= script.size()) return std::nullopt;
        auto c = decode_char(script, pos);
        if (full_upper(c.value) != static_cast<char32_t>(letter)) return std::nullopt;
        pos += c.size;
    }
    return pos;
}

// The position after the White_Space and comments that start at byte `pos`,
// when there is at least one of them.
std::optional<std::size_t> after_gap(std::string_view script, std::size_t pos) {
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
    return pos;
}

// Whether a keyword starts at byte `pos`. The two-word keywords accept any
// White_Space or comments between their words, as the server does.
bool keyword_at(std::string_view script, std::size_t pos) {
    if (upper_word_end(script, pos, "PASSWORD")) return true;
    auto identified = upper_word_end(script, pos, "IDENTIFIED");
    if (!identified) return false;
    auto next = after_gap(script, *identified);
    return next && (upper_word_end(script, *next, "BY") || upper_word_end(script, *next, "WITH"));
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

// The secret-bearing literals of `script`, from byte `start` on: the text
// between their quotes as written.
std::vector<std::string_view> literals_from(std::string_view script, std::size_t start) {
    std::vector<std::string_view> bodies;
    std::size_t pos = start;
    while (pos < script.size()) {
        char c = script[pos];
        if (c != '\'' && c != '"') {
            ++pos;
            continue;
        }
        auto end = quoted_end(script, pos);
        auto closed = end <= script.size() && end > pos + 1 && script[end - 1] == c;
        auto body = script.substr(pos + 1, (closed ? end - 1 : end) - (pos + 1));
        if (!body.empty()) bodies.push_back(body);
        pos = end;
    }
    return bodies;
}

std::optional<std::size_t> redaction_start_of(std::string_view script) {
    if (upper_case_expands(script)) return 0;
    for (std::size_t pos = 0; pos < script.size(); pos += decode_char(script, pos).size) {
        if (keyword_at(script, pos)) return redaction_start(script, pos);
    }
    return std::nullopt;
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
    auto start = redaction_start_of(script);
    return start ? redact_from(script, *start) : std::string(script);
}

std::string redact_secrets_quoted(std::string_view text, std::string_view script) {
    auto out = redact_secrets(text);
    auto start = redaction_start_of(script);
    if (!start) return out;
    for (auto body : literals_from(script, *start)) {
        for (auto found = out.find(body); found != std::string::npos; found = out.find(body, found + REDACTED.size())) {
            out.replace(found, body.size(), REDACTED);
        }
    }
    return out;
}

} // namespace zeradeza_client::sql::script
