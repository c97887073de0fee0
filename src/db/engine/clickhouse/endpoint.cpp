/*
 * Derives a ClickHouse endpoint from a connection record, filling in defaults for blank fields.
 * The base URL is worked out first, from the tunnel's local end if there is one.
 */
#include "db/engine/clickhouse/endpoint.hpp"

#include "db/engine/engine_defaults.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

namespace zeradeza_client::db::clickhouse {

std::string clickhouse_base_url(const model::ConnConfig& config, const std::optional<LocalEnd>& tunnel) {
    std::string_view scheme = config.require_tls ? "https" : "http";
    // The record's host and port play no part here, but the scheme still follows its TLS choice.
    if (tunnel) return fmt::format("{}://{}:{}", scheme, tunnel->host, tunnel->port);
    std::string host(support::trim_white_space(config.host));
    if (host.empty()) host = "127.0.0.1";
    std::uint16_t port = config.port;
    if (port == 0) {
        // Port 0 stands for "not set"; an engine other than ClickHouse gets its own default with
        // or without TLS.
        port = (config.engine == model::Engine::ClickHouse && config.require_tls) ? 8443 : default_port(config.engine);
    }
    return fmt::format("{}://{}:{}", scheme, host, port);
}

ClickHouseEndpoint ClickHouseEndpoint::from_config(const model::ConnConfig& config,
                                                   const std::optional<LocalEnd>& tunnel) {
    ClickHouseEndpoint endpoint;
    endpoint.base_url = clickhouse_base_url(config, tunnel);
    endpoint.user = std::string(support::trim_white_space(config.username));
    if (endpoint.user.empty()) endpoint.user = "default";
    // Copied untrimmed, unlike the fields around it, since blanks can belong to a password.
    endpoint.password = config.password;
    endpoint.database = std::string(support::trim_white_space(config.database));
    endpoint.timeout_secs = config.statement_timeout_secs;
    endpoint.read_only = config.read_only;
    return endpoint;
}

} // namespace zeradeza_client::db::clickhouse
