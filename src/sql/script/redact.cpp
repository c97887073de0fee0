// Secret redaction for the query history.
#include "sql/script/redact.hpp"

#include "sql/script/script_reading.hpp"
#include "sql/script/text_scan.hpp"
#include "support/ascii_case.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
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
std::optional<std::size_t> after_gap(std::string_view script, std::size_t pos, const Quoting& quoting) {
    auto start = pos;
    while (pos < script.size()) {
        if (auto after = quoting.comment_end(script, pos); after != pos) {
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
bool keyword_at(std::string_view script, std::size_t pos, const Quoting& quoting) {
    if (upper_word_end(script, pos, "PASSWORD")) return true;
    auto identified = upper_word_end(script, pos, "IDENTIFIED");
    if (!identified) return false;
    auto next = after_gap(script, *identified, quoting);
    return next && (upper_word_end(script, *next, "BY") || upper_word_end(script, *next, "WITH"));
}

bool is_literal_quote(char c) {
    return c == '\'' || c == '"';
}

// Where redaction starts for a keyword at byte `keyword`: the keyword itself,
// or the start of the literal or comment it stands in, or the end of the
// quoted name it stands in (a name is never blanked). Starting inside any of
// them would read its closing quote as an opening one and leave the next
// literal, which may be the password, in clear ("note = 'new password', pw =
// 'x'").
std::size_t redaction_start(std::string_view script, std::size_t keyword, const Quoting& quoting) {
    std::size_t pos = 0;
    while (pos < keyword) {
        if (auto end = quoting.quoted_end(script, pos); end != pos) {
            if (end > keyword) return is_literal_quote(script[pos]) ? pos : end;
            pos = end;
            continue;
        }
        // The server runs what an executable comment holds, so its literals
        // are literals.
        if (auto code = quoting.executable_code(script, pos); code != pos) {
            pos = code;
            continue;
        }
        if (auto after = quoting.comment_end(script, pos); after != pos) {
            if (after > keyword) return pos;
            pos = after;
            continue;
        }
        ++pos;
    }
    return keyword;
}

// The end of the quoted run that opens with the quote at `pos` inside a
// comment that ends at `bound`: a comment holds no literal, but a password
// typed into one is quoted all the same, so the run is blanked without
// letting it reach past the comment.
std::size_t comment_run_end(std::string_view script, std::size_t pos, std::size_t bound) {
    // A line comment's own line feed stays.
    if (bound > pos + 1 && script[bound - 1] == '\n') --bound;
    auto close = script.substr(0, bound).find(script[pos], pos + 1);
    return close == std::string_view::npos ? bound : close + 1;
}

// Walks `script` from byte `start` in redaction mode, handing each secret
// run (a string literal, or a quoted run inside a comment: its opening quote
// at `begin`, `end` just after its closing quote or where it had to stop) to
// `secret(begin, end)` and everything else to `plain(begin, end)`. Quoted
// names are plain, whole, so a quote inside one opens nothing.
template <class Secret, class Plain>
void walk_secrets(std::string_view script, std::size_t start, const Quoting& quoting, Secret secret, Plain plain) {
    std::size_t pos = start;
    while (pos < script.size()) {
        if (auto end = quoting.quoted_end(script, pos); end != pos) {
            if (is_literal_quote(script[pos])) {
                secret(pos, end);
            } else {
                plain(pos, end);
            }
            pos = end;
            continue;
        }
        // What an executable comment holds is code; only its opener is not.
        if (auto code = quoting.executable_code(script, pos); code != pos) {
            plain(pos, code);
            pos = code;
            continue;
        }
        if (auto after = quoting.comment_end(script, pos); after != pos) {
            while (pos < after) {
                if (is_literal_quote(script[pos])) {
                    auto end = comment_run_end(script, pos, after);
                    secret(pos, end);
                    pos = end;
                } else {
                    plain(pos, pos + 1);
                    ++pos;
                }
            }
            continue;
        }
        plain(pos, pos + 1);
        ++pos;
    }
}

std::string redact_from(std::string_view script, std::size_t start, const Quoting& quoting) {
    std::string out;
    out.reserve(script.size());
    out.append(script.substr(0, start));
    walk_secrets(
        script, start, quoting,
        [&](std::size_t begin, std::size_t) {
            out.push_back(script[begin]);
            out.append(REDACTED);
            out.push_back(script[begin]);
        },
        [&](std::size_t begin, std::size_t end) { out.append(script.substr(begin, end - begin)); });
    return out;
}

// The secret-bearing literals of `script`, from byte `start` on: the text
// between their quotes as written.
std::vector<std::string_view> literals_from(std::string_view script, std::size_t start, const Quoting& quoting) {
    std::vector<std::string_view> bodies;
    walk_secrets(
        script, start, quoting,
        [&](std::size_t begin, std::size_t end) {
            const bool closed = end > begin + 1 && script[end - 1] == script[begin];
            auto body = script.substr(begin + 1, (closed ? end - 1 : end) - (begin + 1));
            if (!body.empty()) bodies.push_back(body);
        },
        [](std::size_t, std::size_t) {});
    return bodies;
}

std::optional<std::size_t> redaction_start_of(std::string_view script, const Quoting& quoting) {
    // A script of ASCII alone upper-cases byte for byte, so it holds a
    // keyword only where its bytes spell one in either case; a long script
    // of plain statements is told so at a glance rather than letter by letter.
    const bool ascii =
        std::all_of(script.begin(), script.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && !support::ascii_icontains(script, "PASSWORD") && !support::ascii_icontains(script, "IDENTIFIED"))
        return std::nullopt;
    if (upper_case_expands(script)) return 0;
    for (std::size_t pos = 0; pos < script.size(); pos += decode_char(script, pos).size) {
        if (keyword_at(script, pos, quoting)) return redaction_start(script, pos, quoting);
    }
    return std::nullopt;
}

// Blanks in `out` every secret body that redaction of `script` under
// `quoting` would blank, wherever `out` holds it.
void blank_bodies(std::string& out, std::string_view script, const Quoting& quoting) {
    auto start = redaction_start_of(script, quoting);
    if (!start) return;
    for (auto body : literals_from(script, *start, quoting)) {
        for (auto found = out.find(body); found != std::string::npos; found = out.find(body, found + REDACTED.size())) {
            out.replace(found, body.size(), REDACTED);
        }
    }
}

// The readings a history text is redacted under: every reading the session
// may give it, and every reading of a MySQL-protocol session once the script
// may change its sql_mode, since the statements after that are read by the
// new mode.
std::vector<Quoting> redaction_readings(std::string_view script, const SessionReading& reading) {
    if (!may_change_reading(script, reading.engine())) return reading.possible(script);
    return SessionReading::unsettled(reading.engine()).possible(script);
}

} // namespace

std::size_t redact_literal(std::string_view script, std::size_t pos, std::string& out, const Quoting& quoting) {
    char quote = script[pos];
    out.push_back(quote);
    out.append(REDACTED);
    out.push_back(quote);
    auto end = quoting.quoted_end(script, pos);
    return end != pos ? end : pos + 1;
}

std::string redact_secrets(std::string_view script, const Quoting& quoting) {
    auto start = redaction_start_of(script, quoting);
    return start ? redact_from(script, *start, quoting) : std::string(script);
}

std::string redact_secrets(std::string_view script, const SessionReading& reading) {
    const auto readings = redaction_readings(script, reading);
    auto out = redact_secrets(script, readings.front());
    for (std::size_t i = 1; i < readings.size(); ++i)
        blank_bodies(out, script, readings[i]);
    return out;
}

std::string redact_secrets_quoted(std::string_view text, std::string_view script, const SessionReading& reading) {
    const auto readings = redaction_readings(script, reading);
    auto out = redact_secrets(text, readings.front());
    for (const auto& quoting : readings)
        blank_bodies(out, script, quoting);
    return out;
}

} // namespace zeradeza_client::sql::script
