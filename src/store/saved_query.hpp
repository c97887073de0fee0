// A named SQL text the user keeps for later.
#pragma once

#include <cstdint>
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

} // namespace zeradeza_client::store
