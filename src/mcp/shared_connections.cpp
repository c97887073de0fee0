// Shared-connection resolution and opening for agents.
#include "mcp/shared_connections.hpp"

#include "db/catalog/object_catalogue.hpp"
#include "db/connection/broker.hpp"
#include "mcp/mcp_settings.hpp"
#include "mcp/tool_outcome.hpp"
#include "store/conn_password.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace zeradeza_client::mcp {

// With listed ids b, a, b, x and saved connections a, b, c the answer is a, b: the loop runs over
// the saved records, and the set serves only for lookup.
asio::awaitable<std::expected<std::vector<model::ConnConfig>, std::string>>
mcp_shared_connections(store::MetaStore& store) {
    ZC_CO_TRY(settings, load_mcp_settings(store));
    ZC_CO_TRY(saved, store.list_connections());
    const std::set<std::string> listed(settings->connections.begin(), settings->connections.end());
    std::vector<model::ConnConfig> shared;
    for (auto& config : *saved)
        if (listed.contains(config.id)) shared.push_back(std::move(config));
    co_return shared;
}

std::optional<std::string> mcp_connection_arg(const Json& arguments) {
    return string_argument(arguments, "connection");
}

// Ids are tried across the whole list before any name, so a connection named like another one's id
// cannot take its place.
std::expected<model::ConnConfig, std::string> pick_shared_connection(const std::vector<model::ConnConfig>& shared,
                                                                     std::string_view argument) {
    if (shared.empty()) return std::unexpected(std::string(NOTHING_SHARED));
    for (const auto& config : shared)
        if (config.id == argument) return config;
    const model::ConnConfig* named = nullptr;
    // Counted instead of stopping at the first hit: with "Prod" and "prod" both shared, "PROD"
    // gives 2 and is refused rather than guessed.
    std::size_t matches = 0;
    for (const auto& config : shared) {
        if (support::ascii_iequals(config.name, argument)) {
            named = &config;
            ++matches;
        }
    }
    if (matches == 1) return *named;
    std::string names;
    for (const auto& config : shared) {
        if (!names.empty()) names += ", ";
        names += config.name;
    }
    return std::unexpected(
        fmt::format("No shared connection called `{}`. Shared: {}. (Call list_connections for ids.)", argument, names));
}

// A saved limit of 0 or 45 becomes 30, and 10 stays 10. Zero needs its own test because it means
// no limit, yet compares as the smallest.
model::ConnConfig agent_connection_config(model::ConnConfig saved) {
    saved.read_only = true;
    if (saved.statement_timeout_secs == 0 || saved.statement_timeout_secs > AGENT_STATEMENT_LIMIT_SECS)
        saved.statement_timeout_secs = AGENT_STATEMENT_LIMIT_SECS;
    return saved;
}

asio::awaitable<std::expected<db::OpenConn, std::string>> mcp_open_shared_connection(McpContext& context,
                                                                                     std::string argument) {
    // Resolved on every call, before the open connections are consulted, so one the user no longer
    // shares is refused even while it is still open.
    ZC_CO_TRY(shared, mcp_shared_connections(context.store()));
    auto picked = pick_shared_connection(*shared, argument);
    if (!picked) co_return std::unexpected(std::move(picked.error()));
    // Adjusted before the comparison below, so both sides are in agent form: raising a saved limit
    // from 40 to 50 gives 30 either way and by itself forces no reopening.
    auto config = agent_connection_config(std::move(*picked));

    auto locking = context.opened_lock().acquire();
    // The semaphore has one permit, held to the end of the coroutine. Lookup, closing, connecting
    // and recording thus form one step, and a second call for the same connection waits and then
    // finds it open.
    auto permit = co_await std::move(locking);
    auto& opened = context.opened();
    auto& broker = context.broker();

    if (auto known = opened.find(config.id); known != opened.end() && known->second == config) {
        auto getting = broker.get(config.id);
        auto open = co_await std::move(getting);
        if (open) co_return std::move(*open);
    }
    // Not opened yet, opened with settings the user has since changed, or
    // gone from the broker: open it afresh.
    auto closing = broker.disconnect(config.id);
    co_await std::move(closing);
    auto filling = store::fill_password(config);
    auto with_password = co_await std::move(filling);
    ZC_CO_TRY(connected, broker.connect(std::move(with_password)));
    // Reached only once connecting has succeeded. It records `config`, not `with_password`, since
    // the next call compares against a record resolved from the store before any password is
    // filled in.
    opened.insert_or_assign(config.id, config);
    auto getting = broker.get(config.id);
    co_return co_await std::move(getting);
}

std::string mcp_default_database(const model::ConnConfig& config, const Json& arguments) {
    if (auto database = string_argument(arguments, "database"); database && !database->empty()) return *database;
    // On SQLite the saved `database` field is not consulted at all.
    if (config.engine == model::Engine::Sqlite) return std::string(db::catalog::SQLITE_MAIN_DATABASE);
    return config.database;
}

} // namespace zeradeza_client::mcp
