// One run in the query history: what a writer records and what a read
// lists. A writer leaves `id` and `ran_at` alone; the file gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zeradeza_client::store {

struct HistoryEntry {
    // Given by the file; increases with every row and is never reused.
    std::int64_t id = 0;
    std::string connection_id;
    std::string database;
    // The statement text as recorded; writers redact secrets before.
    std::string sql;
    // "ok", "error" or "cancelled".
    std::string status;
    std::int64_t row_count = 0;
    std::int64_t elapsed_ms = 0;
    // The message of a failed or cancelled run.
    std::optional<std::string> error;
    // UTC, "YYYY-MM-DD HH:MM:SS", set by the file when the row was written.
    std::string ran_at;
    // Empty for the application, "agent" for a query sent by an outside agent.
    std::string source;

    bool operator==(const HistoryEntry&) const = default;
};

} // namespace zeradeza_client::store
