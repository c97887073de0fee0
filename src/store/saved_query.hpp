// A named SQL text the user keeps for later.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace zeradeza_client::store {

struct SavedQuery {
    // Given by the file; never reused.
    std::int64_t id = 0;
    std::string name;
    // A plain label; empty for none.
    std::string folder;
    std::string sql;
    // UTC, "YYYY-MM-DD HH:MM:SS", of the insert or the last update.
    std::string updated_at;
    // The connection and database it was written against; empty when unscoped.
    std::string connection_id;
    std::string database;

    bool operator==(const SavedQuery&) const = default;
};

// The id as the interface carries it, in 32 bits. A larger row id (only
// another tool editing meta.db can make one) is refused with a clear text
// rather than cut short, which would name some other row.
[[nodiscard]] std::expected<std::int32_t, std::string> saved_query_interface_id(std::int64_t id);

} // namespace zeradeza_client::store
