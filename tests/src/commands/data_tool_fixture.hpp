// What the data-tool tests share: the command table over a container whose
// `Broker` holds several real open connections (the two MariaDB servers,
// SQLite files, ClickHouse), set-up SQL on each, and command calls whose
// answers are decoded with the wire decoder.
#pragma once

#include "commands/types/data_tool_tables.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "schema_command_fixture.hpp"
#include "wire/decode.hpp"
#include "zc_test/broker_setup.hpp"
#include "zc_test/msg_builder.hpp"

#include <tirlo/container.hpp>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zeradeza_client::commands {

class DataToolTest : public SchemaCommandTest {
protected:
    ~DataToolTest() override {
        for (const auto& [id, database] : m_databases) {
            if (database.empty()) continue;
            execute(id, {"DROP DATABASE IF EXISTS " + db::quote_ident(database)});
        }
    }

    // A name unique to this test process (ctest runs tests side by side).
    static std::string unique(const std::string& stem) { return stem + "_" + std::to_string(::getpid()); }

    // Opens a MariaDB server (ZC_MARIADB_PORT or ZC_ZERADEZA_PORT) and gives
    // it a fresh database that is dropped when the test ends; the database's
    // name, or empty when the service is missing.
    // `adjust` may change the record (name, flags) before it is opened.
    std::string open_mariadb(const std::string& id, const std::string& port_key = "ZC_MARIADB_PORT",
                             const std::function<void(model::ConnConfig&)>& adjust = {}) {
        auto record = zc_test::mariadb_record(id, port_key);
        if (!record) return {};
        if (adjust) adjust(*record);
        if (!open(*record)) return {};
        const auto database = unique("dt_" + id);
        m_databases[id] = database;
        execute(id, {"DROP DATABASE IF EXISTS " + db::quote_ident(database),
                     "CREATE DATABASE " + db::quote_ident(database)});
        return database;
    }

    // A fresh MariaDB database whose tables take any Unicode text (the test
    // servers default to latin1).
    std::string open_unicode_mariadb(const std::string& id, const std::string& port_key = "ZC_MARIADB_PORT") {
        auto database = open_mariadb(id, port_key);
        if (!database.empty())
            execute(id, {"ALTER DATABASE " + db::quote_ident(database) + " CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"});
        return database;
    }

    // Opens ClickHouse under `id` with a database of its own, dropped at the end.
    std::string open_clickhouse(const std::string& id) {
        auto record = clickhouse(id);
        if (!record || !open(*record)) return {};
        const auto database = unique("dt_" + id);
        m_databases[id] = database;
        execute(id, {"DROP DATABASE IF EXISTS " + db::quote_ident(database),
                     "CREATE DATABASE " + db::quote_ident(database)});
        return database;
    }

    // Opens a new SQLite file under `id`, after running `setup` on it.
    bool open_sqlite(const std::string& id, model::ConnConfig record = {}, const std::vector<std::string>& setup = {}) {
        const auto path = zc_test::scratch_dir(unique("dt-" + id)) + "/data.db";
        sqlite3* file = nullptr;
        sqlite3_open(path.c_str(), &file);
        for (const auto& sql : setup)
            EXPECT_EQ(sqlite3_exec(file, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(file);
        return open_sqlite_file(id, path, std::move(record));
    }

    // Opens the SQLite file at `path` under `id`, such as one a tool wrote.
    bool open_sqlite_file(const std::string& id, const std::string& path, model::ConnConfig record = {}) {
        record.id = id;
        if (record.name.empty()) record.name = id;
        record.engine = model::Engine::Sqlite;
        record.path = path;
        return open(record);
    }

    db::OpenConn conn(const std::string& id) {
        auto get = m_shared_broker->get(id);
        auto open = run(std::move(get));
        EXPECT_TRUE(open) << open.error();
        return open ? *open : db::OpenConn{};
    }

    // Runs each statement on connection `id`; a failure fails the test.
    void execute(const std::string& id, std::vector<std::string> statements) {
        auto errors = run(zc_test::execute_each(conn(id), std::move(statements)));
        for (const auto& error : errors)
            ADD_FAILURE() << error;
    }

    model::QueryRows fetch(const std::string& id, std::string sql) {
        auto fetching = db::Broker::fetch(conn(id), sql);
        auto rows = run(std::move(fetching));
        EXPECT_TRUE(rows) << sql << ": " << rows.error();
        return rows.value_or(model::QueryRows{});
    }

    // The one cell of a one-row, one-column answer ("" for NULL or none).
    std::string scalar(const std::string& id, std::string sql) {
        auto rows = fetch(id, std::move(sql));
        if (rows.rows.empty() || rows.rows.front().empty() || !rows.rows.front().front()) return {};
        return *rows.rows.front().front();
    }

    // The database each MariaDB connection's test works in, by connection id.
    std::map<std::string, std::string> m_databases;
};

using PoolCounts = std::pair<std::size_t, std::size_t>;

// The sessions of the connection's pool: open, and idle among them.
inline PoolCounts pool_counts(const db::OpenConn& conn) {
    if (const auto* pool = std::get_if<std::shared_ptr<db::mysql::MySqlPool>>(&conn.engine))
        return {(*pool)->size(), (*pool)->idle_count()};
    if (const auto* pool = std::get_if<std::shared_ptr<db::sqlite::SqlitePool>>(&conn.engine))
        return {(*pool)->size(), (*pool)->idle_count()};
    return {0, 0};
}

// The arguments of transfer_data from `source` into `target`: `tables`
// (every table when empty), created on the target when `create`, emptied
// first when `truncate`, confirmed for a production target when `confirm`.
inline zc_test::Bytes transfer_args(const std::string& source, const std::string& source_db, const std::string& target,
                                    const std::string& target_db, const std::vector<std::string>& tables,
                                    bool create = true, bool truncate = false, bool confirm = false) {
    auto m = zc_test::msg().arr(8).str(source).str(source_db).str(target).str(target_db).arr(
        static_cast<std::uint32_t>(tables.size()));
    for (const auto& table : tables)
        m.str(table);
    return m.boolean(create).boolean(truncate).boolean(confirm);
}

// The arguments of extract_subset from `table` of `source`: the rows
// `filter` picks (every row when empty), at most `limit` of them, with the
// rows that reference them when `children`, written as `format` ("Sql" or
// "Sqlite").
inline zc_test::Bytes subset_args(const std::string& source, const std::string& database, const std::string& table,
                                  const std::string& filter, std::uint32_t limit, bool children,
                                  const std::string& format) {
    return zc_test::msg()
        .arr(3)
        .str(source)
        .str(database)
        .map(5)
        .str("table")
        .str(table)
        .str("filter")
        .str(filter)
        .str("limit")
        .uint(limit)
        .str("include_children")
        .boolean(children)
        .str("format")
        .str(format);
}

// The arguments of data_sync that apply the script for `table`, deleting
// the target's rows the source lacks when `include_deletes`.
inline zc_test::Bytes data_sync_args(const std::string& source, const std::string& source_db, const std::string& target,
                                     const std::string& target_db, const std::string& table,
                                     bool include_deletes = true) {
    return zc_test::msg()
        .arr(8)
        .str(source)
        .str(source_db)
        .str(target)
        .str(target_db)
        .str(table)
        .boolean(include_deletes)
        .boolean(true)
        .boolean(false);
}

// Skips (or fails under CI) when a MariaDB service is missing.
#define ZC_REQUIRE_DB(var, expr)                                                                                       \
    auto var = (expr);                                                                                                 \
    if (var.empty()) {                                                                                                 \
        if (::zc_test::under_ci()) FAIL() << "test service missing under CI";                                          \
        GTEST_SKIP() << "test service missing";                                                                        \
    }

} // namespace zeradeza_client::commands
