// What the broker hands to every command that talks to a database: the
// connection record, the engine handle and the SSH tunnel of one open
// connection. Copies share the pool and the tunnel, so a copy taken by a
// running command keeps working after its entry was replaced or removed.
#pragma once

#include "db/engine/clickhouse/endpoint.hpp"
#include "db/engine/mysql/pool.hpp"
#include "db/engine/sqlite/pool.hpp"
#include "db/engine/tunnel/tunnel.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"

#include <memory>
#include <variant>

namespace zeradeza_client::db {

// The MySQL-protocol pool (ZeradEza, MySql, MariaDb), the SQLite pool, or the
// ClickHouse endpoint (no pool: every statement is its own HTTP request).
using EngineHandle = std::variant<std::shared_ptr<mysql::MySqlPool>, std::shared_ptr<sqlite::SqlitePool>,
                                  clickhouse::ClickHouseEndpoint>;

struct OpenConn {
    model::ConnConfig config;
    EngineHandle engine;
    // Absent when the connection is not tunnelled.
    std::shared_ptr<tunnel::Tunnel> tunnel;

    // An independent value: the record and endpoint copied, pool and tunnel shared.
    OpenConn clone() const { return *this; }

    // How every session of this connection reads quoted text: the SQL that
    // any of its sessions may run (a runner's, a transaction's, a preview
    // the user applies later) writes its literals by this. On the MySQL
    // protocol the pool's first session settled it from the server's mode,
    // and the pool keeps its other sessions in line (shared_backslashes.hpp).
    // A SQLite file's text is taken as UTF-8 here; SQL that writes a text
    // by its bytes takes the file's own encoding from
    // db::catalog::fetch_quoting.
    Quoting quoting() const;
    // How the session that runs a statement will read it, for a guard that
    // decides before any session is taken: the settled backslash rule, or
    // both backslash readings while no session of the pool has settled it;
    // on the MySQL protocol double quotes both as strings and as names.
    sql::SessionReading reading() const;
};

} // namespace zeradeza_client::db
