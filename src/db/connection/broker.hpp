// The broker: the open connections of the process by id, and the statement
// runners that run SQL on them. Connecting builds the tunnel and the pool
// without any lock; the map's write lock is held only for the insert or the
// removal, so a slow server never blocks `get` for other connections.
#pragma once

#include "db/connection/open_conn.hpp"
#include "db/engine/cell_form.hpp"
#include "db/engine/session_pool.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <tirlo/runtime/rw_lock.hpp>

#include <tirlo/type_path.hpp>

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zeradeza_client::db {

class Transaction;
class HeldConnection;

// What a 0 written into an AUTO_INCREMENT column becomes in a transaction on
// MySQL or MariaDB. SQLite keeps it as the key 0 already, and ClickHouse
// numbers no column; a ZeradEZA Server session keeps the server's own mode.
enum class ZeroKeys : std::uint8_t {
    // The key 0: for the transaction the session's sql_mode also holds
    // NO_AUTO_VALUE_ON_ZERO (as mariadb-dump's output asks of the session that
    // loads it), and the session gets its own mode back before it returns to
    // its pool. What a tool needs that writes rows as it read or was given
    // them, so that rows referencing the key still find it.
    Kept,
    // What the session's sql_mode makes of it, as in the user's own client:
    // without NO_AUTO_VALUE_ON_ZERO, the column's next number.
    AsTheSessionReads,
};

class Broker {
public:
    // `pools` sets the session pools of the connections it opens (tests
    // drive a pool of one session; the program keeps the defaults).
    explicit Broker(PoolSettings pools = {}) : m_pools(pools) {}

    // Opens the connection (tunnel first when asked, then the engine's pool or
    // probe) and registers it under the record's id, replacing an entry of
    // that id. On failure nothing changes and a tunnel built for the attempt
    // is gone; the error is a text for the user.
    asio::awaitable<std::expected<void, std::string>> connect(model::ConnConfig config);

    // A copy of the open connection, or "no open connection with id '{}'".
    asio::awaitable<std::expected<OpenConn, std::string>> get(std::string id);

    // Removes the entry, then closes its pool: new work is refused at once
    // and this waits until every session in use has come back. An unknown id
    // does nothing.
    asio::awaitable<void> disconnect(std::string id);

    // The statement runners. Each takes one pooled session for the length of
    // the call (or one HTTP request on ClickHouse); failures are user texts.

    // All rows; MySQL-protocol binary cells as "[N bytes]", or as `form`
    // says. A tool that copies, compares or writes the values reads them
    // Stored.
    static asio::awaitable<std::expected<model::QueryRows, std::string>> query(OpenConn conn, std::string sql,
                                                                               CellForm form = CellForm::Shown);
    // All rows; MySQL-protocol binary cells that are valid UTF-8 as text.
    static asio::awaitable<std::expected<model::QueryRows, std::string>> fetch(OpenConn conn, std::string sql);
    // The first row of `fetch`; none for an empty result.
    static asio::awaitable<std::expected<std::optional<model::Row>, std::string>> fetch_first_row(OpenConn conn,
                                                                                                  std::string sql);
    // At most max_rows + 1 rows, streamed; the rest of the result is dropped.
    // Cells as `query` gives them in `form`.
    static asio::awaitable<std::expected<model::QueryRows, std::string>>
    query_capped(OpenConn conn, std::string sql, std::uint64_t max_rows, CellForm form = CellForm::Shown);
    // The first row of `query_capped` with max_rows 1.
    static asio::awaitable<std::expected<std::optional<model::Row>, std::string>> query_first_row(OpenConn conn,
                                                                                                  std::string sql);
    // Rows affected (always 0 on ClickHouse).
    static asio::awaitable<std::expected<std::uint64_t, std::string>> execute(OpenConn conn, std::string sql);
    // Stops the statement of server session `session_id`: on the MySQL
    // protocol the whole connection of that id is killed, so its owner must
    // discard the session; on ClickHouse the query of that id. True when the
    // server accepted the kill. Never fails; SQLite answers false at once.
    static asio::awaitable<bool> kill_running(OpenConn conn, std::uint64_t session_id);
    // A transaction on one pooled session; refused on ClickHouse. `setup`,
    // when not empty, runs on the session first, outside the transaction
    // (a SQLite PRAGMA that a transaction would ignore). A 0 written into an
    // AUTO_INCREMENT column is as `zero_keys` says.
    static asio::awaitable<std::expected<Transaction, std::string>> begin(OpenConn conn, std::string setup = {},
                                                                          ZeroKeys zero_keys = ZeroKeys::Kept);
    // The statements in one transaction, zero keys kept: the total rows
    // affected, or the first failure's text after a rollback.
    static asio::awaitable<std::expected<std::uint64_t, std::string>> apply_atomically(OpenConn conn,
                                                                                       std::vector<std::string> sql);
    // The longest statement the connection's sessions take (read on one of
    // them); no bound on ClickHouse, whose INSERT reads the rows after VALUES
    // as a stream that its max_query_size does not count.
    static asio::awaitable<std::expected<StatementLimit, std::string>> statement_limit(OpenConn conn);
    // The most columns one result may have: SQLite's column limit (read on
    // one session), which a table of that many columns reaches with a single
    // column more. None on the MySQL-protocol engines, whose results go far
    // wider than any table they can create, nor on ClickHouse.
    static asio::awaitable<std::expected<std::optional<std::uint64_t>, std::string>> result_column_limit(OpenConn conn);
    // One session kept for one job (see held_connection.hpp).
    static asio::awaitable<std::expected<HeldConnection, std::string>> hold(OpenConn conn);

private:
    PoolSettings m_pools;
    tirlo::runtime::RwLock<std::unordered_map<std::string, OpenConn>> m_connections;
};

inline constexpr std::string_view CLICKHOUSE_NO_TRANSACTIONS =
    "ClickHouse has no transactions, so this cannot be applied atomically. Run the statements yourself in the "
    "editor if that is acceptable.";

} // namespace zeradeza_client::db

// The service's path in the program's module layout, which fatal container
// messages name.
template <> struct tirlo::TypePathOf<zeradeza_client::db::Broker> {
    static constexpr std::string_view value = "zeradeza_client::db::broker::Broker";
};
