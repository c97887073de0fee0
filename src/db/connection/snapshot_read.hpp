// A read of one open connection that sees its data as it was at one moment,
// however many statements it takes and however long their rows take to be
// read, for a tool that reads whole tables while others write to them. Each
// statement's rows come page by page as the server sends them, so a table
// read by one statement is never held whole.
//
// On the MySQL protocol it holds one pooled session in a read-only
// transaction started WITH CONSISTENT SNAPSHOT under REPEATABLE READ; on
// SQLite one pooled session in a read transaction, which the first read
// fixes; on ClickHouse nothing is held, and each statement is one streamed
// request, which reads the parts of its tables as they were when it began.
//
// A held session goes back to its pool only clean: the statement read to its
// end and the transaction rolled back. A read left midway (the reader gave
// up) or a session whose state is in doubt is taken out of the pool and
// closed instead, which ends the server's work at once rather than reading
// the rest of a table to throw it away.
#pragma once

#include "db/connection/open_conn.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace zeradeza_client::db {

class SnapshotRead {
public:
    // Takes a session and starts the snapshot; the error is the engine's.
    static asio::awaitable<std::expected<SnapshotRead, std::string>> open(OpenConn conn);

    SnapshotRead(SnapshotRead&&) noexcept;
    SnapshotRead& operator=(SnapshotRead&&) noexcept;
    // A read dropped without close() takes its session out of the pool.
    ~SnapshotRead();

    // Makes `sql` the statement next_page() reads, after reading and dropping
    // what is left of the one before; it is sent at the first next_page().
    asio::awaitable<void> read(std::string sql);

    // The next `max_rows` rows of the statement (fewer only at its end, none
    // after it), with their column names; cells as Broker::query gives them
    // in CellForm::Stored (SQLite values byte for byte with their classes).
    // The error is the engine's.
    asio::awaitable<std::expected<model::QueryRows, std::string>> next_page(std::uint64_t max_rows);

    // Ends the snapshot and gives the session back, or drops it (see above).
    static asio::awaitable<void> close(SnapshotRead read);

private:
    struct State;
    explicit SnapshotRead(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace zeradeza_client::db
