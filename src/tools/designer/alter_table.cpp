#include "tools/designer/alter_table.hpp"

#include "db/catalog/ddl_reader.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "support/co_try.hpp"
#include "tools/designer/alter_statements.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::designer {
namespace {

// The statements for the connection, with the clauses each MODIFY keeps on
// the engines whose MODIFY COLUMN replaces the whole definition.
asio::awaitable<std::expected<std::vector<std::string>, std::string>> statements_for(db::OpenConn conn,
                                                                                     AlterSpec spec) {
    const model::Engine engine = conn.config.engine;
    const db::Quoting quoting = conn.quoting();
    // A refused type is reported before the server is asked anything.
    auto bare = alter_statements(spec, quoting);
    if (!bare || spec.modify.empty() || !model::is_mysql_wire(engine)) co_return bare;
    ZC_CO_TRY(ddl, db::catalog::fetch_ddl(conn, spec.database, spec.table));
    KeptClauses kept = kept_clauses(*ddl, quoting);
    if (auto sql = reference_systems_sql(quoting, kept, spec.database, spec.table)) {
        // Servers that write the reference system into the CREATE TABLE text
        // have no such view; then there is nothing to add.
        auto asking = db::Broker::query(std::move(conn), std::move(*sql));
        if (auto systems = co_await std::move(asking)) add_reference_systems(kept, *systems);
    }
    co_return alter_statements(spec, quoting, kept);
}

} // namespace

asio::awaitable<std::expected<std::vector<std::string>, std::string>> preview_alter(db::Broker& broker, std::string id,
                                                                                    AlterSpec spec) {
    ZC_CO_TRY(conn, broker.get(std::move(id)));
    auto building = statements_for(std::move(*conn), std::move(spec));
    co_return co_await std::move(building);
}

asio::awaitable<std::expected<std::uint64_t, std::string>> apply_alter(db::Broker& broker, std::string id,
                                                                       AlterSpec spec, bool confirm_production) {
    ZC_CO_TRY(conn, db::guarded_connection(broker, std::move(id),
                                           db::GuardRequest{.clickhouse_label = "The table designer",
                                                            .writes = true,
                                                            .confirm_production = confirm_production}));
    ZC_CO_TRY(statements, statements_for(*conn, std::move(spec)));
    std::uint64_t ran = 0;
    for (auto& statement : *statements) {
        auto executing = db::Broker::execute(*conn, std::move(statement));
        auto done = co_await std::move(executing);
        if (!done) co_return std::unexpected(fmt::format("{} (after {} statement(s))", done.error(), ran));
        ++ran;
    }
    co_return ran;
}

} // namespace zeradeza_client::tools::designer
