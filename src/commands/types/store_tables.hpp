// Wire description of the query history and saved-query records.
#pragma once

#include "store/history_entry.hpp"
#include "store/saved_query.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Describes two stored record types at compile time, so that generic wire code can handle them
// without code of its own for each record. Each table gives a type's name, its full path and
// documentation, then ties a pointer to each listed member to the field name used on the wire. The
// tables hold no run-time state, and a member renamed in the store types stops them from
// compiling.
template <> struct RecordTable<store::HistoryEntry> {
    using R = store::HistoryEntry;
    static constexpr std::string_view name = "HistoryEntry";
    // Spelled by hand and not checked by the compiler, so moving or renaming the type means
    // changing this text too.
    static constexpr std::string_view type_path = "zeradeza_client::store::HistoryEntry";
    static constexpr std::string_view doc = "One recorded query execution.";
    static constexpr auto fields = std::tuple{
        field(&R::id, "id", REQUIRED, "Row id; increases with every row and is never reused."),
        field(&R::connection_id, "connection_id", REQUIRED, "The saved connection the statement ran on."),
        field(&R::database, "database", REQUIRED, "The database passed with the run; may be empty."),
        field(&R::sql, "sql", REQUIRED, "The statement text, secrets redacted."),
        field(&R::status, "status", REQUIRED, "ok, error or cancelled."),
        field(&R::row_count, "row_count", REQUIRED, "Rows reported by the run."),
        field(&R::elapsed_ms, "elapsed_ms", REQUIRED, "Duration of the run in milliseconds."),
        field(&R::error, "error", REQUIRED, "The message of a failed or cancelled run."),
        field(&R::ran_at, "ran_at", REQUIRED, "When the row was written, UTC, YYYY-MM-DD HH:MM:SS."),
        field(&R::source, "source", REQUIRED, "Empty for the application, agent for an outside agent."),
    };
};

// Both connection_id and database use an empty value for none, while the fields themselves stay
// marked REQUIRED.
template <> struct RecordTable<store::SavedQuery> {
    using R = store::SavedQuery;
    static constexpr std::string_view name = "SavedQuery";
    static constexpr std::string_view type_path = "zeradeza_client::store::SavedQuery";
    static constexpr std::string_view doc = "A saved query.";
    // A tuple lets entries for members of different types stand side by side. &R::name is the
    // member of the saved query, not this table's own static name.
    static constexpr auto fields = std::tuple{
        field(&R::id, "id", REQUIRED, "Row id; never reused."),
        field(&R::name, "name", REQUIRED, "The name shown to the user."),
        field(&R::folder, "folder", REQUIRED, "Folder label; empty for none."),
        field(&R::sql, "sql", REQUIRED, "The saved SQL text."),
        field(&R::updated_at, "updated_at", REQUIRED, "Time of the insert or last update, UTC."),
        field(&R::connection_id, "connection_id", REQUIRED, "The connection it was written against; empty if none."),
        field(&R::database, "database", REQUIRED, "The database it was written against; empty if none."),
    };
};

} // namespace zeradeza_client::wire
