/*
 * Reads JSONCompact replies in two independent ways. Reader parses a complete body through a JSON
 * cursor, taking each cell as raw source text that json_cell_text turns into a cell. EnvelopeRows
 * parses nothing: it tracks nesting byte by byte while a reply is still arriving, so that a caller
 * can stop early, cut the text at wanted_end(), close it with closed_envelope and pass the result
 * to read_json_compact. Single row lines go through read_json_row_line, which shares the cell
 * rule.
 */
#include "db/engine/clickhouse/json_compact.hpp"

#include "wire/json_cursor.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace zeradeza_client::db::clickhouse {
namespace {

// The read_ methods return false on failure and leave the reason in the cursor; envelope() turns
// it into the error text.
class Reader {
public:
    explicit Reader(std::string_view text) : m_in(text) {}

    [[nodiscard]] std::expected<model::QueryRows, std::string> envelope(std::uint64_t max_rows) {
        m_in.skip_white_space();
        model::QueryRows rows;
        if (!read_envelope(rows) || !m_in.finish()) return std::unexpected(m_in.describe());
        // The cap is applied after the whole body has parsed, so a malformed row past the cap
        // still fails the reply.
        if (max_rows != 0 && rows.rows.size() > max_rows) rows.rows.resize(static_cast<std::size_t>(max_rows));
        return rows;
    }

private:
    wire::JsonCursor m_in;

    bool fail(std::string what) { return m_in.fail(std::move(what)); }

    // Takes one column as an object with "name" and "type" or as a pair such as ["id", "UInt64"].
    bool read_meta(model::QueryRows& rows) {
        std::optional<std::string> name;
        std::optional<std::string> type;
        if (m_in.at('[')) {
            std::size_t count = 0;
            bool ok = m_in.each_element("struct Meta", [&](std::size_t index) {
                count = index + 1;
                if (index == 0) return (name = m_in.string_value("a string")).has_value();
                if (index == 1) return (type = m_in.string_value("a string")).has_value();
                return fail(fmt::format("invalid length {}, expected struct Meta with 2 elements", index + 1));
            });
            if (!ok) return false;
            // Catches a list that ended early; one that is too long has already failed in the
            // callback.
            if (count < 2) return fail(fmt::format("invalid length {}, expected struct Meta with 2 elements", count));
        } else {
            bool ok = m_in.each_field("struct Meta", [&](const std::string& key) {
                if (key == "name") return (name = m_in.string_value("a string")).has_value();
                if (key == "type") return (type = m_in.string_value("a string")).has_value();
                return m_in.skip_value();
            });
            if (!ok) return false;
            if (!name) return fail("missing field `name`");
            if (!type) return fail("missing field `type`");
        }
        // Name and type are pushed together, so both lists keep the same index for a column.
        rows.columns.push_back(std::move(*name));
        rows.column_types.push_back(std::move(*type));
        return true;
    }

    bool read_metas(model::QueryRows& rows) {
        return m_in.each_element("a sequence", [&](std::size_t) { return read_meta(rows); });
    }

    bool read_data(model::QueryRows& rows) {
        return m_in.each_element("a sequence", [&](std::size_t) {
            model::Row row;
            bool ok = m_in.each_element("a sequence", [&](std::size_t) {
                auto raw = m_in.skip_raw_value();
                if (!raw) return false;
                row.push_back(json_cell_text(*raw));
                return true;
            });
            // A row is added once all its cells have been read, so a failure leaves no partial row
            // behind.
            if (ok) rows.rows.push_back(std::move(row));
            return ok;
        });
    }

    bool read_envelope(model::QueryRows& rows) {
        if (m_in.at('[')) {
            std::size_t count = 0;
            bool ok = m_in.each_element("struct Envelope", [&](std::size_t index) {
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
        bool ok = m_in.each_field("struct Envelope", [&](const std::string& key) {
            if (key == "meta") {
                // A repeated key starts afresh, so the last "meta" or "data" wins instead of
                // adding to the earlier one.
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
            return m_in.skip_value();
        });
        if (!ok) return false;
        if (!have_meta) return fail("missing field `meta`");
        if (!have_data) return fail("missing field `data`");
        return true;
    }
};

} // namespace

model::Cell json_cell_text(std::string_view raw) {
    // The raw text still has its quotes, so the JSON string "null" does not match here and stays a
    // text.
    if (raw == "null") return std::nullopt;
    if (!raw.empty() && raw.front() == '"') {
        // With exceptions switched off, a failed parse gives a discarded value, which is not a
        // string, and the raw text is returned below.
        auto decoded = nlohmann::json::parse(raw, nullptr, false);
        if (decoded.is_string()) return decoded.get<std::string>();
    }
    return std::string(raw);
}

std::expected<model::Row, std::string> read_json_row_line(std::string_view line, std::vector<std::string>& names) {
    wire::JsonCursor in(line);
    // Decided before reading, because names fills up during the loop; testing it there would
    // record the first name alone.
    const bool naming = names.empty();
    model::Row row;
    const bool read = in.each_field("a row object", [&](const std::string& name) {
        auto raw = in.skip_raw_value();
        if (!raw) return false;
        if (naming) names.push_back(name);
        row.push_back(json_cell_text(*raw));
        return true;
    });
    if (!read || !in.finish()) {
        // Drops the names gathered from a broken line, so the next line can still supply them.
        if (naming) names.clear();
        return std::unexpected(in.describe());
    }
    return row;
}

// All state lives in members, so the reply may be split at any byte between calls, even inside a
// string or an escape.
bool EnvelopeRows::feed(std::string_view bytes) {
    // One more than the length of "data", so that a longer key such as "database" is kept as
    // "datab" and does not match.
    constexpr std::size_t KEY_KEPT = 5;
    for (const char c : bytes) {
        if (m_wanted_end) return true;
        // Counts across calls, which makes the marked end an offset into the whole reply.
        ++m_seen;
        if (m_in_string) {
            // The byte after a backslash is passed over, so an escaped quote does not end the
            // string. Brackets inside strings do not reach the depth count either.
            if (m_escaped) {
                m_escaped = false;
            } else if (c == '\\') {
                m_escaped = true;
            } else if (c == '"') {
                m_in_string = false;
                if (m_depth == 1) m_last_key = m_key;
            } else if (m_depth == 1 && m_key.size() < KEY_KEPT) {
                m_key.push_back(c);
            }
            continue;
        }
        switch (c) {
        case '"':
            m_in_string = true;
            m_key.clear();
            break;
        case '[':
        case '{':
            ++m_depth;
            // In the envelope object a list opens only as a key's value.
            if (m_depth == 2 && c == '[' && m_last_key == "data") m_in_data = true;
            break;
        case ']':
        case '}':
            --m_depth;
            // A bracket that brings the depth back to 2 inside "data" ends a row. In
            // {"data":[[1],[2]]} with one row wanted, the first row closes at byte 12, and that
            // becomes the end. The count is raised before the comparison, so a wanted count of 0
            // does not stop at the first row.
            if (m_in_data && m_depth == 2 && ++m_rows == m_wanted) m_wanted_end = m_seen;
            // Closing the list itself drops the depth to 1, so lists under later keys are not
            // counted as rows.
            if (m_depth < 2) m_in_data = false;
            break;
        default:
            break;
        }
    }
    return m_wanted_end.has_value();
}

std::string closed_envelope(std::string_view cut) {
    // Fits the object form, cut while "data" is open. Keys after that point are lost, so "meta"
    // has to come before "data" for the result to parse.
    return std::string(cut) + "]}";
}

std::expected<model::QueryRows, std::string> read_json_compact(std::string_view body, std::uint64_t max_rows) {
    return Reader(body).envelope(max_rows);
}

} // namespace zeradeza_client::db::clickhouse
