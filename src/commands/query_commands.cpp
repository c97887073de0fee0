// The run_query command.
#include "commands/query_commands.hpp"

#include "db/connection/broker.hpp"
#include "db/connection/query_registry.hpp"
#include "operations/run_query.hpp"
#include "store/meta_store.hpp"

namespace zeradeza_client::commands {

// Failures travel as db::RunError, not as the plain text that the catalogue, store and table
// commands use.
asio::awaitable<std::expected<RunQueryCommand::Result, db::RunError>> RunQueryCommand::run(tirlo::ContainerRef ctx,
                                                                                           Args args) {
    // The three handles are locals of the coroutine frame, so they outlive the suspension of
    // run_query, which gets the objects behind them.
    auto broker = ctx->resolve<db::Broker>();
    auto registry = ctx->resolve<db::QueryRegistry>();
    auto store = ctx->resolve<store::MetaStore>();
    // The names bind by position, in the order of ARGS. All but allow_writes are moved out below,
    // so args must not be read again afterwards.
    auto& [id, sql, database, allow_writes, token] = args;
    operations::RunQueryRequest request{std::move(id), std::move(sql), std::move(database), allow_writes,
                                        std::move(token)};
    auto run = operations::run_query(*broker, *registry, *store, std::move(request));
    co_return co_await std::move(run);
}

} // namespace zeradeza_client::commands
