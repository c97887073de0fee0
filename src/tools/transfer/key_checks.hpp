// The target's foreign-key checks inside one transaction of a copy. Where no
// order of tables and rows can satisfy each reference at the moment it is
// written (a table that references itself, tables whose references form a
// cycle), the checks are lifted for that transaction alone, and every key
// the transaction could have broken is then proved by a query before it
// commits, so no row that breaks a key is ever committed. On SQLite the
// checks are deferred rather than lifted: the commit still refuses a broken
// key, and the proof names it.
#pragma once

#include "db/catalog/foreign_key.hpp"
#include "db/connection/transaction.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::transfer {

// Whether a transaction on `engine` over tables of this kind lifts (or
// defers) the checks: always on SQLite, where deferring costs nothing and
// lets a refused key be named; on the MySQL-protocol engines only for
// tables whose references form a cycle, since the server names a refused
// key itself; never on ClickHouse, which has no keys.
bool lifts_key_checks(model::Engine engine, bool cyclic);

// Lifts the checks for the rest of the transaction (MySQL-protocol
// engines: the session's FOREIGN_KEY_CHECKS; SQLite: deferred to COMMIT).
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> lift_key_checks(db::Transaction& transaction,
                                                                                model::Engine engine);

// Turns the session's checks back on before it is committed and goes back
// to its pool; nothing to do on SQLite, whose deferral ends with the
// transaction. A session whose checks could not be restored must not be
// used again.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> restore_key_checks(db::Transaction& transaction,
                                                                                   model::Engine engine);

// What a transaction did to its tables, which decides the keys it must
// prove.
enum class TableChange : std::uint8_t {
    // Emptied only: the keys of other tables that reference them.
    Cleared,
    // Filled: their own keys.
    Filled,
    // Emptied, then filled: both.
    ClearedAndFilled,
};

// The keys of `keys` that a transaction which changed `tables` of
// `database` that way could have broken.
std::vector<db::catalog::ForeignKeyConstraint> keys_to_prove(const std::vector<db::catalog::ForeignKeyConstraint>& keys,
                                                             std::string_view database,
                                                             const std::vector<std::string>& tables,
                                                             TableChange change);

// The first row of the key's table whose key columns, none NULL, name no
// row of the referenced table: their values, or no row when the key holds.
std::string broken_key_query(const db::Quoting& quoting, const db::catalog::ForeignKeyConstraint& key);

// Why the key fails for `values`, the key columns' values of such a row:
// the key's name where it has one, its columns and the values no row of the
// referenced table holds.
std::string broken_key_message(const db::Quoting& quoting, const db::catalog::ForeignKeyConstraint& key,
                               const model::Row& values);

// Proves the key inside the transaction, which sees its own rows: nothing,
// or the reason it fails (the query's own failure included).
[[nodiscard]] asio::awaitable<std::expected<void, std::string>>
prove_key(db::Transaction& transaction, db::Quoting quoting, db::catalog::ForeignKeyConstraint key);

} // namespace zeradeza_client::tools::transfer
