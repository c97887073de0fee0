/*
 * Fetches the status and variables lists one after the other over the same connection and joins
 * them into one result. Each statement goes through rows_to_key_vals, whose error
 * fetch_server_vars turns into an empty list; only an engine without such statements makes the
 * whole call fail.
 */
#include "db/catalog/server_vars_reader.hpp"

#include "db/catalog/server_catalogue.hpp"
#include "db/connection/broker.hpp"
#include "support/co_try.hpp"

#include <utility>

namespace zeradeza_client::db::catalog {

asio::awaitable<std::expected<std::vector<KeyVal>, std::string>> rows_to_key_vals(OpenConn conn, std::string sql) {
    ZC_CO_TRY(answer, Broker::fetch(std::move(conn), std::move(sql)));
    co_return key_vals_from_rows(*answer);
}

asio::awaitable<std::expected<ServerVars, std::string>> fetch_server_vars(OpenConn conn) {
    auto sql = server_vars_sql(conn.config.engine);
    if (!sql) co_return std::unexpected(std::move(sql.error()));
    // The connection is copied here because the second read still needs it; that one may move it.
    auto status_read = rows_to_key_vals(conn, std::move(sql->status));
    auto status = co_await std::move(status_read);
    auto variables_read = rows_to_key_vals(std::move(conn), std::move(sql->variables));
    auto variables = co_await std::move(variables_read);
    ServerVars vars;
    if (status) vars.status = std::move(*status);
    if (variables) vars.variables = std::move(*variables);
    co_return vars;
}

} // namespace zeradeza_client::db::catalog
