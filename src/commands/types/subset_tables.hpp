// Wire description of a slice extraction: what it starts from and the
// report it answers.
#pragma once

#include "tools/subset/subset_report.hpp"
#include "tools/subset/subset_spec.hpp"
#include "wire/type_table.hpp"

#include <array>
#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Describes the request and the report of a slice extraction at compile time: one enum and three
// records, each as a table of names, paths and documentation. The enum table pairs each listed
// enumerator with its wire name, and the record tables pair member pointers with field names. A
// request is described by SubsetSpec, while SubsetReport describes the answer and SubsetTable one
// table within a slice. Nothing runs here; the tables are constants.
template <> struct EnumTable<tools::subset::SubsetFormat> {
    using E = tools::subset::SubsetFormat;
    static constexpr std::string_view name = "SubsetFormat";
    static constexpr std::string_view type_path = "zeradeza_client::tools::subset::SubsetFormat";
    static constexpr std::string_view doc = "The output of a slice extraction.";
    // Size and element type are deduced from the entries. Nothing in this table forces a newly
    // added enumerator to be listed, so it has to be added here by hand.
    static constexpr std::array variants = {
        variant(E::Sqlite, "Sqlite", "A new SQLite file with tables, keys and rows."),
        variant(E::Sql, "Sql", "`INSERT` statements, parents first, for a database that has the schema."),
    };
};

template <> struct RecordTable<tools::subset::SubsetSpec> {
    using R = tools::subset::SubsetSpec;
    static constexpr std::string_view name = "SubsetSpec";
    static constexpr std::string_view type_path = "zeradeza_client::tools::subset::SubsetSpec";
    static constexpr std::string_view doc = "What to slice.";
    // All fields are marked REQUIRED, so the lack of a condition is told by an empty filter and
    // not by leaving the field out.
    static constexpr auto fields = std::tuple{
        field(&R::table, "table", REQUIRED, "The table the slice starts from."),
        field(&R::filter, "filter", REQUIRED, "The condition on the start table; empty for none."),
        field(&R::limit, "limit", REQUIRED, "Most starting rows."),
        field(&R::include_children, "include_children", REQUIRED, "Follow foreign keys to child rows too."),
        field(&R::format, "format", REQUIRED, "The output format."),
    };
};

template <> struct RecordTable<tools::subset::SubsetTable> {
    using R = tools::subset::SubsetTable;
    static constexpr std::string_view name = "SubsetTable";
    static constexpr std::string_view type_path = "zeradeza_client::tools::subset::SubsetTable";
    static constexpr std::string_view doc = "One table in the finished slice.";
    // The reason is documented as one of three fixed words, so a new word in the code that fills
    // it needs this text changed as well.
    static constexpr auto fields = std::tuple{
        field(&R::table, "table", REQUIRED, ""),
        field(&R::rows, "rows", REQUIRED, ""),
        field(&R::reason, "reason", REQUIRED, "\"start\", \"referenced\" or \"referencing\"."),
    };
};

template <> struct RecordTable<tools::subset::SubsetReport> {
    using R = tools::subset::SubsetReport;
    static constexpr std::string_view name = "SubsetReport";
    static constexpr std::string_view type_path = "zeradeza_client::tools::subset::SubsetReport";
    static constexpr std::string_view doc = "";
    // The documented order of tables carries meaning: parents come before children, so sorting the
    // list for display would lose the order of writing.
    static constexpr auto fields = std::tuple{
        field(&R::path, "path", REQUIRED, "Where the slice was written."),
        field(&R::format, "format", REQUIRED, ""),
        field(&R::tables, "tables", REQUIRED, "Tables in the order they were written: parents before children."),
        field(&R::total_rows, "total_rows", REQUIRED, ""),
    };
};

} // namespace zeradeza_client::wire
