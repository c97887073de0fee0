// The statement of one table page and the page made from its answer. All
// paging state travels in the cursor, so this is plain computation: the
// browse command only adds the broker calls around it.
//
// Keyset mode (a single-column primary key and no sort) seeks past the last
// key seen, so the server never reads the rows before the page; offset mode
// (any other table or a requested sort) skips a row offset. Both need an
// order in which no two rows tie, or rows that tie at a page's end come
// again or go missing on the next page: a server may return tied rows in
// another order for another offset. Offset pages therefore order by the
// requested sort and then by the unique key, or without one by every
// column, so that only rows alike in every cell tie; a ClickHouse column
// whose values the server does not order (an aggregation state, a Variant,
// a Dynamic) is ordered by a text that differs wherever its cells differ.
//
// The page shows the columns SELECT * shows. Keyset mode may select one or
// two columns after them: the key, where SELECT * leaves it out (a MySQL or
// MariaDB key declared INVISIBLE), and the key in the form its cursor is
// compared in. Neither is part of the page, and neither is asked for where
// the engine would refuse a result that wide: a SQLite table as wide as
// SQLite allows then continues from the key's own cell where that cell is
// the stored key (the row id), and pages by offset otherwise.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/foreign_key.hpp"
#include "db/catalog/system_tables.hpp"
#include "db/sqltext/clickhouse_values.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"
#include "tools/browse/browse_page.hpp"
#include "tools/browse/filter.hpp"
#include "tools/browse/sort.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::browse {

inline constexpr std::uint32_t MAX_PAGE_SIZE = 5000;

// What the table tab asks for.
struct PageRequest {
    std::string database;
    std::string table;
    std::optional<std::string> cursor;
    std::uint32_t limit = 0;
    std::vector<Filter> filters;
    std::vector<Sort> sort;
};

// The column whose key is exactly "PRI" when it is the only one; nothing for
// no key or a composite key.
std::optional<db::catalog::ColumnInfo> single_pk_column(const std::vector<db::catalog::ColumnInfo>& columns);

// The column keyset paging may seek on: the single primary-key column,
// except on ClickHouse (whose primary key is a sort key and not unique) and
// for a binary key (its cells arrive as "[N bytes]", which no key equals).
std::optional<db::catalog::ColumnInfo> keyset_column(model::Engine engine,
                                                     const std::vector<db::catalog::ColumnInfo>& columns);

// The requested limit within 1 to MAX_PAGE_SIZE (0 asks for one row).
std::uint32_t page_size(std::uint32_t limit);

// The catalogue's row count statement; absent on SQLite, which keeps none.
// Older ClickHouse servers have no INFORMATION_SCHEMA: their form asks for
// db::catalog::parts_row_count_sql.
std::optional<std::string> row_estimate_sql(const db::Quoting& quoting, std::string_view database,
                                            std::string_view table,
                                            db::catalog::SystemTables tables = db::catalog::SystemTables::Current);

// An offset cursor: an optional "+" and digits within 64 bits; 0 otherwise.
std::uint64_t offset_from_cursor(const std::optional<std::string>& cursor);

// How wide a page statement's result may be on the engine, as the browse
// command reads it.
struct ResultRoom {
    // The most columns one result may have; none where no table comes near
    // the engine's bound (see db::Broker::result_column_limit).
    std::optional<std::uint64_t> max_columns;
    // The key is a SQLite rowid table's INTEGER PRIMARY KEY, the row id
    // itself: it holds only integers and never NULL, so its cell is the
    // stored key. Only asked for a table at the limit (at_column_limit).
    bool key_is_row_id = false;
};

// Whether `columns`, a table's, leave no room for one column more in a
// result under `max_columns`: only then does a page need to know more of
// the table (ResultRoom::key_is_row_id).
bool at_column_limit(model::Engine engine, const std::vector<db::catalog::ColumnInfo>& columns,
                     std::optional<std::uint64_t> max_columns);

struct PagePlan {
    // Asks for one row more than the page holds, to learn whether more follow.
    std::string statement;
    std::uint32_t page_size = 1;
    // Set in keyset mode.
    std::optional<std::string> key_column;
    // The key, which SELECT * leaves out, is selected after the table's
    // columns: each row's key cell is that column, which is not part of the
    // page.
    bool key_selected = false;
    // The statement's last result column carries the next cursor (the key in
    // the form it is compared in, cursor_select) and is not part of the page.
    bool cursor_column = false;
    // That column is also each row's key for change sets (SQLite's stored
    // value); otherwise a row's key is its key cell.
    bool row_key_column = false;
    // It also goes on from a row whose key is NULL; else such a row ends
    // the paging (has_more without a cursor).
    bool null_key_cursor = false;
    // The offset the page starts at, in offset mode.
    std::uint64_t offset = 0;
    // The columns SELECT * shows and their types as the catalogue lists
    // them, for a page without rows: the engines that name a result's
    // columns only with its rows would leave the grid without a header to
    // show, or to type a first row under.
    std::vector<std::string> table_columns = {};
    std::vector<std::string> table_types = {};
};

// The page statement for the request on a session that reads quoted text
// by `quoting`, given the table's columns (empty
// when they could not be read: offset mode without an ORDER BY), whose
// result has at most the columns `room` allows. The Older
// form differs only on ClickHouse, in its filter terms
// (older_clickhouse_filter_terms); `json` tells whether a ClickHouse server
// can write the text of a composite cell for a search. Fails when a filter's
// value cannot be compared with its column or its column cannot be searched
// (see filter_terms), or when a sort names a column whose values the server
// does not order (see unsortable).
[[nodiscard]] std::expected<PagePlan, std::string>
plan_page(const db::Quoting& quoting, const PageRequest& request, const std::vector<db::catalog::ColumnInfo>& columns,
          db::catalog::SystemTables tables = db::catalog::SystemTables::Current, const ResultRoom& room = {},
          db::JsonText json = db::JsonText::Available);

// The page from the statement's answer: at most page-size rows, whether more
// follow, the cursor of the next page and, in keyset mode, each row's key;
// the columns selected after the table's are dropped. An answer without rows
// or columns takes the table's columns and types.
BrowsePage page_from_rows(const PagePlan& plan, model::QueryRows answer, std::optional<std::int64_t> total_estimate,
                          std::vector<db::catalog::ForeignKey> foreign_keys);

} // namespace zeradeza_client::tools::browse
