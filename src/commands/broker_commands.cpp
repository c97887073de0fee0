// The connection and cancel commands.
#include "commands/broker_commands.hpp"

#include "db/connection/broker.hpp"
#include "db/connection/query_registry.hpp"
#include "operations/connection_ops.hpp"

namespace zeradeza_client::commands {

// The config is the single element of `args`, which the coroutine frame owns, so moving it out is
// fine. `broker` must stay a local until the co_await ends, because the operation is handed
// `*broker` and not the handle.
asio::awaitable<std::expected<db::catalog::ServerInfo, std::string>> TestConnectionCommand::run(tirlo::ContainerRef ctx,
                                                                                                Args args) {
    auto broker = ctx->resolve<db::Broker>();
    co_return co_await operations::test_connection(*broker, std::move(std::get<0>(args)));
}

asio::awaitable<std::expected<db::catalog::ServerInfo, std::string>> ConnectCommand::run(tirlo::ContainerRef ctx,
                                                                                         Args args) {
    auto broker = ctx->resolve<db::Broker>();
    co_return co_await operations::connect_and_describe(*broker, std::move(std::get<0>(args)));
}

// Has no error path of its own: once disconnect has completed without throwing, the answer is
// Unit, and nothing reports what was closed.
asio::awaitable<std::expected<wire::Unit, std::string>> DisconnectCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    co_await broker->disconnect(std::move(std::get<0>(args)));
    co_return wire::Unit{};
}

asio::awaitable<std::expected<bool, std::string>> CancelQueryCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto registry = ctx->resolve<db::QueryRegistry>();
    // The names bind by position, id then token. Both are strings, so a swap would still compile.
    auto& [id, token] = args;
    // Unlike the registry, which is passed dereferenced and kept alive by the local, the broker
    // goes in as the resolved handle itself.
    co_return co_await operations::cancel_query(ctx->resolve<db::Broker>(), *registry, std::move(id), std::move(token));
}

} // namespace zeradeza_client::commands
