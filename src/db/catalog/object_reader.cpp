/*
 * Sends the navigator's catalogue reads over a connection and hands the answers to the row
 * mappers, so the SQL and the mapping rules stay outside the coroutines. The database list goes
 * straight through Broker and may take a second statement. The object and column reads go through
 * fetch_catalogue, which is given a function that builds the statement.
 */
#include "db/catalog/object_reader.hpp"

#include "db/catalog/catalogue_fetch.hpp"
#include "db/connection/broker.hpp"

#include <utility>

namespace zeradeza_client::db::catalog {

asio::awaitable<std::expected<std::vector<std::string>, std::string>> fetch_databases(OpenConn conn) {
    const model::Engine engine = conn.config.engine;
    auto sql = databases_sql(engine);
    if (!sql) co_return std::vector<std::string>{std::string(SQLITE_MAIN_DATABASE)};
    // Passed as a copy, not moved, because the fallback below may need the connection again.
    auto first_read = Broker::fetch(conn, std::move(*sql));
    const Answer first = co_await std::move(first_read);
    std::optional<Answer> fallback;
    if (!first) {
        // Reading INFORMATION_SCHEMA may be refused where SHOW DATABASES is not.
        if (auto fallback_sql = databases_fallback_sql(engine)) {
            auto fallback_read = Broker::fetch(conn, std::move(*fallback_sql));
            fallback = co_await std::move(fallback_read);
        }
    }
    co_return databases_from_answers(engine, first, fallback);
}

asio::awaitable<std::expected<std::vector<SchemaObject>, std::string>> fetch_objects(OpenConn conn,
                                                                                     std::string database) {
    // Taken before the connection is moved away on the next statement. The lambda keeps its own
    // copies of it and of the database name, and builds the SQL for whichever SystemTables value
    // it is called with.
    const Quoting quoting = conn.quoting();
    auto read = fetch_catalogue(
        std::move(conn), [quoting, database](SystemTables tables) { return objects_sql(quoting, database, tables); });
    const CatalogueAnswer answer = co_await std::move(read);
    if (!answer.answer) co_return std::unexpected(answer.answer.error());
    co_return objects_from_rows(*answer.answer);
}

asio::awaitable<std::expected<SchemaMap, std::string>> fetch_schema_map(OpenConn conn, std::string database) {
    const Quoting quoting = conn.quoting();
    auto read = fetch_catalogue(std::move(conn), [quoting, database](SystemTables tables) {
        return schema_map_sql(quoting, database, tables);
    });
    const CatalogueAnswer answer = co_await std::move(read);
    if (!answer.answer) co_return std::unexpected(answer.answer.error());
    co_return schema_map_from_rows(*answer.answer);
}

} // namespace zeradeza_client::db::catalog
