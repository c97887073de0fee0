// Accounts of a MySQL-protocol server, administered as three privilege
// tiers rather than single privileges: a tier is imposed by a short fixed
// list of REVOKE and GRANT statements on all databases. Statements go one at
// a time without a transaction, so a failure stops the sequence and leaves
// what already ran in place. SQLite has no accounts and is refused;
// ClickHouse is sent the same statements and its answer stands.
#pragma once

#include "db/admin/role.hpp"
#include "db/admin/user_account.hpp"
#include "db/broker.hpp"
#include "db/config/conn_config.hpp"
#include "db/query_rows.hpp"
#include "db/sql_quote.hpp"

#include <asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::admin {

inline constexpr std::string_view SQLITE_USER_ADMIN_REFUSAL =
    "User administration needs a server connection, not a SQLite file.";

// The guard of the writing commands, in order: SQLite, then read-only (even
// when confirmed), then an unconfirmed production connection. Nothing when
// the command may go ahead.
std::optional<std::string> admin_guard(const config::ConnConfig& config, bool confirm_production);

// The account as the tier statements name it: 'user'@'host' (an empty host
// as '%') on MySQL and MariaDB, `user` alone on ZeradEZA and ClickHouse.
std::string account_name(const Quoting& quoting, std::string_view user, std::string_view host);

// The statements that move `account` to `role`, in the order they are sent.
// On ZeradEZA reading is every account's floor, so Read is a bare revoke and
// Write grants only the three writing privileges.
std::vector<std::string> role_statements(config::Engine engine, std::string_view account, Role role);

// One row of the account query (User, Host, then the Insert, Update,
// Delete, Create, Drop and Super flags) read by position: Admin when it may
// create, drop or administer, else Write when it may change rows, else Read.
// A flag is set only by a cell of exactly "Y", "y" or "1".
UserAccount user_account_from_row(const Row& row);

// The commands. Each looks the connection up by `id` first and fails with
// the broker's, the guard's or the server's text unchanged.
asio::awaitable<std::expected<std::vector<UserAccount>, std::string>> list_users(Broker& broker, std::string id);
asio::awaitable<std::expected<void, std::string>> create_user(Broker& broker, std::string id, std::string user,
                                                              std::string host, std::string password, Role role,
                                                              bool confirm_production);
asio::awaitable<std::expected<void, std::string>> drop_user(Broker& broker, std::string id, std::string user,
                                                            std::string host, bool confirm_production);
asio::awaitable<std::expected<void, std::string>> set_user_role(Broker& broker, std::string id, std::string user,
                                                                std::string host, Role role, bool confirm_production);

} // namespace zeradeza_client::db::admin
