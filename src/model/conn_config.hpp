// The saved connection profile: the one record every part of the program uses
// to name a database, with its engine and environment tags. It is a plain
// value; its wire form lives in the command layer, its rows in the store.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zeradeza_client::model {

// Which database engine a profile targets. The order is the variant position
// used on the wire; the names are what the wire and meta.db carry.
enum class Engine : std::uint8_t {
    ZeradEza,
    MySql,
    MariaDb,
    Sqlite,
    ClickHouse,
};

// Which environment a connection points at; `Prod` turns on the production
// safety rails.
enum class Environment : std::uint8_t {
    Dev,
    Staging,
    Prod,
};

// Variant names in position order, for decoders and error texts.
std::span<const std::string_view> engine_names();
std::span<const std::string_view> environment_names();

// The variant name, e.g. "MySql".
std::string_view engine_name(Engine engine);
// The engine's name as people read it ("ZeradEZA Server", "MySQL", ...).
std::string_view engine_display_name(Engine engine);
std::string_view environment_name(Environment environment);

// The variant with exactly this name (case-sensitive), or nothing.
std::optional<Engine> engine_from_name(std::string_view name);
std::optional<Environment> environment_from_name(std::string_view name);

// The variant at this position, or nothing when out of range.
std::optional<Engine> engine_from_position(std::uint64_t position);
std::optional<Environment> environment_from_position(std::uint64_t position);

// How the program talks to an engine. The three engines that speak the MySQL
// wire protocol share one driver, one quoting and one introspection; code
// that differs by engine switches over the family (with no default), so an
// engine or family added later fails to compile until every place decides.
enum class EngineFamily : std::uint8_t {
    MySqlWire,
    Sqlite,
    ClickHouse,
};

EngineFamily engine_family(Engine engine);

// True for the three engines of the MySqlWire family.
bool is_mysql_wire(Engine engine);

struct ConnConfig {
    std::string id;
    std::string name;
    std::string host;
    // 0 means the engine's default port, applied where a connection is opened.
    std::uint16_t port = 0;
    std::string username;
    // Only ever in memory and in transit; kept in the keychain, never in meta.db.
    std::string password;
    std::string database;
    Environment environment = Environment::Dev;
    bool read_only = false;
    bool require_tls = false;
    std::string color;
    Engine engine = Engine::ZeradEza;
    std::string path;
    bool ssh_enabled = false;
    std::string ssh_host;
    std::uint16_t ssh_port = 0;
    std::string ssh_username;
    std::string ssh_key_path;
    std::uint32_t statement_timeout_secs = 0;

    // True when writes on this connection need the user's explicit
    // confirmation: a `Prod` environment, or a host or name that looks like
    // production ("prod", "production" or "live" anywhere, any case).
    bool is_production() const;

    bool operator==(const ConnConfig&) const = default;
};

// True when the host, trimmed of Unicode white space, is empty or names the
// local machine ("::1", "[::1]", "0.0.0.0", "localhost", "127.0.0.1", exact case).
bool is_local_host(std::string_view host);

} // namespace zeradeza_client::model
