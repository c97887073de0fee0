/*
 * Reads one page of a table by running several queries in turn on one connection: a row estimate,
 * the columns, the page itself and the foreign keys. The columns decide how the page is planned,
 * so they must be read before the page query. Only a missing connection or a failed page query
 * fails the whole call; the other reads fall back to nothing or an empty list.
 */
#include "db/browse/browse_table.hpp"

#include "db/introspect/catalogue_text.hpp"
#include "db/introspect/column_reader.hpp"

namespace zeradeza_client::db::browse {
namespace {

asio::awaitable<std::optional<std::int64_t>> read_row_estimate(OpenConn conn, std::string sql) {
    auto read = Broker::query_first_row(std::move(conn), std::move(sql));
    auto row = co_await std::move(read);
    // The outer test catches a failed query, the inner one an answer without a row; both count as
    // no estimate.
    if (!row || !*row) co_return std::nullopt;
    co_return introspect::parse_row_estimate(introspect::cell_value(**row, 0));
}

} // namespace

asio::awaitable<std::expected<BrowsePage, std::string>> browse_table(Broker& broker, std::string id,
                                                                     PageRequest request) {
    auto get = broker.get(std::move(id));
    auto conn = co_await std::move(get);
    if (!conn) co_return std::unexpected(std::move(conn.error()));
    // The connection's own engine replaces whatever the request carried, before any statement is
    // built from it.
    request.engine = conn->config.engine;

    std::optional<std::int64_t> estimate;
    if (auto sql = row_estimate_sql(request.engine, request.database, request.table)) {
        auto estimating = read_row_estimate(*conn, std::move(*sql));
        estimate = co_await std::move(estimating);
    }

    auto reading_columns = introspect::fetch_columns(*conn, request.database, request.table);
    auto columns = co_await std::move(reading_columns);
    // If the columns cannot be read, the plan sees an empty list, finds no key and pages by
    // offset.
    const PagePlan plan = plan_page(request, columns.value_or(std::vector<introspect::ColumnInfo>{}));

    auto querying = Broker::query(*conn, plan.statement);
    auto answer = co_await std::move(querying);
    if (!answer) co_return std::unexpected(std::move(answer.error()));

    // This is the last use of the connection, so it is moved here, while the earlier calls were
    // given *conn itself.
    auto reading_keys = introspect::fetch_table_foreign_keys(std::move(*conn), request.database, request.table);
    auto keys = co_await std::move(reading_keys);
    co_return page_from_rows(plan, std::move(*answer), estimate, keys.value_or(std::vector<introspect::ForeignKey>{}));
}

} // namespace zeradeza_client::db::browse
