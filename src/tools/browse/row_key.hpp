// How a change set names one row of a keyset page: by the key the page gave
// the row (BrowsePage::row_keys), compared in the key's stored type, so that
// it matches that row whatever text the key's cell shows.
#pragma once

#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"

#include <string>
#include <string_view>

namespace zeradeza_client::tools::browse {

// The right-hand side of "key = …" for `row_key`, the key of one row of a
// table whose key column has the type `key_type` (empty when unknown). On
// SQLite the row key is the stored value as quote() writes it; elsewhere
// the key's cell, which a numeric, BIT, FLOAT or DOUBLE key compares as the
// number it is (see cursor_literal). Anything not of its form's shape is
// compared as a string literal for `quoting`, so no key text is ever read as SQL.
std::string row_key_operand(const db::Quoting& quoting, std::string_view key_type, std::string_view row_key);

} // namespace zeradeza_client::tools::browse
