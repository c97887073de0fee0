// How the catalogue readers read an answer: every cell is a text or NULL,
// and a short row, a NULL or an empty text never fails a reader. These
// helpers are the one place that rule lives.
#pragma once

#include "model/query_rows.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db {

// What a runner hands back for one catalogue statement: all its rows, or the
// statement's error text exactly as the runner words it.
using Answer = std::expected<model::QueryRows, std::string>;

// A statement read for its first row only: that row, none for an empty
// answer, or the error text.
using FirstRowAnswer = std::expected<std::optional<model::Row>, std::string>;

// Cell `index` (from 0) as text; empty when the row is shorter or the cell is NULL.
std::string cell_text(const model::Row& row, std::size_t index);

// Cell `index` (from 0); absent when the row is shorter or the cell is NULL.
std::optional<std::string> cell_value(const model::Row& row, std::size_t index);

// True when cell `index` exists and holds exactly `text`; catalogue flags are "1" and "0".
bool cell_is(const model::Row& row, std::size_t index, std::string_view text);

// A row estimate: an optional single "+" or "-" and one or more digits 0 to 9,
// nothing else, within the signed 64-bit range; otherwise absent.
std::optional<std::int64_t> parse_row_estimate(const std::optional<std::string>& text);

} // namespace zeradeza_client::db
