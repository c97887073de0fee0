// Wire description of the table designer's change.
#pragma once

#include "tools/designer/alter_spec.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Describes the table designer's request on the wire: one batch of changes aimed at one table.
// Renames and column definitions have small records of their own, which come first because the
// batch is built from them. The target table has to be named, while each kind of change may be
// left out, so a request carries just the parts it needs.
template <> struct RecordTable<tools::designer::RenameCol> {
    using R = tools::designer::RenameCol;
    static constexpr std::string_view name = "RenameCol";
    static constexpr std::string_view type_path = "zeradeza_client::tools::designer::RenameCol";
    static constexpr std::string_view doc = "One column rename.";
    static constexpr auto fields = std::tuple{
        field(&R::from, "from", REQUIRED, "The current column name."),
        field(&R::to, "to", REQUIRED, "The new column name."),
    };
};

template <> struct RecordTable<tools::designer::ColumnDef> {
    using R = tools::designer::ColumnDef;
    static constexpr std::string_view name = "ColumnDef";
    static constexpr std::string_view type_path = "zeradeza_client::tools::designer::ColumnDef";
    static constexpr std::string_view doc = "One column definition.";
    // All three entries are required, so a changed column is given by its full definition: making
    // a VARCHAR(50) column nullable still means sending its name and its type.
    static constexpr auto fields = std::tuple{
        field(&R::name, "name", REQUIRED, "Column name."),
        field(&R::data_type, "data_type", REQUIRED, "SQL data type as written in DDL."),
        field(&R::nullable, "nullable", REQUIRED, "Whether the column accepts NULL."),
    };
};

template <> struct RecordTable<tools::designer::AlterSpec> {
    using R = tools::designer::AlterSpec;
    static constexpr std::string_view name = "AlterSpec";
    static constexpr std::string_view type_path = "zeradeza_client::tools::designer::AlterSpec";
    static constexpr std::string_view doc = "A batch of schema changes for one table.";
    // To add one column, a request gives database, table and add, and leaves out the other four
    // kinds of change. A rename has its own list because a drop plus an add would lose the
    // column's data, so the two forms are not interchangeable.
    static constexpr auto fields = std::tuple{
        field(&R::database, "database", REQUIRED, "The table's database."),
        field(&R::table, "table", REQUIRED, "The table to change."),
        field(&R::rename_table, "rename_table", DEFAULTED, "The new table name, if any."),
        field(&R::rename, "rename", DEFAULTED, "Column renames."),
        field(&R::modify, "modify", DEFAULTED, "Changed column definitions."),
        field(&R::drop, "drop", DEFAULTED, "Names of the columns to drop."),
        field(&R::add, "add", DEFAULTED, "New columns."),
    };
};

} // namespace zeradeza_client::wire
