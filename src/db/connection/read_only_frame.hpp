// The one way to let statements on a held session only read: on the MySQL
// protocol a READ ONLY transaction, ended with ROLLBACK; on SQLite the
// session's query_only switched on, and back to what it was; on ClickHouse
// nothing, since a read-only endpoint carries the readonly setting on every
// request. Used where the program runs SQL it did not write itself and must
// not change anything: an agent's query, the count of a write's rows.
#pragma once

#include "db/connection/held_connection.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace zeradeza_client::db {

class ReadOnlyFrame {
public:
    // Opens the frame on `held`. On failure the session may be half inside
    // it: the caller discards it rather than giving it back.
    static asio::awaitable<std::expected<ReadOnlyFrame, std::string>> enter(HeldConnection& held);

    // Closes the frame within `bound` (without one, however long it takes).
    // True when the session is back as it was and may return to its pool;
    // false when closing failed or ran out of time, and it must be discarded.
    asio::awaitable<bool> leave(HeldConnection& held, std::optional<std::chrono::steady_clock::duration> bound) const;

private:
    // SQLite: the query_only value the session had before.
    std::string m_sqlite_query_only = "0";
};

} // namespace zeradeza_client::db
