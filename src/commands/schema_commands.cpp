// The catalogue commands.
#include "commands/schema_commands.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/ddl_reader.hpp"
#include "db/catalog/er_model_reader.hpp"
#include "db/catalog/object_reader.hpp"
#include "db/catalog/server_vars_reader.hpp"
#include "db/connection/broker.hpp"
#include "support/co_try.hpp"

#include <utility>

namespace zeradeza_client::commands {
namespace {

namespace catalog = db::catalog;

// A copy of the open connection; the broker's lock is not held past it.
asio::awaitable<std::expected<db::OpenConn, std::string>> open_connection(tirlo::ContainerRef ctx, std::string id) {
    // The handle stays in this frame until the lookup has finished, so get can suspend without
    // losing the broker. The caller then owns the connection it receives and passes it on by move.
    auto broker = ctx->resolve<db::Broker>();
    auto get = broker->get(std::move(id));
    // An asio awaitable is move-only and is consumed by co_await, so a named one has to be moved
    // into it. The commands below end in the same way.
    co_return co_await std::move(get);
}

} // namespace

// Sets the pattern for the commands below: unpack args, get a connection by id, give it to one
// reader and pass that reader's result or error through unchanged.
asio::awaitable<std::expected<ListDatabasesCommand::Result, std::string>>
ListDatabasesCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto& [id] = args;
    // The next line dereferences conn with no check of its own, so ZC_CO_TRY has to leave the
    // coroutine when open_connection yields an error.
    ZC_CO_TRY(conn, open_connection(std::move(ctx), std::move(id)));
    auto read = catalog::fetch_databases(std::move(*conn));
    co_return co_await std::move(read);
}

asio::awaitable<std::expected<ListObjectsCommand::Result, std::string>> ListObjectsCommand::run(tirlo::ContainerRef ctx,
                                                                                                Args args) {
    // The bindings refer to args, a by-value parameter kept in the coroutine frame, so they stay
    // valid while the lookup is suspended.
    auto& [id, database] = args;
    ZC_CO_TRY(conn, open_connection(std::move(ctx), std::move(id)));
    // The database name is still intact here, because only id was moved out for the lookup.
    auto read = catalog::fetch_objects(std::move(*conn), std::move(database));
    co_return co_await std::move(read);
}

asio::awaitable<std::expected<DescribeTableCommand::Result, std::string>>
DescribeTableCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto& [id, database, table] = args;
    ZC_CO_TRY(conn, open_connection(std::move(ctx), std::move(id)));
    // The reader takes the database before the table, the same order as in ARGS.
    auto read = catalog::fetch_columns(std::move(*conn), std::move(database), std::move(table));
    co_return co_await std::move(read);
}

asio::awaitable<std::expected<SchemaMapCommand::Result, std::string>> SchemaMapCommand::run(tirlo::ContainerRef ctx,
                                                                                            Args args) {
    auto& [id, database] = args;
    ZC_CO_TRY(conn, open_connection(std::move(ctx), std::move(id)));
    auto read = catalog::fetch_schema_map(std::move(*conn), std::move(database));
    co_return co_await std::move(read);
}

asio::awaitable<std::expected<TableMetadataCommand::Result, std::string>>
TableMetadataCommand::run(tirlo::ContainerRef ctx, Args args) {
    auto& [id, database, table] = args;
    ZC_CO_TRY(conn, open_connection(std::move(ctx), std::move(id)));
    // Takes the same three arguments as DescribeTableCommand, but the result is a single TableMeta
    // rather than a list of columns.
    auto read = catalog::fetch_table_meta(std::move(*conn), std::move(database), std::move(table));
    co_return co_await std::move(read);
}

asio::awaitable<std::expected<ServerVarsCommand::Result, std::string>> ServerVarsCommand::run(tirlo::ContainerRef ctx,
                                                                                              Args args) {
    auto& [id] = args;
    ZC_CO_TRY(conn, open_connection(std::move(ctx), std::move(id)));
    // Only the connection is needed here, as for the database list; no database name is passed.
    auto read = catalog::fetch_server_vars(std::move(*conn));
    co_return co_await std::move(read);
}

asio::awaitable<std::expected<ForeignKeysCommand::Result, std::string>> ForeignKeysCommand::run(tirlo::ContainerRef ctx,
                                                                                                Args args) {
    auto& [id, database] = args;
    ZC_CO_TRY(conn, open_connection(std::move(ctx), std::move(id)));
    // The reader gets a database name and no table, so the request is for the edges of the whole
    // database.
    auto read = catalog::fetch_all_foreign_keys(std::move(*conn), std::move(database));
    co_return co_await std::move(read);
}

asio::awaitable<std::expected<ErModelCommand::Result, std::string>> ErModelCommand::run(tirlo::ContainerRef ctx,
                                                                                        Args args) {
    auto& [id, database] = args;
    ZC_CO_TRY(conn, open_connection(std::move(ctx), std::move(id)));
    // The model comes from one reader call on one connection; it is not put together from the
    // other commands here.
    auto read = catalog::fetch_er_model(std::move(*conn), std::move(database));
    co_return co_await std::move(read);
}

asio::awaitable<std::expected<TableDdlCommand::Result, std::string>> TableDdlCommand::run(tirlo::ContainerRef ctx,
                                                                                          Args args) {
    auto& [id, database, table] = args;
    ZC_CO_TRY(conn, open_connection(std::move(ctx), std::move(id)));
    // The connection is moved into the reader, so a second read in this function would need
    // another call of open_connection.
    auto read = catalog::fetch_ddl(std::move(*conn), std::move(database), std::move(table));
    co_return co_await std::move(read);
}

} // namespace zeradeza_client::commands
