// The table designer's change as ALTER TABLE statements: previewed as text,
// or run one at a time after the write guards. There is no transaction
// around them (most engines commit each ALTER on its own), so a failure
// stops the run and leaves the statements before it applied.
#pragma once

#include "db/connection/broker.hpp"
#include "tools/designer/alter_spec.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::tools::designer {

// The statements `apply_alter` would run; no write guard applies and no
// change is sent. On the MySQL-protocol engines a change that modifies
// columns reads the table's CREATE TABLE text first, so the preview carries
// the clauses each MODIFY restates; a failed read fails the preview.
asio::awaitable<std::expected<std::vector<std::string>, std::string>> preview_alter(db::Broker& broker, std::string id,
                                                                                    AlterSpec spec);

// Runs the statements in order and answers how many ran. Refused on
// ClickHouse, on a read-only connection and, without `confirm_production`,
// on a production one, before anything is sent. A failing statement fails
// with "{error} (after {n} statement(s))"; the ones after it are not sent.
asio::awaitable<std::expected<std::uint64_t, std::string>> apply_alter(db::Broker& broker, std::string id,
                                                                       AlterSpec spec, bool confirm_production);

} // namespace zeradeza_client::tools::designer
