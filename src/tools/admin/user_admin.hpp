// Accounts of a MySQL-protocol server, administered as three privilege
// tiers rather than single privileges: a tier is imposed by a short fixed
// list of REVOKE and GRANT statements on all databases. Statements go one at
// a time without a transaction, so a failure stops the sequence and leaves
// what already ran in place. SQLite has no accounts and is refused;
// ClickHouse is sent the same statements and its answer stands.
#pragma once

#include "db/connection/broker.hpp"
#include "db/guard/admin_guard.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"
#include "tools/admin/role.hpp"
#include "tools/admin/user_account.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::admin {

// The account as the tier statements name it: 'user'@'host' (an empty host
// as '%') on MySQL and MariaDB, `user` alone on ZeradEZA and ClickHouse.
std::string account_name(const db::Quoting& quoting, std::string_view user, std::string_view host);

// The statements that move `account` to `role`, in the order they are sent.
// On ZeradEZA reading is every account's floor, so Read is a bare revoke and
// Write grants only the three writing privileges.
std::vector<std::string> role_statements(model::Engine engine, std::string_view account, Role role);

// One row of the account query (User, Host, then the Insert, Update,
// Delete, Create, Drop and Super flags) read by position: Admin when it may
// create, drop or administer, else Write when it may change rows, else Read.
// A flag is set only by a cell of exactly "Y", "y" or "1".
UserAccount user_account_from_row(const model::Row& row);

// The commands. Each looks the connection up by `id` first and fails with
// the broker's, the guard's or the server's text unchanged.
asio::awaitable<std::expected<std::vector<UserAccount>, std::string>> list_users(db::Broker& broker, std::string id);
asio::awaitable<std::expected<void, std::string>> create_user(db::Broker& broker, std::string id, std::string user,
                                                              std::string host, std::string password, Role role,
                                                              bool confirm_production);
asio::awaitable<std::expected<void, std::string>> drop_user(db::Broker& broker, std::string id, std::string user,
                                                            std::string host, bool confirm_production);
asio::awaitable<std::expected<void, std::string>> set_user_role(db::Broker& broker, std::string id, std::string user,
                                                                std::string host, Role role, bool confirm_production);

} // namespace zeradeza_client::tools::admin
