/*
 * Runs the catalogue statements over an open connection and maps their rows to records, returning
 * failures as error text. Where an engine has no statement, most readers answer at once with false
 * or an empty list and send nothing; the object kind falls back to the object list instead. The
 * column and object-kind statements go through fetch_catalogue, which can repeat them in an older
 * form, and the others go straight to the broker. The connection is moved into the last read that
 * uses it, so the engine and quoting are taken from it beforehand.
 */
#include "db/catalog/column_reader.hpp"

#include "db/catalog/catalogue_fetch.hpp"
#include "db/catalog/column_catalogue.hpp"
#include "db/catalog/ddl_reader.hpp"
#include "db/catalog/object_reader.hpp"
#include "db/connection/broker.hpp"
#include "support/co_try.hpp"

#include <utility>

namespace zeradeza_client::db::catalog {

asio::awaitable<std::expected<std::vector<ColumnInfo>, std::string>> fetch_columns(OpenConn conn, std::string database,
                                                                                   std::string table) {
    const model::Engine engine = conn.config.engine;
    const Quoting quoting = conn.quoting();
    // The lambda owns copies of its inputs because it may be called a second time, after the first
    // read has been awaited.
    auto read = fetch_catalogue(std::move(conn), [quoting, database, table](SystemTables tables) {
        return columns_sql(quoting, database, table, tables);
    });
    const CatalogueAnswer answer = co_await std::move(read);
    if (!answer.answer) co_return std::unexpected(answer.answer.error());
    co_return columns_from_rows(engine, *answer.answer);
}

asio::awaitable<std::expected<bool, std::string>> fetch_system_versioned(OpenConn conn, std::string database,
                                                                         std::string table) {
    auto sql = table_type_sql(conn.quoting(), database, table);
    // Engines without a table type statement version no rows, so false is the full answer and not
    // a failure.
    if (!sql) co_return false;
    ZC_CO_TRY(answer, Broker::fetch(std::move(conn), std::move(*sql)));
    co_return system_versioned_from_rows(*answer);
}

asio::awaitable<std::expected<std::vector<ForeignKey>, std::string>>
fetch_table_foreign_keys(OpenConn conn, std::string database, std::string table) {
    auto sql = table_foreign_keys_sql(conn.quoting(), database, table);
    if (!sql) co_return std::vector<ForeignKey>{};
    ZC_CO_TRY(answer, Broker::fetch(std::move(conn), std::move(*sql)));
    co_return table_foreign_keys_from_rows(*answer);
}

asio::awaitable<std::expected<std::vector<FkEdge>, std::string>> fetch_all_foreign_keys(OpenConn conn,
                                                                                        std::string database) {
    auto sql = all_foreign_keys_sql(conn.quoting(), database);
    if (!sql) co_return std::vector<FkEdge>{};
    ZC_CO_TRY(answer, Broker::fetch(std::move(conn), std::move(*sql)));
    co_return all_foreign_keys_from_rows(*answer);
}

asio::awaitable<std::expected<std::vector<ForeignKeyConstraint>, std::string>>
fetch_foreign_key_constraints(OpenConn conn, std::string database, KeyScope scope) {
    // Needed after the connection is gone: the mapping uses it to tell a constraint name from
    // SQLite's key number.
    const model::Engine engine = conn.config.engine;
    auto sql = foreign_key_constraints_sql(conn.quoting(), database, scope);
    if (!sql) co_return std::vector<ForeignKeyConstraint>{};
    ZC_CO_TRY(answer, Broker::fetch(std::move(conn), std::move(*sql)));
    co_return foreign_key_constraints_from_rows(engine, *answer);
}

namespace {

asio::awaitable<std::expected<ObjectKind, std::string>> fetch_object_kind(OpenConn conn, std::string database,
                                                                          std::string table) {
    const model::Engine engine = conn.config.engine;
    const Quoting quoting = conn.quoting();
    // This text only shows whether the engine has a statement at all. The one that is sent is
    // built again below, for each form asked for.
    auto sql = object_kind_sql(quoting, database, table);
    if (!sql) {
        // SQLite takes the kind from its object list, whose failure only
        // leaves the object a table.
        auto list = fetch_objects(std::move(conn), std::move(database));
        const auto objects = co_await std::move(list);
        co_return sqlite_object_kind(objects, table);
    }
    auto read = fetch_catalogue(std::move(conn), [quoting, database, table](SystemTables tables) {
        // The dereference relies on object_kind_sql deciding by engine alone whether it returns a
        // statement, so the check above holds for both forms.
        return *object_kind_sql(quoting, database, table, tables);
    });
    const CatalogueAnswer answer = co_await std::move(read);
    if (!answer.answer) co_return std::unexpected(answer.answer.error());
    const auto& rows = answer.answer->rows;
    // No row is not an error: the absent row makes the object a table without engine or estimate.
    co_return object_kind_from_row(engine, rows.empty() ? std::nullopt : std::optional<model::Row>(rows.front()));
}

} // namespace

// The three reads run one after another. Only a failed kind read ends the call; the results of the
// other two are handed to table_meta with their errors still inside, so they are awaited directly
// and not through ZC_CO_TRY. `table` is copied into each read because the record needs it at the
// end.
asio::awaitable<std::expected<TableMeta, std::string>> fetch_table_meta(OpenConn conn, std::string database,
                                                                        std::string table) {
    ZC_CO_TRY(kind, fetch_object_kind(conn, database, table));
    auto columns_read = fetch_columns(conn, database, table);
    const auto columns = co_await std::move(columns_read);
    auto ddl_read = fetch_ddl(std::move(conn), std::move(database), table);
    const auto ddl = co_await std::move(ddl_read);
    co_return table_meta(table, std::move(*kind), columns, ddl);
}

} // namespace zeradeza_client::db::catalog
