// How a change set names one row of a keyset page: by the key the page gave
// the row (BrowsePage::row_keys), compared in the key's stored type, so that
// it matches that row whatever text the key's cell shows.
#pragma once

#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::browse {

// The right-hand side of "key = …" for `row_key`, the key of one row of a
// table whose key column `key_name` has the type `key_type` (empty when
// unknown). On SQLite the row key is the stored value as quote() writes it
// (anything else of that shape is compared as a string literal); elsewhere
// the key's cell, written by the key column's writer for a comparison (see
// db::ColumnWriter), which fails naming the key and the value when the key
// cannot be compared with it. No key text is ever read as SQL.
[[nodiscard]] std::expected<std::string, std::string> row_key_operand(const db::Quoting& quoting,
                                                                      std::string_view key_name,
                                                                      std::string_view key_type,
                                                                      std::string_view row_key);

} // namespace zeradeza_client::tools::browse
