/*
 * Unpacks the decoded arguments of the table commands and hands them to the browse, designer and
 * edit tools. Each run resolves the `Broker`, moves its arguments into one tool call and returns
 * that call's result or error text unchanged. Nothing is kept between calls, so an apply gets its
 * whole spec or change set again and does not refer to an earlier preview. The broker handle has
 * to stay in the coroutine frame until the tool has finished.
 */
#include "commands/table_commands.hpp"

#include "db/connection/broker.hpp"
#include "tools/browse/browse_table.hpp"
#include "tools/designer/alter_table.hpp"
#include "tools/edit/apply_changes.hpp"

#include <utility>

namespace zeradeza_client::commands {

asio::awaitable<std::expected<tools::browse::BrowsePage, std::string>> BrowseTableCommand::run(tirlo::ContainerRef ctx,
                                                                                               Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, database, table, cursor, limit, filters, sort] = args;
    // Designated initializers must follow the declaration order of PageRequest, so a reordered
    // struct stops this from compiling. Naming the fields keeps database and table from being
    // swapped.
    tools::browse::PageRequest request{.database = std::move(database),
                                       .table = std::move(table),
                                       .cursor = std::move(cursor),
                                       .limit = limit,
                                       .filters = std::move(filters),
                                       .sort = std::move(sort)};
    // The id stays outside the request, since it selects the connection and not the page.
    auto browsing = tools::browse::browse_table(*broker, std::move(id), std::move(request));
    co_return co_await std::move(browsing);
}

asio::awaitable<std::expected<std::vector<std::string>, std::string>> PreviewAlterCommand::run(tirlo::ContainerRef ctx,
                                                                                               Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, spec] = args;
    // Takes the same id and spec as the apply below but has no production flag to pass.
    auto previewing = tools::designer::preview_alter(*broker, std::move(id), std::move(spec));
    co_return co_await std::move(previewing);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> ApplyAlterCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, spec, confirm_production] = args;
    // The flag is passed on as it came; this function does not decide on it.
    auto applying = tools::designer::apply_alter(*broker, std::move(id), std::move(spec), confirm_production);
    co_return co_await std::move(applying);
}

asio::awaitable<std::expected<std::vector<std::string>, std::string>>
PreviewChangesCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, changes] = args;
    auto previewing = tools::edit::preview_changes(*broker, std::move(id), std::move(changes));
    co_return co_await std::move(previewing);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> ApplyChangesCommand::run(tirlo::ContainerRef ctx,
                                                                                    Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, changes, confirm_production] = args;
    // Both apply commands pass confirm_production last and return a 64-bit number, while their
    // previews return a list of strings.
    auto applying = tools::edit::apply_changes(*broker, std::move(id), std::move(changes), confirm_production);
    co_return co_await std::move(applying);
}

} // namespace zeradeza_client::commands
