#include "db/sqltext/catalogue_text.hpp"

#include "support/decimal_cell.hpp"

namespace zeradeza_client::db::introspect {
namespace {

char ascii_lower_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string cell_text(const Row& row, std::size_t index) {
    if (index >= row.size() || !row[index]) return {};
    return *row[index];
}

std::optional<std::string> cell_value(const Row& row, std::size_t index) {
    if (index >= row.size()) return std::nullopt;
    return row[index];
}

bool cell_is(const Row& row, std::size_t index, std::string_view text) {
    return index < row.size() && row[index] && *row[index] == text;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
    return true;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower_char(c);
    return out;
}

std::optional<std::int64_t> parse_row_estimate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return parse_signed_decimal(*text);
}

} // namespace zeradeza_client::db::introspect
