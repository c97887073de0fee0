/*
 * Asks the server for one object's DDL through the broker and lets ddl_from_answer turn the first
 * row into text or an error.
 */
#include "db/catalog/ddl_reader.hpp"

#include "db/catalog/server_catalogue.hpp"
#include "db/connection/broker.hpp"

#include <utility>

namespace zeradeza_client::db::catalog {

asio::awaitable<std::expected<std::string, std::string>> fetch_ddl(OpenConn conn, std::string database,
                                                                   std::string table) {
    // Taken before conn is moved into the broker call, since ddl_from_answer needs it afterwards.
    const model::Engine engine = conn.config.engine;
    auto sql = ddl_sql(conn.quoting(), database, table);
    auto read = Broker::fetch_first_row(std::move(conn), std::move(sql));
    const FirstRowAnswer answer = co_await std::move(read);
    co_return ddl_from_answer(engine, answer);
}

} // namespace zeradeza_client::db::catalog
