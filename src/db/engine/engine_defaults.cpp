/*
 * Supplies the port for a connection whose own port is 0, from a fixed choice per engine.
 */
#include "db/engine/engine_defaults.hpp"

namespace zeradeza_client::db {

std::uint16_t default_port(model::Engine engine) {
    switch (engine) {
    case model::Engine::ZeradEza:
        return 3307;
    case model::Engine::MySql:
    case model::Engine::MariaDb:
        return 3306;
    case model::Engine::Sqlite:
        return 0;
    case model::Engine::ClickHouse:
        return 8123;
    }
    // Reached only by a value that is none of the enumerators above.
    return 0;
}

std::uint16_t port_or_default(model::Engine engine, std::uint16_t port) {
    return port != 0 ? port : default_port(engine);
}

} // namespace zeradeza_client::db
