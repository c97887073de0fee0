/*
 * Sends a catalogue statement in its current form, then once more in the older form if
 * ask_older_form accepts the first answer, and returns the chosen answer.
 */
#include "db/catalog/catalogue_fetch.hpp"

#include "db/connection/broker.hpp"

#include <utility>

namespace zeradeza_client::db::catalog {

asio::awaitable<CatalogueAnswer> fetch_catalogue(OpenConn conn, std::function<std::string(SystemTables)> statement) {
    // Passed without a move, since the second read may still need the connection.
    auto current_read = Broker::fetch(conn, statement(SystemTables::Current));
    Answer current = co_await std::move(current_read);
    if (!ask_older_form(conn.config.engine, current)) co_return CatalogueAnswer{std::move(current)};
    auto older_read = Broker::fetch(std::move(conn), statement(SystemTables::Older));
    Answer older = co_await std::move(older_read);
    if (!older) co_return CatalogueAnswer{std::move(current)};
    co_return CatalogueAnswer{std::move(older), SystemTables::Older};
}

} // namespace zeradeza_client::db::catalog
