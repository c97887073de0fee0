// Wire description of a table page and of the filters and sorts it is read with.
#pragma once

#include "commands/types/schema_tables.hpp"
#include "tools/browse/browse_page.hpp"
#include "tools/browse/filter.hpp"
#include "tools/browse/sort.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

template <> struct RecordTable<tools::browse::Filter> {
    using R = tools::browse::Filter;
    static constexpr std::string_view name = "Filter";
    static constexpr std::string_view type_path = "zeradeza_client::tools::browse::Filter";
    static constexpr std::string_view doc = "One server-side filter of a table page.";
    // Presence is stated per field, not per operator. A filter on column id with isnull can leave
    // value out, and the table itself does not tie value to the operators that need it.
    static constexpr auto fields = std::tuple{
        field(&R::column, "column", REQUIRED, "The filtered column."),
        field(&R::op, "op", REQUIRED, "eq, ne, lt, le, gt, ge, contains, starts, isnull or notnull."),
        field(&R::value, "value", DEFAULTED, "The operand, absent for isnull and notnull."),
    };
};

template <> struct RecordTable<tools::browse::Sort> {
    using R = tools::browse::Sort;
    static constexpr std::string_view name = "Sort";
    static constexpr std::string_view type_path = "zeradeza_client::tools::browse::Sort";
    static constexpr std::string_view doc = "One sort criterion of a table page.";
    // Both entries are required, so a sort states its direction and there is no implied asc.
    static constexpr auto fields = std::tuple{
        field(&R::column, "column", REQUIRED, "The column to sort by."),
        field(&R::dir, "dir", REQUIRED, "asc or desc."),
    };
};

template <> struct RecordTable<tools::browse::BrowsePage> {
    using R = tools::browse::BrowsePage;
    static constexpr std::string_view name = "BrowsePage";
    static constexpr std::string_view type_path = "zeradeza_client::tools::browse::BrowsePage";
    static constexpr std::string_view doc = "One page of table rows plus the cursor needed to fetch the next page.";
    // REQUIRED does not mean non-null: next_cursor is absent on the last page and total_estimate
    // on SQLite. In keyset order entry 3 of row_keys belongs to entry 3 of rows, but in offset
    // order the list is empty, so check that before indexing it by row.
    static constexpr auto fields = std::tuple{
        field(&R::columns, "columns", REQUIRED, "Result column names, in result order."),
        field(&R::column_types, "column_types", REQUIRED, "The type name of each result column."),
        field(&R::rows, "rows", REQUIRED, "The page's rows; each cell text or null."),
        field(&R::next_cursor, "next_cursor", REQUIRED,
              "Opaque cursor for the next page; send it back unchanged. Absent when there is no further page."),
        field(&R::has_more, "has_more", REQUIRED, "More rows follow this page."),
        field(&R::total_estimate, "total_estimate", REQUIRED,
              "The catalogue's estimate of the table's row count; absent on SQLite or when unknown."),
        field(&R::keyset_column, "keyset_column", REQUIRED,
              "The key column that identifies a row, when the page came in key order."),
        field(&R::foreign_keys, "foreign_keys", REQUIRED, "The table's foreign keys."),
        field(&R::row_keys, "row_keys", REQUIRED,
              "In keyset order, each row's key as a change set names the row (its `pk` or delete entry), which "
              "need not be the text of its key cell; null where the key is NULL. Empty in offset order."),
    };
};

} // namespace zeradeza_client::wire
