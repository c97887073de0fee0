/*
 * Manages server accounts by building SQL text and running it through db::Broker. Every operation
 * opens its connection first, and those that change accounts must pass db::admin_guard before
 * their first statement. Role changes from create_user and set_user_role meet in apply_role, which
 * names the account, gets its statements from role_statements and runs them in order. Listing goes
 * the other way, turning rows of privilege flags back into a role.
 */
#include "tools/admin/user_admin.hpp"

#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::admin {

namespace {

using model::Engine;

// user_account_from_row reads these columns by position, so the order must stay in step with it: 0
// and 1 name the account, 2 to 4 are the rights to change data, 5 to 7 those that make an
// administrator.
constexpr std::string_view LIST_USERS_SQL = "SELECT User, Host, Insert_priv, Update_priv, Delete_priv, Create_priv, "
                                            "Drop_priv, Super_priv FROM mysql.user ORDER BY User, Host";

// The view returned points into `host` or at a literal, so it must not outlive the caller's
// string.
std::string_view host_or_any(std::string_view host) {
    return host.empty() ? std::string_view("%") : host;
}

std::string cell_text(const model::Row& row, std::size_t index) {
    // A NULL cell and one past the end of a short row both read as empty, which flag_set takes as
    // not set.
    if (index >= row.size() || !row[index]) return {};
    return *row[index];
}

bool flag_set(const model::Row& row, std::size_t index) {
    const std::string text = cell_text(row, index);
    return text == "Y" || text == "y" || text == "1";
}

// Runs the statements one after another; the first failure ends the run and
// what ran before it stays applied.
asio::awaitable<std::expected<void, std::string>> execute_in_order(db::OpenConn conn,
                                                                   std::vector<std::string> statements) {
    for (auto& statement : statements) {
        // `conn` is not moved, because the next round needs it; each statement is used once and
        // can be.
        ZC_CO_TRY(done, db::Broker::execute(conn, std::move(statement)));
    }
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> apply_role(db::OpenConn conn, std::string user, std::string host,
                                                             Role role, bool confirm_production) {
    // For set_user_role this is the only guard. create_user has passed it once already and passes
    // it again here with the same confirmation.
    if (auto guarded = db::admin_guard(conn.config, confirm_production); !guarded)
        co_return std::unexpected(db::run_error_text(guarded.error()));
    // Engine and quoting are read from `conn` here, before the next line moves it away.
    auto statements = role_statements(conn.config.engine, account_name(conn.quoting(), user, host), role);
    auto run = execute_in_order(std::move(conn), std::move(statements));
    co_return co_await std::move(run);
}

asio::awaitable<std::expected<db::OpenConn, std::string>> open_connection(db::Broker& broker, std::string id) {
    auto get = broker.get(std::move(id));
    co_return co_await std::move(get);
}

} // namespace

std::string account_name(const db::Quoting& quoting, std::string_view user, std::string_view host) {
    const Engine engine = quoting.engine();
    // An empty host is named as '%', so user app without a host means app at any host.
    if (engine == Engine::MySql || engine == Engine::MariaDb)
        return fmt::format("{}@{}", db::sql_literal(quoting, user), db::sql_literal(quoting, host_or_any(host)));
    // ZeradEZA accounts have no host part. ClickHouse gets the same form, as
    // its own answer is what the user sees; its quoting also doubles
    // backslashes, which it would otherwise read as escapes.
    return db::quote_ident(engine, user);
}

std::vector<std::string> role_statements(Engine engine, std::string_view account, Role role) {
    // The account enters the SQL as it stands, so it must already be quoted, as account_name
    // returns it. Revoking comes first in the lower tiers so that a lowered role loses what it
    // had: going from Write to Read would otherwise leave INSERT in place.
    const std::string revoke = fmt::format("REVOKE ALL ON *.* FROM {}", account);
    const bool own_server = engine == Engine::ZeradEza;
    switch (role) {
    case Role::Read:
        // The revoke alone is the read tier on ZeradEZA, so no SELECT is granted, here or for
        // Write.
        if (own_server) return {revoke};
        return {revoke, fmt::format("GRANT SELECT ON *.* TO {}", account)};
    case Role::Write:
        if (own_server) return {revoke, fmt::format("GRANT INSERT, UPDATE, DELETE ON *.* TO {}", account)};
        return {revoke, fmt::format("GRANT SELECT, INSERT, UPDATE, DELETE ON *.* TO {}", account)};
    case Role::Admin:
        // Admin only adds rights, so nothing has to be revoked first.
        return {fmt::format("GRANT ALL ON *.* TO {}", account)};
    }
    // Reached only by a value outside the enum; execute_in_order then has nothing to run.
    return {};
}

UserAccount user_account_from_row(const model::Row& row) {
    UserAccount account{cell_text(row, 0), cell_text(row, 1), Role::Read};
    const bool may_write = flag_set(row, 2) || flag_set(row, 3) || flag_set(row, 4);
    const bool may_administer = flag_set(row, 5) || flag_set(row, 6) || flag_set(row, 7);
    // The higher tier is tested first, since an account may hold both kinds: Insert_priv and
    // Super_priv both "Y" give Admin. Create_priv or Drop_priv alone is enough for Admin too.
    if (may_administer)
        account.role = Role::Admin;
    else if (may_write)
        account.role = Role::Write;
    return account;
}

asio::awaitable<std::expected<std::vector<UserAccount>, std::string>> list_users(db::Broker& broker, std::string id) {
    ZC_CO_TRY(conn, open_connection(broker, std::move(id)));
    // Listing only reads, so neither read-only nor production is checked.
    if (conn->config.engine == Engine::Sqlite) co_return std::unexpected(std::string(db::SQLITE_USER_ADMIN_REFUSAL));
    // The connection is not used again, so it can be moved into the fetch. An account table
    // without rows gives an empty list, not an error.
    ZC_CO_TRY(rows, db::Broker::fetch(std::move(*conn), std::string(LIST_USERS_SQL)));
    std::vector<UserAccount> accounts;
    accounts.reserve(rows->rows.size());
    for (const auto& row : rows->rows)
        accounts.push_back(user_account_from_row(row));
    co_return accounts;
}

asio::awaitable<std::expected<void, std::string>> create_user(db::Broker& broker, std::string id, std::string user,
                                                              std::string host, std::string password, Role role,
                                                              bool confirm_production) {
    ZC_CO_TRY(conn, open_connection(broker, std::move(id)));
    // The guard runs before CREATE USER, so a refusal leaves no account behind.
    if (auto guarded = db::admin_guard(conn->config, confirm_production); !guarded)
        co_return std::unexpected(db::run_error_text(guarded.error()));

    // Only an empty host means any host; blanks are a host pattern of their own.
    if (host.empty()) host = "%";
    const Engine engine = conn->config.engine;
    const db::Quoting quoting = conn->quoting();
    // The connection is not moved, as the role step still needs it. By then the account exists, so
    // an error from that step is returned with the account still in place.
    ZC_CO_TRY(created, db::Broker::execute(
                           *conn, fmt::format("CREATE USER {}@{} IDENTIFIED BY {}", db::sql_literal(quoting, user),
                                              db::sql_literal(quoting, host), db::sql_literal(quoting, password))));

    // A new ZeradEZA account already holds the read tier.
    if (engine == Engine::ZeradEza && role == Role::Read) co_return std::expected<void, std::string>{};
    // The host is passed on with '%' already filled in, so the role statements name the account
    // that was just created. On MySQL even the Read role comes this way, to get its SELECT grant.
    auto apply = apply_role(std::move(*conn), std::move(user), std::move(host), role, confirm_production);
    co_return co_await std::move(apply);
}

asio::awaitable<std::expected<void, std::string>> drop_user(db::Broker& broker, std::string id, std::string user,
                                                            std::string host, bool confirm_production) {
    ZC_CO_TRY(conn, open_connection(broker, std::move(id)));
    if (auto guarded = db::admin_guard(conn->config, confirm_production); !guarded)
        co_return std::unexpected(db::run_error_text(guarded.error()));
    // The host goes as received: an empty one names the account with the
    // empty host, not the '%' account.
    const db::Quoting quoting = conn->quoting();
    // The name is built here and not by account_name, which would turn an empty host into '%' and
    // drop a different account.
    ZC_CO_TRY(dropped,
              db::Broker::execute(std::move(*conn), fmt::format("DROP USER {}@{}", db::sql_literal(quoting, user),
                                                                db::sql_literal(quoting, host))));
    co_return std::expected<void, std::string>{};
}

asio::awaitable<std::expected<void, std::string>> set_user_role(db::Broker& broker, std::string id, std::string user,
                                                                std::string host, Role role, bool confirm_production) {
    ZC_CO_TRY(conn, open_connection(broker, std::move(id)));
    // There is no guard at this point because apply_role checks it before running anything.
    auto apply = apply_role(std::move(*conn), std::move(user), std::move(host), role, confirm_production);
    co_return co_await std::move(apply);
}

} // namespace zeradeza_client::tools::admin
