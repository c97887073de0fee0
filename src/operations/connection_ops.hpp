// What the connection commands do, kept out of the command layer so it can
// be tested without the framework: connect and describe the server, test a
// record over a throw-away connection, and cancel a running script.
#pragma once

#include "db/catalog/server_info.hpp"
#include "db/connection/broker.hpp"
#include "db/connection/query_registry.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>

namespace zeradeza_client::operations {

// Fills the password, connects under the record's id and reads the server's
// identity. The connection stays open even when the last step fails.
asio::awaitable<std::expected<db::catalog::ServerInfo, std::string>> connect_and_describe(db::Broker& broker,
                                                                                          model::ConnConfig config);

// Opens the record under a probe id of its own ("__probe__:" and the
// record's id, then a number unique to this test), reads the server's
// identity and always disconnects the probe. An entry under the record's
// real id is never touched.
asio::awaitable<std::expected<db::catalog::ServerInfo, std::string>> test_connection(db::Broker& broker,
                                                                                     model::ConnConfig config);

// Flags and wakes the script registered under `token` and, when the script
// still holds its session, kills that session's statement on the server, on
// the connection the run belongs to, and answers once the run has let the
// session go (which then never goes back to its pool) or after a few kills.
// False when no script is registered under the token.
asio::awaitable<std::expected<bool, std::string>>
cancel_query(std::shared_ptr<db::Broker> broker, db::QueryRegistry& registry, std::string id, std::string token);

} // namespace zeradeza_client::operations
