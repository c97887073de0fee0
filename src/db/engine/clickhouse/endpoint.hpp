// What one ClickHouse connection needs to send a statement: built once from
// the connection record and copied freely, since every statement is its own
// HTTP request.
#pragma once

#include "db/engine/clickhouse/account_settings.hpp"
#include "db/engine/local_end.hpp"
#include "model/conn_config.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zeradeza_client::db::clickhouse {

struct ClickHouseEndpoint {
    std::string base_url;
    std::string user;
    std::string password;
    std::string database;
    std::uint64_t timeout_secs = 0;
    bool read_only = false;
    // What the account lets a request set, learned when the connection
    // opens; until then every setting is taken as accepted.
    AccountSettings accepts{};

    // Fills every field from the record; `tunnel` replaces host and port.
    static ClickHouseEndpoint from_config(const model::ConnConfig& config, const std::optional<LocalEnd>& tunnel);

    bool operator==(const ClickHouseEndpoint&) const = default;
};

// "http(s)://host:port" with no trailing slash: https when TLS is required,
// the trimmed host or 127.0.0.1, the port or the engine's default (8443 for
// ClickHouse over TLS).
std::string clickhouse_base_url(const model::ConnConfig& config, const std::optional<LocalEnd>& tunnel);

} // namespace zeradeza_client::db::clickhouse
