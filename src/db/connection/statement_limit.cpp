/*
 * Tells how long a statement one session takes: the MySQL protocol overload asks the session for
 * the server's packet limit, the SQLite one reads the session's own.
 */
#include "db/connection/statement_limit.hpp"

namespace zeradeza_client::db {

asio::awaitable<StatementLimit> session_statement_limit(mysql::MySqlSession& session) {
    const auto limit = co_await session.packet_limit();
    if (!limit) co_return StatementLimit{};
    co_return StatementLimit{.bytes = *limit, .setting = PACKET_SETTING};
}

asio::awaitable<StatementLimit> session_statement_limit(sqlite::SqliteSession& session) {
    co_return StatementLimit{.bytes = session.sql_length_limit(), .setting = {}};
}

} // namespace zeradeza_client::db
