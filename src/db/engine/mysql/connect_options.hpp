// How a connection record becomes the options of a MySQL-protocol session.
#pragma once

#include "db/engine/local_end.hpp"
#include "db/engine/mysql/shared_backslashes.hpp"
#include "model/conn_config.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zeradeza_client::db::mysql {

enum class TlsMode : std::uint8_t {
    // Plain connection; used only for the retry after a TLS failure.
    Disabled,
    // Encrypted when the server offers TLS, plain otherwise.
    Preferred,
    // Encrypted or nothing; the certificate is not verified.
    Required,
};

struct MySqlConnectOptions {
    std::string host;
    std::uint16_t port = 0;
    std::string user;
    std::optional<std::string> password;
    std::optional<std::string> database;
    TlsMode tls = TlsMode::Preferred;
    // Decides the per-session set-up: sql_mode and time zone for MySql and
    // MariaDb, nothing for ZeradEza.
    model::Engine engine = model::Engine::MySql;
    std::size_t statement_cache = 100;
    // When set, the server certificate is verified against this CA file.
    // Connection records never set it.
    std::optional<std::string> tls_ca;
    // Sessions of a read-only connection also run in read-only transaction
    // mode, so the server refuses writes that no statement check can see
    // (inside procedures and functions).
    bool read_only = false;
    // The rule the sessions of one pool share; set by open_mysql_pool. A
    // session without one reads literals as its server leaves it.
    std::shared_ptr<SharedBackslashes> backslashes;
};

// Host and port from the tunnel when given, else the record's host as saved
// (127.0.0.1 when empty) and port (the engine's default when 0); TLS
// required or preferred by require_tls; an empty password or database is none.
MySqlConnectOptions mysql_connect_options(const model::ConnConfig& config, const std::optional<LocalEnd>& tunnel);

} // namespace zeradeza_client::db::mysql
