// One page of a table's rows as the table tab reads them, with what it needs
// to ask for the next page.
#pragma once

#include "db/catalog/foreign_key.hpp"
#include "model/query_rows.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::browse {

struct BrowsePage {
    std::vector<std::string> columns;
    std::vector<std::string> column_types;
    std::vector<model::Row> rows;
    // Handed back unchanged for the next page; absent when there is none to ask for.
    std::optional<std::string> next_cursor;
    bool has_more = false;
    // The catalogue's row estimate; absent on SQLite or when it cannot be read.
    std::optional<std::int64_t> total_estimate;
    // The column that identifies a row, when the page came in key order.
    std::optional<std::string> keyset_column;
    std::vector<db::catalog::ForeignKey> foreign_keys;
    // In keyset mode each row's key, by which a change set names the row
    // (see row_key.hpp); absent for a NULL key. Empty in offset mode.
    std::vector<std::optional<std::string>> row_keys;

    bool operator==(const BrowsePage&) const = default;
};

} // namespace zeradeza_client::tools::browse
