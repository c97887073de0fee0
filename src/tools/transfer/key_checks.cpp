/*
 * Relaxes foreign-key enforcement around a bulk change of tables and afterwards finds the rows
 * that break a key. A transaction first lifts the checks if lifts_key_checks says so, then changes
 * its tables; keys_to_prove picks the keys at risk, and prove_key runs one query per key and turns
 * the first offending row into an error text. The lifted state lives in the database session or
 * transaction, not here, so lifting, proving and restoring must all go through the same
 * transaction before it commits.
 */
#include "tools/transfer/key_checks.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace zeradeza_client::tools::transfer {

namespace {

using db::catalog::ForeignKeyConstraint;
using model::EngineFamily;

bool contains(const std::vector<std::string>& tables, std::string_view table) {
    return std::find(tables.begin(), tables.end(), table) != tables.end();
}

} // namespace

bool lifts_key_checks(model::Engine engine, bool cyclic) {
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        return true;
    case EngineFamily::MySqlWire:
        return cyclic;
    case EngineFamily::ClickHouse:
        return false;
    }
    return false;
}

// Must run inside the open transaction: SQLite switches the deferral off again at each COMMIT or
// ROLLBACK, so it has to be set anew for each one. ClickHouse succeeds without sending anything.
asio::awaitable<std::expected<void, std::string>> lift_key_checks(db::Transaction& transaction, model::Engine engine) {
    const auto family = model::engine_family(engine);
    if (family == EngineFamily::ClickHouse) co_return std::expected<void, std::string>{};
    auto lifting = transaction.execute_raw(family == EngineFamily::Sqlite ? "PRAGMA defer_foreign_keys = ON"
                                                                          : "SET SESSION FOREIGN_KEY_CHECKS = 0");
    co_return co_await std::move(lifting);
}

// Turning the variable back on does not make MySQL recheck rows written meanwhile, so this is no
// substitute for prove_key.
asio::awaitable<std::expected<void, std::string>> restore_key_checks(db::Transaction& transaction,
                                                                     model::Engine engine) {
    if (model::engine_family(engine) != EngineFamily::MySqlWire) co_return std::expected<void, std::string>{};
    auto restoring = transaction.execute_raw("SET SESSION FOREIGN_KEY_CHECKS = 1");
    co_return co_await std::move(restoring);
}

// Keeps the order of the input and takes a key at most once. With tables {a, b}, a key from a to b
// is chosen for Filled but not for Cleared, and a key from c to a for Cleared but not for Filled;
// ClearedAndFilled takes both. Names are compared exactly, case included.
std::vector<ForeignKeyConstraint> keys_to_prove(const std::vector<ForeignKeyConstraint>& keys,
                                                std::string_view database, const std::vector<std::string>& tables,
                                                TableChange change) {
    const bool own = change != TableChange::Cleared;
    const bool others = change != TableChange::Filled;
    std::vector<ForeignKeyConstraint> chosen;
    for (const auto& key : keys) {
        const bool held = key.database == database && contains(tables, key.table);
        const bool references = key.ref_database == database && contains(tables, key.ref_table);
        // A key of one of the tables that references another of them is
        // proved by the table's own rows once it is filled; when the tables
        // were only emptied, it holds trivially.
        if ((own && held) || (others && references && !held)) chosen.push_back(key);
    }
    return chosen;
}

// Needs at least one key column, and ref_columns paired with columns by position. A key t(a, b)
// referencing r(x, y) selects c.a, c.b where both are non-null and no p has p.x = c.a AND p.y =
// c.b. The aliases c and p keep the two sides apart when a table references itself.
std::string broken_key_query(const db::Quoting& quoting, const ForeignKeyConstraint& key) {
    const auto engine = quoting.engine();
    std::string values;
    std::string present;
    std::string matched;
    for (std::size_t i = 0; i < key.columns.size(); ++i) {
        const auto column = "c." + db::quote_ident(engine, key.columns[i]);
        if (i > 0) {
            values += ", ";
            present += " AND ";
            matched += " AND ";
        }
        values += column;
        // A row with a NULL in any of the key's columns is not bound by it.
        present += column + " IS NOT NULL";
        matched += "p." + db::quote_ident(engine, key.ref_columns[i]) + " = " + column;
    }
    return fmt::format("SELECT {} FROM {} c WHERE {} AND NOT EXISTS (SELECT 1 FROM {} p WHERE {}) LIMIT 1", values,
                       db::qualified_name(engine, key.database, key.table), present,
                       db::qualified_name(engine, key.ref_database, key.ref_table), matched);
}

// Cell i of the row must belong to key column i, which the select list of broken_key_query
// guarantees.
std::string broken_key_message(const db::Quoting& quoting, const ForeignKeyConstraint& key, const model::Row& values) {
    std::string matches;
    for (std::size_t i = 0; i < key.columns.size(); ++i) {
        if (i > 0) matches += ", ";
        matches += db::quote_ident(key.columns[i]) + " = " + db::sql_literal(quoting, db::cell_text(values, i));
    }
    const auto name = key.name.empty() ? std::string() : "CONSTRAINT " + db::quote_ident(key.name) + " ";
    return fmt::format("a foreign key constraint fails ({}, {}FOREIGN KEY ({}) REFERENCES {} ({})): no row of {} "
                       "matches {}",
                       db::quote_ident(key.table), name, db::column_list(key.columns), db::quote_ident(key.ref_table),
                       db::column_list(key.ref_columns), db::quote_ident(key.ref_table), matches);
}

// Quoting and key are taken by value so that they live in the coroutine's frame across the
// suspension; the transaction is only referenced and must outlive the call.
asio::awaitable<std::expected<void, std::string>> prove_key(db::Transaction& transaction, db::Quoting quoting,
                                                            ForeignKeyConstraint key) {
    ZC_CO_TRY(rows, transaction.query(broken_key_query(quoting, key)));
    if (rows->rows.empty()) co_return std::expected<void, std::string>{};
    co_return std::unexpected(broken_key_message(quoting, key, rows->rows.front()));
}

} // namespace zeradeza_client::tools::transfer
