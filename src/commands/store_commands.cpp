// Glue of the local store's commands: take the MetaStore, drop the container,
// call the store, turn its answer into the command's result.
#include "commands/store_commands.hpp"

#include "store/er_layouts.hpp"
#include "store/meta_store.hpp"

namespace zeradeza_client::commands {

namespace {

// The store, with the container released: a command holds only what it uses.
std::shared_ptr<store::MetaStore> take_store(tirlo::ContainerRef& ctx) {
    auto meta = ctx->resolve<store::MetaStore>();
    ctx.reset();
    return meta;
}

std::expected<wire::Unit, std::string> as_unit(const store::StoreResult<void>& done) {
    if (!done) return std::unexpected(done.error());
    return wire::Unit{};
}

} // namespace

CommandOutcome<std::string> ErLayoutCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto meta = take_store(ctx);
    co_return co_await store::er_layout(*meta, std::move(std::get<0>(args)), std::move(std::get<1>(args)));
}

CommandOutcome<wire::Unit> SaveErLayoutCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto meta = take_store(ctx);
    co_return as_unit(co_await store::save_er_layout(*meta, std::move(std::get<0>(args)), std::move(std::get<1>(args)),
                                                     std::move(std::get<2>(args))));
}

CommandOutcome<db::config::ConnConfig> SaveConnectionCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto meta = take_store(ctx);
    co_return co_await meta->save_connection(std::move(std::get<0>(args)));
}

CommandOutcome<std::vector<db::config::ConnConfig>> ListConnectionsCommand::run(tirlo::ContainerRef ctx, Args) {
    auto meta = take_store(ctx);
    co_return co_await meta->list_connections();
}

CommandOutcome<wire::Unit> DeleteConnectionCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto meta = take_store(ctx);
    co_return as_unit(co_await meta->delete_connection(std::move(std::get<0>(args))));
}

CommandOutcome<std::vector<store::HistoryEntry>> QueryHistoryCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto meta = take_store(ctx);
    co_return co_await meta->query_history(std::move(std::get<0>(args)), std::get<1>(args));
}

CommandOutcome<wire::Unit> ClearHistoryCommand::run(tirlo::ContainerRef ctx, Args) {
    auto meta = take_store(ctx);
    co_return as_unit(co_await meta->clear_history());
}

CommandOutcome<std::int32_t> SaveQueryCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto meta = take_store(ctx);
    std::optional<std::int64_t> wide_id;
    if (const auto id = std::get<0>(args)) wide_id = *id;
    auto saved = co_await meta->save_query(wide_id, std::move(std::get<1>(args)), std::move(std::get<2>(args)),
                                           std::move(std::get<3>(args)), std::move(std::get<4>(args)),
                                           std::move(std::get<5>(args)));
    if (!saved) co_return std::unexpected(saved.error());
    co_return store::saved_query_interface_id(*saved);
}

CommandOutcome<std::vector<store::SavedQuery>> SavedQueriesCommand::run(tirlo::ContainerRef ctx, Args) {
    auto meta = take_store(ctx);
    co_return co_await meta->saved_queries();
}

CommandOutcome<wire::Unit> DeleteSavedQueryCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto meta = take_store(ctx);
    co_return as_unit(co_await meta->delete_saved_query(std::get<0>(args)));
}

} // namespace zeradeza_client::commands
