/*
 * Builds the CSV text in memory: csv_text passes the header and the rows to append_line, which
 * joins the fields that csv_cell has encoded.
 */
#include "tools/export/csv_cell.hpp"

namespace zeradeza_client::tools::exports {

namespace {

// Two bytes are reserved for the outer quotes; doubled inner quotes may grow the text further. For
// example, a"b becomes "a""b".
std::string quote_field(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

void append_line(std::string& out, const auto& cells, const auto& field_of) {
    bool first = true;
    for (const auto& cell : cells) {
        if (!first) out.push_back(',');
        first = false;
        out += field_of(cell);
    }
    out += "\r\n";
}

} // namespace

std::string csv_cell(std::string_view text) {
    if (!text.empty()) {
        switch (text.front()) {
        case '+':
        case '-':
        case '=':
        case '@':
        case '\t':
        case '\r':
            // The guard looks only at the first byte, so a negative number gets it too: -5 is
            // written as "'-5".
            return quote_field("'" + std::string(text));
        default:
            break;
        }
    }
    if (text.find_first_of(",\"\r\n") != std::string_view::npos) return quote_field(text);
    return std::string(text);
}

// A null cell and an empty text both give an empty field.
std::string csv_text(const std::vector<std::string>& columns, const std::vector<model::Row>& rows) {
    std::string out;
    append_line(out, columns, [](const std::string& name) { return csv_cell(name); });
    for (const auto& row : rows)
        append_line(out, row, [](const model::Cell& cell) { return cell ? csv_cell(*cell) : std::string(); });
    return out;
}

} // namespace zeradeza_client::tools::exports
