#include "tools/browse/browse_table.hpp"

#include "db/catalog/catalogue_fetch.hpp"
#include "db/catalog/column_reader.hpp"
#include "db/catalog/file_quoting.hpp"
#include "db/catalog/unique_keys.hpp"
#include "db/engine/clickhouse/request.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/clickhouse_values.hpp"
#include "support/co_try.hpp"

#include <algorithm>

namespace zeradeza_client::tools::browse {
namespace {

using db::catalog::SystemTables;

asio::awaitable<std::optional<std::int64_t>> read_row_estimate(db::OpenConn conn, std::string database,
                                                               std::string table) {
    const db::Quoting quoting = conn.quoting();
    auto read = db::catalog::fetch_catalogue(std::move(conn), [quoting, database, table](SystemTables tables) {
        return row_estimate_sql(quoting, database, table, tables).value_or(std::string());
    });
    const db::catalog::CatalogueAnswer answer = co_await std::move(read);
    if (!answer.answer || answer.answer->rows.empty()) co_return std::nullopt;
    co_return db::parse_row_estimate(db::cell_value(answer.answer->rows.front(), 0));
}

// How wide a page of `columns` may be: SQLite's limit, and for a table at
// it whether its key is the row id, which SQLite lists as a primary key
// without an index of its own. A limit that cannot be read leaves the page
// unbounded, and its statement's own error then tells.
asio::awaitable<ResultRoom> read_result_room(db::OpenConn conn, std::string database, std::string table,
                                             std::vector<db::catalog::ColumnInfo> columns) {
    auto limiting = db::Broker::result_column_limit(conn);
    auto limit = co_await std::move(limiting);
    ResultRoom room{.max_columns = limit.value_or(std::nullopt), .key_is_row_id = false};
    const auto key = single_pk_column(columns);
    if (!key || !at_column_limit(conn.config.engine, columns, room.max_columns)) co_return room;
    auto reading = db::catalog::fetch_unique_keys(std::move(conn), std::move(database), std::move(table), columns);
    auto keys = co_await std::move(reading);
    if (!keys) co_return room;
    room.key_is_row_id = std::any_of(keys->begin(), keys->end(), [&](const db::catalog::UniqueKey& unique) {
        return unique.primary && unique.index.empty() && unique.parts.size() == 1 &&
               unique.parts.front().column == key->name;
    });
    co_return room;
}

// ClickHouse answers a statement it cannot run, such as a comparison of a
// number with a text on an older server, with status 500; the server's own
// words may follow the program's sentence.
bool refused_by_clickhouse(model::Engine engine, const std::string& error) {
    return engine == model::Engine::ClickHouse && db::clickhouse::is_clickhouse_status_failure(error, 500);
}

// Whether the server can write a composite cell's text, asked only when a
// search needs it. A failed question leaves the search to the server, whose
// error then tells.
asio::awaitable<db::JsonText> read_json_text(db::OpenConn conn, std::vector<Filter> filters,
                                             std::vector<db::catalog::ColumnInfo> columns) {
    if (conn.config.engine != model::Engine::ClickHouse) co_return db::JsonText::Available;
    const bool needed = std::any_of(filters.begin(), filters.end(), [&](const Filter& filter) {
        if (filter.op != "starts" && filter.op != "contains") return false;
        return std::any_of(columns.begin(), columns.end(), [&](const db::catalog::ColumnInfo& column) {
            return column.name == filter.column && db::cell_text_needs_json(column.data_type);
        });
    });
    if (!needed) co_return db::JsonText::Available;
    auto asking = db::Broker::query_first_row(std::move(conn), db::json_text_sql());
    auto answer = co_await std::move(asking);
    if (!answer || !*answer) co_return db::JsonText::Available;
    co_return db::cell_value(**answer, 0) == "0" ? db::JsonText::Missing : db::JsonText::Available;
}

} // namespace

asio::awaitable<std::expected<BrowsePage, std::string>> browse_table(db::Broker& broker, std::string id,
                                                                     PageRequest request) {
    ZC_CO_TRY(conn, broker.get(std::move(id)));
    const model::Engine engine = conn->config.engine;
    // A SQLite key held as bytes is named by them in the file's encoding.
    ZC_CO_TRY(file_quoting, db::catalog::fetch_quoting(*conn));
    const db::Quoting quoting = *file_quoting;

    std::optional<std::int64_t> estimate;
    if (row_estimate_sql(quoting, request.database, request.table)) {
        auto estimating = read_row_estimate(*conn, request.database, request.table);
        estimate = co_await std::move(estimating);
    }

    auto reading_columns = db::catalog::fetch_columns(*conn, request.database, request.table);
    auto read_columns = co_await std::move(reading_columns);
    const auto columns = read_columns.value_or(std::vector<db::catalog::ColumnInfo>{});
    auto measuring = read_result_room(*conn, request.database, request.table, columns);
    const ResultRoom room = co_await std::move(measuring);
    auto asking_json = read_json_text(*conn, request.filters, columns);
    const db::JsonText json = co_await std::move(asking_json);
    auto planned = plan_page(quoting, request, columns, SystemTables::Current, room, json);
    if (!planned) co_return std::unexpected(std::move(planned.error()));
    PagePlan plan = std::move(*planned);

    auto querying = db::Broker::query(*conn, plan.statement);
    auto answer = co_await std::move(querying);
    if (!answer && refused_by_clickhouse(engine, answer.error())) {
        // Asked once more only when the older form differs; the first
        // error stands if that fails too.
        auto older = plan_page(quoting, request, columns, SystemTables::Older, room, json);
        if (older && older->statement != plan.statement) {
            auto asking_again = db::Broker::query(*conn, older->statement);
            auto again = co_await std::move(asking_again);
            if (again) {
                plan = std::move(*older);
                answer = std::move(again);
            }
        }
    }
    if (!answer) co_return std::unexpected(std::move(answer.error()));

    auto reading_keys = db::catalog::fetch_table_foreign_keys(std::move(*conn), request.database, request.table);
    auto keys = co_await std::move(reading_keys);
    co_return page_from_rows(plan, std::move(*answer), estimate, keys.value_or(std::vector<db::catalog::ForeignKey>{}));
}

} // namespace zeradeza_client::tools::browse
