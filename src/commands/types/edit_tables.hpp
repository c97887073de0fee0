// Wire description of the change sets of edited grid rows.
#pragma once

#include "tools/edit/change_set.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Describes the edits of grid rows as they cross the wire, gathered into one batch per table. The
// batch names the key column once, and each update or delete then gives just a key value, so a
// table is edited through a single-column key. The row records come first because the batch lists
// them.
template <> struct RecordTable<tools::edit::RowUpdate> {
    using R = tools::edit::RowUpdate;
    static constexpr std::string_view name = "RowUpdate";
    static constexpr std::string_view type_path = "zeradeza_client::tools::edit::RowUpdate";
    static constexpr std::string_view doc = "A single-row update: set these columns for the row identified by `pk`.";
    // A column left out of set differs from one given as null: if set holds note with null, note
    // becomes NULL, and the columns not named are no part of the update.
    static constexpr auto fields = std::tuple{
        field(&R::pk, "pk", REQUIRED, "The row's key value."),
        field(&R::set, "set", REQUIRED, "column -> new value (`None` = SQL NULL)."),
    };
};

template <> struct RecordTable<tools::edit::RowInsert> {
    using R = tools::edit::RowInsert;
    static constexpr std::string_view name = "RowInsert";
    static constexpr std::string_view type_path = "zeradeza_client::tools::edit::RowInsert";
    static constexpr std::string_view doc = "A new row: column -> value (`None` = SQL NULL).";
    // There is no pk entry, since a new row has no existing key to be found by. A key chosen by
    // the user goes into values like any other column.
    static constexpr auto fields = std::tuple{
        field(&R::values, "values", REQUIRED, "Cell values by column; null means SQL NULL."),
    };
};

template <> struct RecordTable<tools::edit::ChangeSet> {
    using R = tools::edit::ChangeSet;
    static constexpr std::string_view name = "ChangeSet";
    static constexpr std::string_view type_path = "zeradeza_client::tools::edit::ChangeSet";
    static constexpr std::string_view doc = "A batch of edits against one table, keyed by a single-column primary key.";
    // Deleting the rows with keys 4 and 9 takes database, table, pk_column and deletes. pk_column
    // is required even for a batch of inserts alone.
    static constexpr auto fields = std::tuple{
        field(&R::database, "database", REQUIRED, "The table's database."),
        field(&R::table, "table", REQUIRED, "The edited table."),
        field(&R::pk_column, "pk_column", REQUIRED, "The primary-key column used to target updates/deletes."),
        field(&R::updates, "updates", DEFAULTED, "Edited rows."),
        field(&R::inserts, "inserts", DEFAULTED, "New rows."),
        field(&R::deletes, "deletes", DEFAULTED, "Primary-key values to delete."),
    };
};

} // namespace zeradeza_client::wire
