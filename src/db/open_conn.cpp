#include "db/open_conn.hpp"

namespace zeradeza_client::db {

Quoting OpenConn::quoting() const {
    const auto* pool = std::get_if<std::shared_ptr<mysql::MySqlPool>>(&engine);
    if (pool == nullptr || !*pool) return Quoting::default_mode(config.engine);
    // Settled by the pool's first session before the connection was
    // registered; every session of the pool reads literals this way.
    const auto& shared = (*pool)->driver().options.backslashes;
    const auto backslashes = shared ? shared->settled() : std::nullopt;
    return Quoting::for_session(config.engine, backslashes.value_or(Backslashes::Escape));
}

} // namespace zeradeza_client::db
