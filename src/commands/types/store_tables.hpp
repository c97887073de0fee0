// Wire descriptions of the local store's records: the query history entry
// and the saved query.
#pragma once

#include "store/history_entry.hpp"
#include "store/saved_query.hpp"
#include "wire/type_table.hpp"

#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

template <> struct RecordTable<store::HistoryEntry> {
    using H = store::HistoryEntry;
    static constexpr std::string_view name = "HistoryEntry";
    static constexpr std::string_view type_path = "zeradeza_client::store::HistoryEntry";
    static constexpr std::string_view doc = "One recorded query execution.";
    static constexpr auto fields = std::tuple{
        field(&H::id, "id", REQUIRED, "Row id; increases with every run and is never reused."),
        field(&H::connection_id, "connection_id", REQUIRED, "The saved connection the statement ran on."),
        field(&H::database, "database", REQUIRED, "The database passed with the run; may be empty."),
        field(&H::sql, "sql", REQUIRED, "The statement text, secrets redacted."),
        field(&H::status, "status", REQUIRED, "\"ok\", \"error\" or \"cancelled\"."),
        field(&H::row_count, "row_count", REQUIRED, "Rows the run returned."),
        field(&H::elapsed_ms, "elapsed_ms", REQUIRED, "How long the run took, in milliseconds."),
        field(&H::error, "error", REQUIRED, "The message of a failed or cancelled run."),
        field(&H::ran_at, "ran_at", REQUIRED, "When it ran: UTC, YYYY-MM-DD HH:MM:SS."),
        field(&H::source, "source", REQUIRED, "Empty for the application, \"agent\" for an outside agent."),
    };
};

template <> struct RecordTable<store::SavedQuery> {
    using Q = store::SavedQuery;
    static constexpr std::string_view name = "SavedQuery";
    static constexpr std::string_view type_path = "zeradeza_client::store::SavedQuery";
    static constexpr std::string_view doc = "A saved query.";
    static constexpr auto fields = std::tuple{
        field(&Q::id, "id", REQUIRED, "Row id; never reused."),
        field(&Q::name, "name", REQUIRED, "The name shown to the user."),
        field(&Q::folder, "folder", REQUIRED, "Folder label; empty for none."),
        field(&Q::sql, "sql", REQUIRED, "The saved SQL text."),
        field(&Q::updated_at, "updated_at", REQUIRED, "Time of the insert or last update: UTC, YYYY-MM-DD HH:MM:SS."),
        field(&Q::connection_id, "connection_id", REQUIRED,
              "The connection it was written against; empty if unscoped."),
        field(&Q::database, "database", REQUIRED, "The database it was written against; empty if unscoped."),
    };
};

} // namespace zeradeza_client::wire
