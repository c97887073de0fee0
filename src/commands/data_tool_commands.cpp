/*
 * Connects seven commands to the database tools that do their work. Each `run` receives arguments
 * the frame has already decoded, resolves the `db::Broker` from the container, names the
 * positional values with a structured binding and awaits one tool operation. The broker handle is
 * a local of the coroutine, so it stays held until that wait ends, which matters because the
 * operation is given `*broker` and not the handle. The operation's value or error text is returned
 * unchanged, and the production and apply flags are passed on without being tested here.
 */
#include "commands/data_tool_commands.hpp"

#include "db/connection/broker.hpp"
#include "tools/generate/generate_data.hpp"
#include "tools/subset/extract_subset.hpp"

namespace zeradeza_client::commands {

// The binding below gives meaning to a tuple type that `StructureSyncCommand` also uses, so the
// compiler cannot tell a wrong order from a right one. Its names must follow `ARGS`: index 2 is
// the table, index 3 the CSV text.
asio::awaitable<std::expected<tools::import::ImportResult, std::string>> ImportCsvCommand::run(tirlo::ContainerRef ctx,
                                                                                               Args args) {
    auto broker = ctx->resolve<db::Broker>();
    // The reference binds to the coroutine's own by-value `args`, so the moves below empty that
    // copy and nothing the caller holds.
    auto& [id, database, table, csv, has_header, confirm_production] = args;
    // Designated initialisers must keep the order in which the request type declares its fields.
    tools::import::ImportRequest request{.id = std::move(id),
                                         .database = std::move(database),
                                         .table = std::move(table),
                                         .csv = std::move(csv),
                                         .has_header = has_header,
                                         .confirm_production = confirm_production};
    // The pending operation gets a name first and is then moved into `co_await`, since an
    // `asio::awaitable` is move-only. The request has been given away at this point and must not
    // be read again.
    auto importing = tools::import::import_csv(*broker, std::move(request));
    co_return co_await std::move(importing);
}

// The one command here without a request record: the three values go to the operation as separate
// parameters, so their order in the call matters as well as in the binding. `spec` is moved on
// whole, without a look inside.
asio::awaitable<std::expected<tools::subset::SubsetReport, std::string>>
ExtractSubsetCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, database, spec] = args;
    auto extracting = tools::subset::extract_subset(*broker, std::move(id), std::move(database), std::move(spec));
    co_return co_await std::move(extracting);
}

// Source comes before target, each as connection id and then database. The last two values are
// neighbouring flags, `truncate_target` at index 6 and the confirmation at index 7; keep the
// binding in step with `ARGS`, or one would be taken for the other.
asio::awaitable<std::expected<tools::transfer::TransferReport, std::string>>
TransferDataCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [source_id, source_db, target_id, target_db, tables, create_tables, truncate_target, confirm] = args;
    tools::transfer::TransferRequest request{.source_id = std::move(source_id),
                                             .source_db = std::move(source_db),
                                             .target_id = std::move(target_id),
                                             .target_db = std::move(target_db),
                                             .tables = std::move(tables),
                                             .create_tables = create_tables,
                                             .truncate_target = truncate_target,
                                             .confirm_production = confirm};
    auto transferring = tools::transfer::transfer_data(*broker, std::move(request));
    co_return co_await std::move(transferring);
}

// `count` is handed on exactly as decoded, and the answer is a bare integer where the other
// commands here return a record.
asio::awaitable<std::expected<std::uint64_t, std::string>> GenerateDataCommand::run(tirlo::ContainerRef ctx,
                                                                                    Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, database, table, count, confirm_production] = args;
    tools::generate::GenerateRequest request{.id = std::move(id),
                                             .database = std::move(database),
                                             .table = std::move(table),
                                             .count = count,
                                             .confirm_production = confirm_production};
    auto generating = tools::generate::generate_data(*broker, std::move(request));
    co_return co_await std::move(generating);
}

// The same call is made whether `apply` is set or not; what the flag changes is decided inside
// `structure_sync`.
asio::awaitable<std::expected<tools::sync::SyncResult, std::string>> StructureSyncCommand::run(tirlo::ContainerRef ctx,
                                                                                               Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [source_id, source_db, target_id, target_db, apply, confirm_production] = args;
    tools::sync::SyncRequest request{.source_id = std::move(source_id),
                                     .source_db = std::move(source_db),
                                     .target_id = std::move(target_id),
                                     .target_db = std::move(target_db),
                                     .apply = apply,
                                     .confirm_production = confirm_production};
    auto syncing = tools::sync::structure_sync(*broker, std::move(request));
    co_return co_await std::move(syncing);
}

// Takes the endpoints of a structure sync plus one table and `include_deletes`. The two extra
// values shift the flags: `apply` is index 6 here but index 4 in `StructureSyncCommand`, so a
// binding cannot be copied from one to the other.
asio::awaitable<std::expected<tools::sync::DataSyncResult, std::string>> DataSyncCommand::run(tirlo::ContainerRef ctx,
                                                                                              Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [source_id, source_db, target_id, target_db, table, include_deletes, apply, confirm_production] = args;
    tools::sync::DataSyncRequest request{.source_id = std::move(source_id),
                                         .source_db = std::move(source_db),
                                         .target_id = std::move(target_id),
                                         .target_db = std::move(target_db),
                                         .table = std::move(table),
                                         .include_deletes = include_deletes,
                                         .apply = apply,
                                         .confirm_production = confirm_production};
    auto syncing = tools::sync::run_data_sync(*broker, std::move(request));
    co_return co_await std::move(syncing);
}

// The request has no production confirmation, unlike the other request records built above.
asio::awaitable<std::expected<tools::profile::ColumnProfile, std::string>>
ColumnProfileCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto broker = ctx->resolve<db::Broker>();
    auto& [id, database, table, column, whole_column] = args;
    tools::profile::ProfileRequest request{.id = std::move(id),
                                           .database = std::move(database),
                                           .table = std::move(table),
                                           .column = std::move(column),
                                           .whole_column = whole_column};
    auto profiling = tools::profile::column_profile(*broker, std::move(request));
    co_return co_await std::move(profiling);
}

} // namespace zeradeza_client::commands
