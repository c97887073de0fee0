// The loopback end of an SSH tunnel, which stands in for a connection
// record's own host and port when the connection is tunnelled.
#pragma once

#include <cstdint>
#include <string>

namespace zeradeza_client::db {

struct LocalEnd {
    std::string host;
    std::uint16_t port = 0;
};

} // namespace zeradeza_client::db
