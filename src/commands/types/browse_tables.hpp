// Wire description of the filters and sorts of a table page.
#pragma once

#include "db/browse/filter.hpp"
#include "db/browse/sort.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

template <> struct RecordTable<db::browse::Filter> {
    using R = db::browse::Filter;
    static constexpr std::string_view name = "Filter";
    static constexpr std::string_view type_path = "zeradeza_client::db::browse::Filter";
    static constexpr std::string_view doc = "One server-side filter of a table page.";
    static constexpr auto fields = std::tuple{
        field(&R::column, "column", REQUIRED, "The filtered column."),
        field(&R::op, "op", REQUIRED, "eq, ne, lt, le, gt, ge, contains, starts, isnull or notnull."),
        field(&R::value, "value", DEFAULTED, "The operand, absent for isnull and notnull."),
    };
};

template <> struct RecordTable<db::browse::Sort> {
    using R = db::browse::Sort;
    static constexpr std::string_view name = "Sort";
    static constexpr std::string_view type_path = "zeradeza_client::db::browse::Sort";
    static constexpr std::string_view doc = "One sort criterion of a table page.";
    static constexpr auto fields = std::tuple{
        field(&R::column, "column", REQUIRED, "The column to sort by."),
        field(&R::dir, "dir", REQUIRED, "asc or desc."),
    };
};

} // namespace zeradeza_client::wire
