/*
 * Reads a table's DDL over an open connection by building the engine's statement, fetching its
 * first row and decoding that answer.
 */
#include "db/introspect/ddl_reader.hpp"

#include "db/broker.hpp"
#include "db/introspect/server_catalogue.hpp"

#include <utility>

namespace zeradeza_client::db::introspect {

asio::awaitable<std::expected<std::string, std::string>> fetch_ddl(OpenConn conn, std::string database,
                                                                   std::string table) {
    // The engine and the statement are taken first, because `conn` is moved into the fetch below.
    const config::Engine engine = conn.config.engine;
    auto sql = ddl_sql(conn.quoting(), database, table);
    auto read = Broker::fetch_first_row(std::move(conn), std::move(sql));
    const FirstRowAnswer answer = co_await std::move(read);
    co_return ddl_from_answer(engine, answer);
}

} // namespace zeradeza_client::db::introspect
