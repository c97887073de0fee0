#include "db/sqltext/catalogue_text.hpp"

#include "support/decimal_cell.hpp"

namespace zeradeza_client::db::introspect {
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

std::optional<std::int64_t> parse_row_estimate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return parse_signed_decimal(*text);
}

} // namespace zeradeza_client::db::introspect
