// The port an engine listens on when a connection record leaves it at 0.
#pragma once

#include "model/conn_config.hpp"

#include <cstdint>

namespace zeradeza_client::db {

// ZeradEza 3307, MySql and MariaDb 3306, Sqlite 0, ClickHouse 8123.
std::uint16_t default_port(model::Engine engine);

// `port`, or the engine's default when it is 0.
std::uint16_t port_or_default(model::Engine engine, std::uint16_t port);

} // namespace zeradeza_client::db
