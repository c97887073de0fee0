// The store commands: each takes the `MetaStore` and awaits one operation.
#include "commands/store_commands.hpp"

#include "commands/command_frame.hpp"
#include "store/er_layouts.hpp"
#include "store/meta_store.hpp"
#include "support/co_try.hpp"

namespace zeradeza_client::commands {

Outcome<std::string> ErLayoutCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    auto& [id, database] = args;
    // The awaitable is a temporary, so it needs no std::move before co_await. The store handle
    // stays in the frame until the operation has finished.
    co_return co_await store::er_layout(*store, std::move(id), std::move(database));
}

Outcome<wire::Unit> SaveErLayoutCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    auto& [id, database, layout] = args;
    // The inner co_await runs first, so as_unit gets the finished outcome and not the awaitable.
    // It adapts that outcome to the wire::Unit that Result asks for.
    co_return as_unit(co_await store::save_er_layout(*store, std::move(id), std::move(database), std::move(layout)));
}

Outcome<model::ConnConfig> SaveConnectionCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    // The answer is the ConnConfig that the store returns; the one passed in has been moved away.
    co_return co_await store->save_connection(std::move(std::get<0>(args)));
}

// The empty tuple holds nothing to read, so the parameter has no name. It stays in the signature
// to match the declaration.
Outcome<std::vector<model::ConnConfig>> ListConnectionsCommand::run(tirlo::ContainerRef ctx, Args) {
    auto store = ctx->resolve<store::MetaStore>();
    co_return co_await store->list_connections();
}

Outcome<wire::Unit> DeleteConnectionCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    co_return as_unit(co_await store->delete_connection(std::move(std::get<0>(args))));
}

Outcome<std::vector<store::HistoryEntry>> QueryHistoryCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    auto& [search, limit] = args;
    // The limit goes to the store just as it was decoded; no range is applied here.
    co_return co_await store->query_history(std::move(search), limit);
}

Outcome<wire::Unit> ClearHistoryCommand::run(tirlo::ContainerRef ctx, Args) {
    auto store = ctx->resolve<store::MetaStore>();
    co_return as_unit(co_await store->clear_history());
}

Outcome<std::int32_t> SaveQueryCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    auto& [id, name, folder, sql, connection_id, database] = args;
    // Stays empty when the caller sent no id, and an id of 7 becomes a row_id of 7. The value is
    // copied by hand because the store takes an optional 64-bit id.
    std::optional<std::int64_t> row_id;
    if (id) row_id = *id;
    ZC_CO_TRY(saved, store->save_query(row_id, std::move(name), std::move(folder), std::move(sql),
                                       std::move(connection_id), std::move(database)));
    // Converts the stored id to the 32-bit number that Result declares. This needs the unwrapped
    // value, so it comes after ZC_CO_TRY.
    co_return store::saved_query_interface_id(*saved);
}

Outcome<std::vector<store::SavedQuery>> SavedQueriesCommand::run(tirlo::ContainerRef ctx, Args) {
    auto store = ctx->resolve<store::MetaStore>();
    co_return co_await store->saved_queries();
}

Outcome<wire::Unit> DeleteSavedQueryCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto store = ctx->resolve<store::MetaStore>();
    co_return as_unit(co_await store->delete_saved_query(std::get<0>(args)));
}

} // namespace zeradeza_client::commands
