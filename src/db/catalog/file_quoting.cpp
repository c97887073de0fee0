/*
 * Asks a SQLite file over the open connection how it encodes text and puts the answer into the
 * connection's quoting rules; on other engines those rules come back with nothing sent.
 */
#include "db/catalog/file_quoting.hpp"

#include "db/connection/broker.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "support/co_try.hpp"
#include "support/unicode_encoding.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db::catalog {

asio::awaitable<std::expected<Quoting, std::string>> fetch_quoting(OpenConn conn) {
    if (model::engine_family(conn.config.engine) != model::EngineFamily::Sqlite) co_return conn.quoting();
    ZC_CO_TRY(row, Broker::fetch_first_row(conn, "PRAGMA encoding"));
    // An answer without a row becomes an empty name and goes through the same lookup as a real
    // one.
    const auto name = *row ? cell_text(**row, 0) : std::string();
    const auto encoding = support::encoding_named(name);
    if (!encoding)
        co_return std::unexpected(fmt::format("SQLite named the file's text encoding \"{}\", which this "
                                              "program does not know.",
                                              name));
    co_return conn.quoting().with_text_encoding(*encoding);
}

} // namespace zeradeza_client::db::catalog
