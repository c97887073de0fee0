/*
 * Turns the text of a JSONCompact answer into rows: column names and types from `meta`, cells from
 * `data`. One cursor, m_pos, moves forward through the body, and every reading step starts where
 * the last one stopped. A step that fails records the error and answers false or nullopt; its
 * callers then return at once, so the first error reaches `envelope`, which adds line and column.
 * Cells are not converted to numbers or trees: the reader only finds where a value begins and
 * ends, and `json_cell_text` makes the cell from that slice. The JSON library decodes single
 * strings only.
 */
#include "db/clickhouse/json_compact.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace zeradeza_client::db::clickhouse {
namespace {

// A failure to read, with the offset at which it was noticed.
struct ReadError {
    std::string what;
    std::size_t offset;
};

// Holds a view of the text, so the buffer must outlive the reader. Cursor and error are not reset,
// so one instance reads one text.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // A `max_rows` of 0 means no cap. The cap is applied after the whole body has been read, so a
    // syntax error behind the last wanted row still fails the call.
    std::expected<QueryRows, std::string> envelope(std::uint64_t max_rows) {
        skip_white_space();
        QueryRows rows;
        if (!read_envelope(rows)) return std::unexpected(describe());
        skip_white_space();
        if (m_pos != m_text.size()) {
            fail("trailing characters");
            return std::unexpected(describe());
        }
        // The cast loses nothing: max_rows is below a size_t here.
        if (max_rows != 0 && rows.rows.size() > max_rows) rows.rows.resize(static_cast<std::size_t>(max_rows));
        return rows;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::optional<ReadError> m_error;

    // Keeps the first error, which is the one nearest the cause, and answers false so that a
    // caller can write `return fail(...)`.
    bool fail(std::string what) {
        if (!m_error) m_error = ReadError{std::move(what), m_pos};
        return false;
    }

    // Needs m_error to be set, so each path that answers false must have gone through `fail`.
    // Lines count from 1 and columns count bytes up to and including the one at the offset: offset
    // 2 in a single line of 5 bytes is column 3. At the end of the text the offset is 5, and the
    // bound on `end` keeps the column at 5.
    std::string describe() const {
        std::size_t line = 1;
        std::size_t column = 0;
        std::size_t end = std::min(m_error->offset + 1, m_text.size());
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

    void skip_white_space() {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    // Moves past white space even when the answer is false, which leaves the cursor on the next
    // token for `kind_here` and the error offset. The character itself is not consumed.
    bool at(char c) {
        skip_white_space();
        return m_pos < m_text.size() && m_text[m_pos] == c;
    }

    bool expect(char c, std::string_view expected) {
        if (!at(c)) return fail(fmt::format("expected {}", expected));
        ++m_pos;
        return true;
    }

    // What the value at the cursor is, for "invalid type" messages.
    std::string kind_here() const {
        // Judges by the first byte alone, so the cursor must already be past white space.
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

    bool invalid_type(std::string_view expected) {
        std::string kind = kind_here();
        if (kind == "value" || kind == "end of input") return fail("expected value");
        return fail(fmt::format("invalid type: {}, expected {}", kind, expected));
    }

    // Skips one complete JSON string and answers its raw text, quotes included.
    std::optional<std::string_view> raw_string() {
        // The cursor must be on the opening quote; callers check that first.
        std::size_t start = m_pos;
        ++m_pos;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == '"') {
                ++m_pos;
                return m_text.substr(start, m_pos - start);
            }
            // Steps over the escaped byte too, so `\"` does not end the string. Whether the escape
            // is valid shows only when the string is decoded.
            if (c == '\\') {
                m_pos += 2;
                continue;
            }
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed
            // and would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character while parsing a string");
                return std::nullopt;
            }
            ++m_pos;
        }
        // A backslash as the last byte moves the cursor one past the end; this brings it back
        // before the offset is recorded.
        m_pos = m_text.size();
        fail("EOF while parsing a string");
        return std::nullopt;
    }

    std::optional<std::string> string_value(std::string_view expected) {
        if (!at('"')) {
            invalid_type(expected);
            return std::nullopt;
        }
        std::size_t start = m_pos;
        auto raw = raw_string();
        if (!raw) return std::nullopt;
        // With exceptions off, a failed parse gives a discarded value, which is not a string.
        auto decoded = nlohmann::json::parse(*raw, nullptr, false);
        if (!decoded.is_string()) {
            // Goes back so that the error points at the opening quote.
            m_pos = start;
            fail("invalid escape in string");
            return std::nullopt;
        }
        return decoded.get<std::string>();
    }

    // Does not look at what follows the word: in `nullx` the `x` is refused by the caller, which
    // wants a comma or a closing bracket next.
    bool literal(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word) return fail("expected value");
        m_pos += word.size();
        return true;
    }

    // Each run of digits must be non-empty, so `1.` and `1e+` fail. Nothing is converted, so a
    // long integer or decimal keeps its digits as sent.
    bool number() {
        std::size_t start = m_pos;
        if (m_text[m_pos] == '-') ++m_pos;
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

    // Skips one JSON value of any kind, checking its syntax.
    bool skip_value(int depth = 0) {
        // The outermost value has depth 0 and each nesting adds one, so hostile or broken input
        // cannot recurse without bound.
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
            // The empty array is settled before the loop, which demands a value after each comma;
            // `[1,]` therefore fails.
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

    // Calls `element` for each element of a JSON array at the cursor.
    template <typename F> bool each_element(std::string_view expected, F&& element) {
        // `element` must consume exactly one value, and must have called `fail` if it answers
        // false.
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

    // Calls `field` with each key of a JSON object at the cursor; `field`
    // reads or skips the value.
    template <typename F> bool each_field(std::string_view expected, F&& field) {
        if (!at('{')) return invalid_type(expected);
        ++m_pos;
        if (at('}')) {
            ++m_pos;
            return true;
        }
        for (;;) {
            // Keys are decoded, so one written with escapes still matches its plain name. A
            // repeated key reaches `field` each time.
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

    // Takes a column as a pair, `["id","UInt8"]`, or as an object whose other keys are skipped and
    // whose last duplicate counts.
    bool read_meta(QueryRows& rows) {
        std::optional<std::string> name;
        std::optional<std::string> type;
        if (at('[')) {
            std::size_t count = 0;
            bool ok = each_element("struct Meta", [&](std::size_t index) {
                count = index + 1;
                if (index == 0) return (name = string_value("a string")).has_value();
                if (index == 1) return (type = string_value("a string")).has_value();
                return fail(fmt::format("invalid length {}, expected struct Meta with 2 elements", index + 1));
            });
            if (!ok) return false;
            if (count < 2) return fail(fmt::format("invalid length {}, expected struct Meta with 2 elements", count));
        } else {
            bool ok = each_field("struct Meta", [&](const std::string& key) {
                if (key == "name") return (name = string_value("a string")).has_value();
                if (key == "type") return (type = string_value("a string")).has_value();
                return skip_value();
            });
            if (!ok) return false;
            if (!name) return fail("missing field `name`");
            if (!type) return fail("missing field `type`");
        }
        // Both lists grow together, and only once both texts are known, so an index means the same
        // column in each.
        rows.columns.push_back(std::move(*name));
        rows.column_types.push_back(std::move(*type));
        return true;
    }

    bool read_metas(QueryRows& rows) {
        return each_element("a sequence", [&](std::size_t) { return read_meta(rows); });
    }

    bool read_data(QueryRows& rows) {
        return each_element("a sequence", [&](std::size_t) {
            Row row;
            bool ok = each_element("a sequence", [&](std::size_t) {
                skip_white_space();
                // The slice must start at the value itself, since `json_cell_text` compares it
                // with `null` and looks at its first byte.
                std::size_t start = m_pos;
                if (!skip_value()) return false;
                row.push_back(json_cell_text(m_text.substr(start, m_pos - start)));
                return true;
            });
            if (ok) rows.rows.push_back(std::move(row));
            return ok;
        });
    }

    // Accepts the two parts by position in an array, or by key in any order in an object.
    bool read_envelope(QueryRows& rows) {
        if (at('[')) {
            std::size_t count = 0;
            bool ok = each_element("struct Envelope", [&](std::size_t index) {
                count = index + 1;
                if (index == 0) return read_metas(rows);
                if (index == 1) return read_data(rows);
                return fail(fmt::format("invalid length {}, expected struct Envelope with 2 elements", index + 1));
            });
            if (!ok) return false;
            if (count < 2)
                return fail(fmt::format("invalid length {}, expected struct Envelope with 2 elements", count));
            return true;
        }
        bool have_meta = false;
        bool have_data = false;
        bool ok = each_field("struct Envelope", [&](const std::string& key) {
            if (key == "meta") {
                // A repeated key replaces the earlier value; without the clearing its columns
                // would be appended.
                rows.columns.clear();
                rows.column_types.clear();
                have_meta = true;
                return read_metas(rows);
            }
            if (key == "data") {
                rows.rows.clear();
                have_data = true;
                return read_data(rows);
            }
            return skip_value();
        });
        if (!ok) return false;
        // Checked only after the object has closed, because the keys may come in any order. An
        // empty `data` array counts as present.
        if (!have_meta) return fail("missing field `meta`");
        if (!have_data) return fail("missing field `data`");
        return true;
    }
};

} // namespace

// Only a bare `null` becomes an empty cell; the quoted `"null"` stays the text null. Numbers,
// booleans, arrays and objects keep their JSON spelling, so `[1, 2]` stays as written. A string
// that cannot be decoded is kept raw, quotes included, rather than failing the read.
Cell json_cell_text(std::string_view raw) {
    if (raw == "null") return std::nullopt;
    if (!raw.empty() && raw.front() == '"') {
        auto decoded = nlohmann::json::parse(raw, nullptr, false);
        if (decoded.is_string()) return decoded.get<std::string>();
    }
    return std::string(raw);
}

std::expected<QueryRows, std::string> read_json_compact(std::string_view body, std::uint64_t max_rows) {
    return Reader(body).envelope(max_rows);
}

} // namespace zeradeza_client::db::clickhouse
