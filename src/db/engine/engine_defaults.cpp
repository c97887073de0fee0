#include "db/engine/engine_defaults.hpp"

namespace zeradeza_client::db {

std::uint16_t default_port(config::Engine engine) {
    switch (engine) {
    case config::Engine::ZeradEza:
        return 3307;
    case config::Engine::MySql:
    case config::Engine::MariaDb:
        return 3306;
    case config::Engine::Sqlite:
        return 0;
    case config::Engine::ClickHouse:
        return 8123;
    }
    return 0;
}

std::uint16_t port_or_default(config::Engine engine, std::uint16_t port) {
    return port != 0 ? port : default_port(engine);
}

} // namespace zeradeza_client::db
