// Wire description of what a slice extraction starts from.
#pragma once

#include "db/subset/subset_spec.hpp"
#include "wire/type_table.hpp"

#include <array>
#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

template <> struct EnumTable<db::subset::SubsetFormat> {
    using E = db::subset::SubsetFormat;
    static constexpr std::string_view name = "SubsetFormat";
    static constexpr std::string_view type_path = "zeradeza_client::db::subset::SubsetFormat";
    static constexpr std::string_view doc = "The output of a slice extraction.";
    static constexpr std::array variants = {
        variant(E::Sqlite, "Sqlite", "A SQLite database file."),
        variant(E::Sql, "Sql", "A SQL script."),
    };
};

template <> struct RecordTable<db::subset::SubsetSpec> {
    using R = db::subset::SubsetSpec;
    static constexpr std::string_view name = "SubsetSpec";
    static constexpr std::string_view type_path = "zeradeza_client::db::subset::SubsetSpec";
    static constexpr std::string_view doc = "What to extract.";
    static constexpr auto fields = std::tuple{
        field(&R::table, "table", REQUIRED, "The start table."),
        field(&R::filter, "filter", REQUIRED, "The condition on the start table; empty for none."),
        field(&R::limit, "limit", REQUIRED, "At most this many rows of the start table."),
        field(&R::include_children, "include_children", REQUIRED, "Follow foreign keys to child rows too."),
        field(&R::format, "format", REQUIRED, "The output format."),
    };
};

} // namespace zeradeza_client::wire
