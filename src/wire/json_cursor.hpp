// A strict reader for JSON documents of a known shape, read front to back
// without building a tree. Callers walk the document with `each_field` and
// `each_element` and read the leaves they expect; the first fault stops the
// walk and is described with the line and column where it was noticed, in
// the words a typed JSON decoder uses ("invalid type: null, expected a
// string", "missing field `name`").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::wire {

class JsonCursor {
public:
    explicit JsonCursor(std::string_view text) : m_text(text) {}

    // Records the first fault at the cursor and answers false, so readers can
    // `return fail(...)`.
    bool fail(std::string what);
    bool failed() const { return m_error.has_value(); }
    // "{fault} at line {} column {}" of the first fault.
    std::string describe() const;

    void skip_white_space();
    // True when the next character after white space is `c`.
    bool at(char c);
    bool expect(char c, std::string_view expected);
    // After the document's value: only white space may follow.
    bool finish();

    // "invalid type: {kind}, expected {expected}" for the value at the cursor.
    bool invalid_type(std::string_view expected);

    std::optional<std::string> string_value(std::string_view expected);
    std::optional<std::uint64_t> u64_value();
    // Skips one JSON value of any kind, checking its syntax.
    bool skip_value(int depth = 0);
    // The raw text of the value skipped last by `skip_raw_value`.
    std::optional<std::string_view> skip_raw_value();

    // Calls `element(index)` for each element of a JSON array at the cursor.
    template <typename F> bool each_element(std::string_view expected, F&& element) {
        if (!at('[')) return invalid_type(expected);
        ++m_pos;
        if (at(']')) {
            ++m_pos;
            return true;
        }
        for (std::size_t index = 0;; ++index) {
            if (!element(index)) return false;
            if (at(',')) {
                ++m_pos;
                continue;
            }
            return expect(']', "`,` or `]`");
        }
    }

    // Calls `field(key)` with each key of a JSON object at the cursor; the
    // callback reads or skips the value.
    template <typename F> bool each_field(std::string_view expected, F&& field) {
        if (!at('{')) return invalid_type(expected);
        ++m_pos;
        if (at('}')) {
            ++m_pos;
            return true;
        }
        for (;;) {
            auto key = string_value("a string key");
            if (!key) return false;
            if (!expect(':', "`:`")) return false;
            if (!field(*key)) return false;
            if (at(',')) {
                ++m_pos;
                continue;
            }
            return expect('}', "`,` or `}`");
        }
    }

private:
    struct Fault {
        std::string what;
        std::size_t offset;
    };

    std::string kind_here() const;
    std::optional<std::string_view> raw_string();
    bool literal(std::string_view word);
    bool number();

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::optional<Fault> m_error;
};

} // namespace zeradeza_client::wire
