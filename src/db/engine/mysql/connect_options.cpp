/*
 * Turns a saved connection record into session options, choosing between the tunnel's local end
 * and the record's own address.
 */
#include "db/engine/mysql/connect_options.hpp"

#include "db/engine/engine_defaults.hpp"

namespace zeradeza_client::db::mysql {

MySqlConnectOptions mysql_connect_options(const model::ConnConfig& config, const std::optional<LocalEnd>& tunnel) {
    MySqlConnectOptions options;
    // With a tunnel, the record's host and port are both ignored, even when set.
    if (tunnel) {
        options.host = "127.0.0.1";
        options.port = tunnel->port;
    } else {
        options.host = config.host.empty() ? "127.0.0.1" : config.host;
        options.port = port_or_default(config.engine, config.port);
    }
    options.user = config.username;
    if (!config.password.empty()) options.password = config.password;
    if (!config.database.empty()) options.database = config.database;
    // Disabled is never chosen here; a record gets at least Preferred.
    options.tls = config.require_tls ? TlsMode::Required : TlsMode::Preferred;
    options.engine = config.engine;
    options.read_only = config.read_only;
    return options;
}

} // namespace zeradeza_client::db::mysql
