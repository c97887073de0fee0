#include "db/connection/open_conn.hpp"

namespace zeradeza_client::db {

namespace {

// The rule the pool's first session settled; nothing before it did, and
// nothing for the engines whose rule no setting changes.
std::optional<Backslashes> settled_backslashes(const OpenConn& conn) {
    const auto* pool = std::get_if<std::shared_ptr<mysql::MySqlPool>>(&conn.engine);
    if (pool == nullptr || !*pool) return std::nullopt;
    const auto& shared = (*pool)->driver().options.backslashes;
    return shared ? shared->settled() : std::nullopt;
}

} // namespace

Quoting OpenConn::quoting() const {
    // Settled by the pool's first session before the connection was
    // registered; every session of the pool reads literals this way.
    return Quoting::for_session(config.engine, settled_backslashes(*this).value_or(Backslashes::Escape));
}

sql::SessionReading OpenConn::reading() const {
    if (!model::is_mysql_wire(config.engine)) return sql::SessionReading::known(Quoting::default_mode(config.engine));
    // No reply tells whether a session reads double quotes as names, so both
    // readings of them stay open.
    if (auto settled = settled_backslashes(*this))
        return sql::SessionReading::with_backslashes(config.engine, *settled);
    return sql::SessionReading::unsettled(config.engine);
}

} // namespace zeradeza_client::db
