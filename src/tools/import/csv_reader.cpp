#include "tools/import/csv_reader.hpp"

#include <fmt/format.h>

#include <optional>

namespace zeradeza_client::tools::import {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

class CsvParser {
public:
    explicit CsvParser(std::string_view text) : m_text(text) {}

    std::expected<std::vector<CsvRecord>, std::string> records() {
        while (m_pos < m_text.size()) {
            if (!read_record())
                return std::unexpected(
                    fmt::format("The quoted field that begins on line {} of the CSV is never closed.", m_open_line));
        }
        return std::move(m_records);
    }

private:
    bool at_line_end() const { return m_text[m_pos] == '\n' || m_text[m_pos] == '\r'; }

    // Steps over one LF, CR or CR LF.
    void skip_line_end() {
        if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') ++m_pos;
        ++m_pos;
        ++m_line;
    }

    // False when the text ends inside a quoted field of this record.
    bool read_record() {
        if (at_line_end()) {
            skip_line_end();
            return true;
        }
        CsvRecord record;
        for (;;) {
            auto field = read_field();
            if (!field) return false;
            record.push_back(std::move(*field));
            if (m_pos >= m_text.size()) break;
            if (m_text[m_pos] == ',') {
                ++m_pos;
                // A comma at the very end still closes an empty last field.
                if (m_pos >= m_text.size()) {
                    record.emplace_back();
                    break;
                }
                continue;
            }
            skip_line_end();
            break;
        }
        m_records.push_back(std::move(record));
        return true;
    }

    // Reads up to the comma or line end that ends the field, leaving the
    // position on it; nothing when the text ends before its quotes close,
    // which would otherwise swallow every later line into one cell.
    std::optional<std::string> read_field() {
        std::string field;
        bool quoted = m_text[m_pos] == '"';
        if (quoted) {
            m_open_line = m_line;
            ++m_pos;
        }
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (quoted) {
                ++m_pos;
                if (c != '"') {
                    // A CR LF inside the field is one line end, counted at its LF.
                    if (c == '\n' || (c == '\r' && (m_pos >= m_text.size() || m_text[m_pos] != '\n'))) ++m_line;
                    field += c;
                } else if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                    field += '"';
                    ++m_pos;
                } else {
                    quoted = false;
                }
                continue;
            }
            if (c == ',' || c == '\n' || c == '\r') break;
            field += c;
            ++m_pos;
        }
        if (quoted) return std::nullopt;
        return field;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    // The line `m_pos` stands on, counting from 1.
    std::size_t m_line = 1;
    // The line of the last quoted field's opening quote.
    std::size_t m_open_line = 1;
    std::vector<CsvRecord> m_records;
};

} // namespace

std::expected<std::vector<CsvRecord>, std::string> read_csv(std::string_view text) {
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    return CsvParser(text).records();
}

} // namespace zeradeza_client::tools::import
