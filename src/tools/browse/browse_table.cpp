#include "tools/browse/browse_table.hpp"

#include "db/catalog/catalogue_fetch.hpp"
#include "db/catalog/column_reader.hpp"
#include "db/engine/clickhouse/request.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "support/co_try.hpp"

namespace zeradeza_client::db::browse {
namespace {

using introspect::SystemTables;

asio::awaitable<std::optional<std::int64_t>> read_row_estimate(OpenConn conn, std::string database, std::string table) {
    const Quoting quoting = conn.quoting();
    auto read = introspect::fetch_catalogue(std::move(conn), [quoting, database, table](SystemTables tables) {
        return row_estimate_sql(quoting, database, table, tables).value_or(std::string());
    });
    const introspect::CatalogueAnswer answer = co_await std::move(read);
    if (!answer.answer || answer.answer->rows.empty()) co_return std::nullopt;
    co_return introspect::parse_row_estimate(introspect::cell_value(answer.answer->rows.front(), 0));
}

// ClickHouse answers a statement it cannot run, such as a comparison of a
// number with a text on an older server, with status 500.
bool refused_by_clickhouse(config::Engine engine, const std::string& error) {
    return engine == config::Engine::ClickHouse && error == clickhouse::clickhouse_status_text(500);
}

} // namespace

asio::awaitable<std::expected<BrowsePage, std::string>> browse_table(Broker& broker, std::string id,
                                                                     PageRequest request) {
    ZC_CO_TRY(conn, broker.get(std::move(id)));
    const config::Engine engine = conn->config.engine;
    const Quoting quoting = conn->quoting();

    std::optional<std::int64_t> estimate;
    if (row_estimate_sql(quoting, request.database, request.table)) {
        auto estimating = read_row_estimate(*conn, request.database, request.table);
        estimate = co_await std::move(estimating);
    }

    auto reading_columns = introspect::fetch_columns(*conn, request.database, request.table);
    auto read_columns = co_await std::move(reading_columns);
    const auto columns = read_columns.value_or(std::vector<introspect::ColumnInfo>{});
    PagePlan plan = plan_page(quoting, request, columns);

    auto querying = Broker::query(*conn, plan.statement);
    auto answer = co_await std::move(querying);
    if (!answer && refused_by_clickhouse(engine, answer.error())) {
        // Asked once more only when the older form differs; the first
        // error stands if that fails too.
        PagePlan older = plan_page(quoting, request, columns, SystemTables::Older);
        if (older.statement != plan.statement) {
            auto asking_again = Broker::query(*conn, older.statement);
            auto again = co_await std::move(asking_again);
            if (again) {
                plan = std::move(older);
                answer = std::move(again);
            }
        }
    }
    if (!answer) co_return std::unexpected(std::move(answer.error()));

    auto reading_keys = introspect::fetch_table_foreign_keys(std::move(*conn), request.database, request.table);
    auto keys = co_await std::move(reading_keys);
    co_return page_from_rows(plan, std::move(*answer), estimate, keys.value_or(std::vector<introspect::ForeignKey>{}));
}

} // namespace zeradeza_client::db::browse
