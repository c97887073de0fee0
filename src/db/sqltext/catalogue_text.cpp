/*
 * Reads cells of catalogue rows leniently: the index is checked before the cell, so a short row
 * gives an empty or absent result.
 */
#include "db/sqltext/catalogue_text.hpp"

#include "support/decimal_cell.hpp"

namespace zeradeza_client::db {
std::string cell_text(const model::Row& row, std::size_t index) {
    if (index >= row.size() || !row[index]) return {};
    return *row[index];
}

std::optional<std::string> cell_value(const model::Row& row, std::size_t index) {
    if (index >= row.size()) return std::nullopt;
    return row[index];
}

bool cell_is(const model::Row& row, std::size_t index, std::string_view text) {
    return index < row.size() && row[index] && *row[index] == text;
}

std::optional<std::int64_t> parse_row_estimate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // Text that is no decimal number comes back absent, as a NULL does.
    return support::parse_signed_decimal(*text);
}

} // namespace zeradeza_client::db
