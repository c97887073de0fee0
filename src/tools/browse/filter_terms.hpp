// The table tab's filter rows as SQL conditions. Every column is quoted and
// every value written by its column's writer, so nothing the user types is
// read as SQL; a filter that cannot be used is left out.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/sqltext/clickhouse_values.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "tools/browse/filter.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::browse {

// The conditions of the filters, or the failure that fails the page.
using Terms = std::expected<std::vector<std::string>, std::string>;

// One condition per filter with a column and a known operator, in list
// order, for joining with " AND ". A comparison compares with its value as
// the column's writer writes it for a comparison (db::ColumnWriter): a
// string literal, or the number a number column compares in, so that a
// value the grid shows finds its rows; a value the column cannot be
// compared with fails, naming the column and the value. A comparison
// without a value compares with NULL and so matches no row. On ClickHouse,
// which has LIKE for strings only, "starts" and "contains" on a column of
// `columns` of any other type search the text its cell shows
// (db::clickhouse_cell_text); on a server without the function that writes
// it (`json`) such a search fails, naming the column and its type. A column
// not in `columns` is searched, and compared, as text.
[[nodiscard]] Terms filter_terms(const db::Quoting& quoting, const std::vector<Filter>& filters,
                                 const std::vector<db::catalog::ColumnInfo>& columns = {},
                                 db::JsonText json = db::JsonText::Available);

// The same terms for a ClickHouse server that refuses to compare a number
// with a quoted text (Debian's 18.16 does; newer servers convert the text
// themselves): a value compared with a numeric column of `columns` becomes
// CAST(value, type) with the column's own type, which is what newer servers
// compare with. Every other term is as filter_terms writes it for `columns`.
[[nodiscard]] Terms older_clickhouse_filter_terms(const db::Quoting& quoting, const std::vector<Filter>& filters,
                                                  const std::vector<db::catalog::ColumnInfo>& columns,
                                                  db::JsonText json = db::JsonText::Available);

// The right-hand side of a LIKE for `value` put into `pattern` ("{}%" or
// "%{}%"): the value's own % _ and \ match only themselves, so the only
// wildcards are the pattern's. ClickHouse already escapes with a backslash
// and older servers refuse an ESCAPE clause, so it gets none.
std::string like_literal(const db::Quoting& quoting, const std::optional<std::string>& value, std::string_view pattern);

} // namespace zeradeza_client::tools::browse
