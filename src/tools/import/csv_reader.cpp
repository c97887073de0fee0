#include "tools/import/csv_reader.hpp"

namespace zeradeza_client::tools::import {

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

class CsvParser {
public:
    explicit CsvParser(std::string_view text) : m_text(text) {}

    std::vector<CsvRecord> records() {
        while (m_pos < m_text.size())
            read_record();
        return std::move(m_records);
    }

private:
    bool at_line_end() const { return m_text[m_pos] == '\n' || m_text[m_pos] == '\r'; }

    // Steps over one LF, CR or CR LF.
    void skip_line_end() {
        if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n') ++m_pos;
        ++m_pos;
    }

    void read_record() {
        if (at_line_end()) {
            skip_line_end();
            return;
        }
        CsvRecord record;
        for (;;) {
            record.push_back(read_field());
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
    }

    // Reads up to the comma or line end that ends the field, leaving the
    // position on it.
    std::string read_field() {
        std::string field;
        bool quoted = m_text[m_pos] == '"';
        if (quoted) ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (quoted) {
                ++m_pos;
                if (c != '"') {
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
        return field;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::vector<CsvRecord> m_records;
};

} // namespace

std::vector<CsvRecord> read_csv(std::string_view text) {
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    return CsvParser(text).records();
}

} // namespace zeradeza_client::tools::import
