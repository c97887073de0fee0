#include "tools/import/import_csv.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"
#include "tools/import/csv_reader.hpp"

#include <algorithm>

namespace zeradeza_client::tools::import {

namespace {

// One matched header: its position in a record and the table's column.
struct MappedColumn {
    std::size_t position;
    std::string column;
};

} // namespace

asio::awaitable<std::expected<ImportResult, std::string>> import_csv(db::Broker& broker, ImportRequest request) {
    ZC_CO_TRY(conn, db::guarded_connection(broker, request.id,
                                           {.clickhouse_label = std::nullopt,
                                            .writes = true,
                                            .confirm_production = request.confirm_production}));
    if (!request.has_header) co_return std::unexpected(std::string("CSV must have a header row to map columns."));
    ZC_CO_TRY(columns, db::catalog::fetch_columns(*conn, request.database, request.table));

    auto records = read_csv(request.csv);
    ImportResult result;
    std::vector<MappedColumn> mapping;
    if (!records.empty()) {
        const auto& header = records.front();
        for (std::size_t position = 0; position < header.size(); ++position) {
            const auto& name = header[position];
            auto match = std::find_if(columns->begin(), columns->end(), [&name](const db::catalog::ColumnInfo& c) {
                return support::ascii_iequals(c.name, name);
            });
            if (match == columns->end()) {
                result.ignored_columns.push_back(name);
                continue;
            }
            mapping.push_back({position, match->name});
            result.mapped_columns.push_back(match->name);
        }
    }
    if (mapping.empty()) co_return std::unexpected(std::string("No CSV columns match this table's columns."));

    const auto engine = conn->config.engine;
    const db::Quoting quoting = conn->quoting();
    std::vector<std::string> tuples;
    tuples.reserve(records.size() - 1);
    std::vector<model::Cell> cells(mapping.size());
    for (std::size_t r = 1; r < records.size(); ++r) {
        auto& record = records[r];
        for (std::size_t i = 0; i < mapping.size(); ++i) {
            const auto position = mapping[i].position;
            // A missing or empty field is NULL: CSV has no other way to say it.
            if (position >= record.size() || record[position].empty())
                cells[i].reset();
            else
                cells[i] = std::move(record[position]);
        }
        tuples.push_back(db::value_tuple(quoting, cells));
    }
    result.inserted = tuples.size();
    if (tuples.empty()) co_return result;

    const auto target = db::qualified_name(engine, request.database, request.table);
    auto statements =
        db::batch_insert_statements(tuples, IMPORT_BATCH_ROWS, target, db::column_list(result.mapped_columns));
    tuples.clear();
    ZC_CO_TRY(applied, db::Broker::apply_atomically(std::move(*conn), std::move(statements)));
    co_return result;
}

} // namespace zeradeza_client::tools::import
