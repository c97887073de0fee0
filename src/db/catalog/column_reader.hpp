// The structure of one table over an open connection: its columns, its own
// foreign keys, every foreign key of its database, and the object
// information panel's record.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/foreign_key.hpp"
#include "db/catalog/schema_object.hpp"
#include "db/connection/open_conn.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {

// The columns in column order; a table that does not exist has none.
asio::awaitable<std::expected<std::vector<ColumnInfo>, std::string>> fetch_columns(OpenConn conn, std::string database,
                                                                                   std::string table);

// Whether the table is WITH SYSTEM VERSIONING (MariaDB), also where its
// columns name no ROW START or ROW END; false without asking on SQLite and
// ClickHouse, and for a table that does not exist.
asio::awaitable<std::expected<bool, std::string>> fetch_system_versioned(OpenConn conn, std::string database,
                                                                         std::string table);

// One record per referencing column, in server order; nothing is asked on
// ClickHouse, which has no foreign keys.
asio::awaitable<std::expected<std::vector<ForeignKey>, std::string>>
fetch_table_foreign_keys(OpenConn conn, std::string database, std::string table);

// Every declared foreign key of the database, one edge per referencing
// column; nothing is asked on ClickHouse.
asio::awaitable<std::expected<std::vector<FkEdge>, std::string>> fetch_all_foreign_keys(OpenConn conn,
                                                                                        std::string database);

// The declared foreign keys of `scope`, each whole (see
// foreign_key_constraints_sql); nothing is asked where there are none.
asio::awaitable<std::expected<std::vector<ForeignKeyConstraint>, std::string>>
fetch_foreign_key_constraints(OpenConn conn, std::string database, KeyScope scope);

// Kind, storage engine, row estimate, columns and DDL of one object. Only
// the kind read can fail it (never on SQLite); the columns and the DDL just
// enrich the answer and are left empty when they cannot be read.
asio::awaitable<std::expected<TableMeta, std::string>> fetch_table_meta(OpenConn conn, std::string database,
                                                                        std::string table);

} // namespace zeradeza_client::db::catalog
