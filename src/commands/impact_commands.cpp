/*
 * Resolves the broker, passes it with the id, script and database name to the write-impact
 * estimate, and answers with the list of impacts or the error text.
 */
#include "commands/impact_commands.hpp"

#include "db/connection/broker.hpp"

namespace zeradeza_client::commands {

asio::awaitable<std::expected<std::vector<tools::impact::WriteImpact>, std::string>>
WriteImpactCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, sql, database] = args;
    // `broker` has to outlive this awaitable, which was given `*broker`.
    auto estimating = tools::impact::write_impact(*broker, std::move(id), std::move(sql), std::move(database));
    co_return co_await std::move(estimating);
}

} // namespace zeradeza_client::commands
