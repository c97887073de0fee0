// Positions are counted the way editors count them: lines from 1, columns as
// the number of bytes read on the line up to and including the fault.
#include "wire/json_cursor.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace zeradeza_client::wire {

// Reads JSON by moving one position forward over a text view and checking syntax on the way. m_pos
// and m_error are the shared state: a reader starts at m_pos, leaves it behind what it consumed,
// and reports trouble through fail, which keeps the first fault. string_value and u64_value hand a
// value of the wrong kind to invalid_type, while skip_value passes over any value by recursion.
// Once the outer value is read, finish rules out trailing text, and describe turns a stored fault
// into a line and column.
bool JsonCursor::fail(std::string what) {
    // The fault takes the position of this moment, so a reader that wants to blame the start of a
    // value moves m_pos back before it calls fail.
    if (!m_error) m_error = Fault{std::move(what), m_pos};
    return false;
}

std::string JsonCursor::describe() const {
    if (!m_error) return {};
    std::size_t line = 1;
    std::size_t column = 0;
    const std::size_t end = std::min(m_error->offset + 1, m_text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (m_text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return fmt::format("{} at line {} column {}", m_error->what, line, column);
}

void JsonCursor::skip_white_space() {
    while (m_pos < m_text.size() &&
           (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
        ++m_pos;
}

// White space is consumed even when the answer is false, but the character itself is not, so
// callers advance m_pos themselves after a match.
bool JsonCursor::at(char c) {
    skip_white_space();
    return m_pos < m_text.size() && m_text[m_pos] == c;
}

bool JsonCursor::expect(char c, std::string_view expected) {
    if (!at(c)) return fail(fmt::format("expected {}", expected));
    ++m_pos;
    return true;
}

bool JsonCursor::finish() {
    skip_white_space();
    if (m_pos != m_text.size()) return fail("trailing characters");
    return true;
}

// Judges by the first byte only and does not skip white space, so the caller has to stand on the
// value already.
std::string JsonCursor::kind_here() const {
    if (m_pos >= m_text.size()) return "end of input";
    switch (m_text[m_pos]) {
    case '"':
        return "string";
    case '{':
        return "map";
    case '[':
        return "sequence";
    case 't':
    case 'f':
        return "boolean";
    case 'n':
        return "null";
    default:
        return (m_text[m_pos] == '-' || (m_text[m_pos] >= '0' && m_text[m_pos] <= '9')) ? "number" : "value";
    }
}

bool JsonCursor::invalid_type(std::string_view expected) {
    skip_white_space();
    std::string kind = kind_here();
    // Text that cannot begin a value is a syntax fault, not a type mismatch, so it gets the plain
    // message without a kind.
    if (kind == "value" || kind == "end of input") return fail("expected value");
    return fail(fmt::format("invalid type: {}, expected {}", kind, expected));
}

// Expects m_pos on the opening quote. The view it returns includes both quotes, which lets
// string_value parse it as a complete JSON document.
std::optional<std::string_view> JsonCursor::raw_string() {
    std::size_t start = m_pos;
    ++m_pos;
    while (m_pos < m_text.size()) {
        char c = m_text[m_pos];
        if (c == '"') {
            ++m_pos;
            return m_text.substr(start, m_pos - start);
        }
        if (c == '\\') {
            // Stepping over the escaped character as well keeps \" from ending the string. A
            // backslash as the last byte pushes m_pos one past the end, which the reset after the
            // loop corrects.
            m_pos += 2;
            continue;
        }
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            fail("control character while parsing a string");
            return std::nullopt;
        }
        ++m_pos;
    }
    m_pos = m_text.size();
    fail("EOF while parsing a string");
    return std::nullopt;
}

std::optional<std::string> JsonCursor::string_value(std::string_view expected) {
    if (!at('"')) {
        invalid_type(expected);
        return std::nullopt;
    }
    std::size_t start = m_pos;
    auto raw = raw_string();
    if (!raw) return std::nullopt;
    // The escapes (\uXXXX with surrogate pairs included) are left to a
    // complete JSON decoder.
    auto decoded = nlohmann::json::parse(*raw, nullptr, false);
    // With exceptions turned off, a failed parse yields a discarded value, for which is_string is
    // false.
    if (!decoded.is_string()) {
        m_pos = start;
        fail("invalid escape in string");
        return std::nullopt;
    }
    return decoded.get<std::string>();
}

std::optional<std::uint64_t> JsonCursor::u64_value() {
    skip_white_space();
    // number reads the byte at m_pos without a bounds check, so this test has to come first.
    if (m_pos >= m_text.size() || !(m_text[m_pos] == '-' || (m_text[m_pos] >= '0' && m_text[m_pos] <= '9'))) {
        invalid_type("u64");
        return std::nullopt;
    }
    const std::size_t start = m_pos;
    if (!number()) return std::nullopt;
    const std::string_view raw = m_text.substr(start, m_pos - start);
    // The decision rests on the spelling, not the value: 1.0 and 1e3 are refused although both are
    // whole numbers, and below so is -0.
    if (raw.find_first_of(".eE") != std::string_view::npos) {
        m_pos = start;
        fail(fmt::format("invalid type: floating point `{}`, expected u64", raw));
        return std::nullopt;
    }
    if (raw.front() == '-') {
        m_pos = start;
        fail(fmt::format("invalid value: integer `{}`, expected u64", raw));
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char digit : raw) {
        const auto d = static_cast<std::uint64_t>(digit - '0');
        // Tests before multiplying, so value never wraps. For 18446744073709551615 the last step
        // compares 1844674407370955161 with the same bound and passes; with a final 6 the bound
        // drops to 1844674407370955160 and the number is refused.
        if (value > (UINT64_MAX - d) / 10) {
            m_pos = start;
            fail(fmt::format("number `{}` is too large for u64", raw));
            return std::nullopt;
        }
        value = value * 10 + d;
    }
    return value;
}

bool JsonCursor::literal(std::string_view word) {
    // substr stops at the end of the text, so a cut-off "tru" simply compares unequal. What
    // follows the word is left to the next read, which is where "truex" fails.
    if (m_text.substr(m_pos, word.size()) != word) return fail("expected value");
    m_pos += word.size();
    return true;
}

bool JsonCursor::number() {
    std::size_t start = m_pos;
    if (m_text[m_pos] == '-') ++m_pos;
    // Demands at least one digit, so "-", "1." and "1e+" fail with m_pos where the digit was due.
    auto digits = [&] {
        std::size_t from = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            ++m_pos;
        return m_pos > from;
    };
    if (!digits()) return fail("invalid number");
    if (m_pos < m_text.size() && m_text[m_pos] == '.') {
        ++m_pos;
        if (!digits()) return fail("invalid number");
    }
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        ++m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
        if (!digits()) return fail("invalid number");
    }
    return m_pos > start;
}

bool JsonCursor::skip_value(int depth) {
    // Bounds the recursion. The count starts at 0 with the value being skipped, so containers the
    // caller has already entered are not included.
    if (depth > 128) return fail("recursion limit exceeded");
    skip_white_space();
    if (m_pos >= m_text.size()) return fail("EOF while parsing a value");
    switch (m_text[m_pos]) {
    case '"':
        return raw_string().has_value();
    case 't':
        return literal("true");
    case 'f':
        return literal("false");
    case 'n':
        return literal("null");
    case '[':
        ++m_pos;
        // The empty array is settled before the loop because the loop requires a value after every
        // comma, which makes "[1,]" fail.
        if (at(']')) {
            ++m_pos;
            return true;
        }
        for (;;) {
            if (!skip_value(depth + 1)) return false;
            if (at(',')) {
                ++m_pos;
                continue;
            }
            return expect(']', "`,` or `]`");
        }
    case '{':
        ++m_pos;
        if (at('}')) {
            ++m_pos;
            return true;
        }
        for (;;) {
            // This also catches a trailing comma, as in {"a":1,}, where a closing brace stands in
            // place of the key.
            if (!at('"')) return fail("key must be a string");
            if (!raw_string()) return false;
            if (!expect(':', "`:`")) return false;
            if (!skip_value(depth + 1)) return false;
            if (at(',')) {
                ++m_pos;
                continue;
            }
            return expect('}', "`,` or `}`");
        }
    default:
        if (m_text[m_pos] == '-' || (m_text[m_pos] >= '0' && m_text[m_pos] <= '9')) return number();
        return fail("expected value");
    }
}

std::optional<std::string_view> JsonCursor::skip_raw_value() {
    skip_white_space();
    // Taken after the white space, so the view begins at the value's first byte. It points into
    // the text given to the constructor and lives no longer than that text.
    const std::size_t start = m_pos;
    if (!skip_value()) return std::nullopt;
    return m_text.substr(start, m_pos - start);
}

} // namespace zeradeza_client::wire
