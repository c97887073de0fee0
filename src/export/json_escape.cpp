/*
 * Writes rows as JSON objects, one per line, with json_row_line passing keys and values through
 * json_escape, so even numbers come out as quoted strings.
 */
#include "export/json_escape.hpp"

#include <fmt/format.h>

namespace zeradeza_client::exports {

std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
            else
                out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

std::string json_row_line(const std::vector<std::string>& columns, const db::Row& row, bool last) {
    std::string out = "  {";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ", ";
        out += json_escape(columns[i]);
        out += ": ";
        // A row shorter than the column list gets null for its absent cells, just as a NULL cell
        // does.
        if (i < row.size() && row[i])
            out += json_escape(*row[i]);
        else
            out += "null";
    }
    // JSON allows no comma after an array's final element, so the caller must flag the last row.
    out += last ? "}\n" : "},\n";
    return out;
}

} // namespace zeradeza_client::exports
