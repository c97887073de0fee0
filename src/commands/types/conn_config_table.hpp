// Wire description of the saved connection profile and its two enumerations.
#pragma once

#include "model/conn_config.hpp"
#include "wire/type_table.hpp"

#include <array>
#include <string_view>
#include <tuple>

namespace zeradeza_client::wire {

// Maps a saved connection profile and its two enumerations to their wire form. The enumeration
// tables give each listed enumerator its wire spelling, and the profile's engine and environment
// members are of those enumerated types. A profile has to carry its id, while its other fields may
// fall back to defaults. All of it is constant data selected by type at compile time.
template <> struct EnumTable<model::Engine> {
    using E = model::Engine;
    static constexpr std::string_view name = "Engine";
    static constexpr std::string_view type_path = "zeradeza_client::model::Engine";
    static constexpr std::string_view doc = "Which database engine a connection profile targets.";
    // A std::array is enough here, while the record tables need a std::tuple: these entries share
    // one type, whereas pointers to members of different types do not. The array takes its length
    // from the list, but a new enumerator is not picked up by itself and needs its own entry. The
    // ports are quoted in description text, so editing them here does not change a default.
    static constexpr std::array variants = {
        variant(E::ZeradEza, "ZeradEza", "ZeradEZA Server over the MySQL wire protocol (default port 3307)."),
        variant(E::MySql, "MySql", "MySQL 5.7 and 8.x (default port 3306)."),
        variant(E::MariaDb, "MariaDb", "MariaDB 10.x and 11.x (default port 3306)."),
        variant(E::Sqlite, "Sqlite", "A local SQLite database file."),
        variant(E::ClickHouse, "ClickHouse", "ClickHouse over its HTTP interface (default port 8123, 8443 with TLS)."),
    };
};

template <> struct EnumTable<model::Environment> {
    using E = model::Environment;
    static constexpr std::string_view name = "Environment";
    static constexpr std::string_view type_path = "zeradeza_client::model::Environment";
    static constexpr std::string_view doc = "Which environment a connection points at.";
    // The quoted spelling is separate from the enumerator. Renaming the enumerator in C++ leaves
    // the wire form as it is, while editing the string changes what the other side has to send and
    // read.
    static constexpr std::array variants = {
        variant(E::Dev, "Dev", "Development."),
        variant(E::Staging, "Staging", "Staging."),
        variant(E::Prod, "Prod", "Production: writes need an explicit confirmation."),
    };
};

template <> struct RecordTable<model::ConnConfig> {
    using C = model::ConnConfig;
    static constexpr std::string_view name = "ConnConfig";
    static constexpr std::string_view type_path = "zeradeza_client::model::ConnConfig";
    static constexpr std::string_view doc = "One saved connection profile.";
    // Zero and empty stand for "not set" in several fields. Port 0 means 3306 for MySql and 8443
    // for ClickHouse with TLS, ssh_port 0 means 22, and statement_timeout_secs 0 means no limit
    // rather than an immediate abort. The password is listed like the other fields, so emptying it
    // in returned records is up to the code that fills them, not to this table.
    static constexpr auto fields = std::tuple{
        field(&C::id, "id", REQUIRED, "Stable client-side id; key of the saved row and keychain account."),
        field(&C::name, "name", DEFAULTED, "Friendly label shown in the navigator."),
        field(&C::host, "host", DEFAULTED, "Database server host (as the SSH host sees it when tunnelled)."),
        field(&C::port, "port", DEFAULTED, "Database server port; 0 means the engine's default."),
        field(&C::username, "username", DEFAULTED, "Database user."),
        field(&C::password, "password", DEFAULTED, "Database password; always empty in records the back end returns."),
        field(&C::database, "database", DEFAULTED, "Default database selected on connect; empty means none."),
        field(&C::environment, "environment", DEFAULTED, "Environment tag of the connection."),
        field(&C::read_only, "read_only", DEFAULTED, "Refuse write and DDL statements on this connection."),
        field(&C::require_tls, "require_tls", DEFAULTED, "Require a TLS-encrypted connection."),
        field(&C::color, "color", DEFAULTED, "Colour tag (hex) overriding the environment's colour; empty for none."),
        field(&C::engine, "engine", DEFAULTED, "Which database engine this profile targets."),
        field(&C::path, "path", DEFAULTED, "Path of the SQLite database file."),
        field(&C::ssh_enabled, "ssh_enabled", DEFAULTED, "Reach the database through an SSH tunnel."),
        field(&C::ssh_host, "ssh_host", DEFAULTED, "SSH server to tunnel through."),
        field(&C::ssh_port, "ssh_port", DEFAULTED, "SSH port; 0 means 22."),
        field(&C::ssh_username, "ssh_username", DEFAULTED, "SSH user."),
        field(&C::ssh_key_path, "ssh_key_path", DEFAULTED, "Identity file; empty leaves it to the SSH configuration."),
        field(&C::statement_timeout_secs, "statement_timeout_secs", DEFAULTED,
              "Abort a statement after this many seconds; 0 means no limit."),
    };
};

} // namespace zeradeza_client::wire
