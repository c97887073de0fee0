#include "tools/import/import_csv.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/kept_changes.hpp"
#include "db/catalog/sequences.hpp"
#include "db/catalog/server_set_columns.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"
#include "tools/import/csv_reader.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zeradeza_client::tools::import {

// Named rather than anonymous: the import's frame keeps these types, which a
// file compiled in one batch with others may only do for types with linkage.
namespace import_detail {

// One matched header: its position in a record and the table's column.
struct MappedColumn {
    std::size_t position;
    std::string column;
};

// A value as the CSV export writes one that starts with a sign or an equals
// sign: behind an apostrophe, which keeps a spreadsheet from reading "-5"
// as a formula. A column of numbers, dates or times takes it back without
// the apostrophe, which cannot be part of such a value; a text column keeps
// it, as it may be the text's own.
void drop_formula_guard(const db::ColumnWriter& writer, std::string& field) {
    if (writer.holds_text() || field.size() < 2 || field.front() != '\'') return;
    if (std::string_view("+-=@\t\r").find(field[1]) != std::string_view::npos) field.erase(0, 1);
}

// How a refusal names the CSV's data row at `position`.
std::string csv_row(std::size_t position) {
    return fmt::format("data row {} of the CSV", position + 1);
}

} // namespace import_detail

asio::awaitable<std::expected<ImportResult, std::string>> import_csv(db::Broker& broker, ImportRequest request) {
    ZC_CO_TRY(conn, db::guarded_connection(broker, request.id,
                                           {.clickhouse_label = std::nullopt,
                                            .writes = true,
                                            .confirm_production = request.confirm_production}));
    if (!request.has_header) co_return std::unexpected(std::string("CSV must have a header row to map columns."));
    // MariaDB lists a sequence as a table of one row, which holds its state.
    ZC_CO_TRY(table_only, db::catalog::refuse_sequence(*conn, request.database, request.table, "nothing was imported",
                                                       std::string(db::catalog::SEQUENCE_ROW_OVERWRITES)));
    ZC_CO_TRY(columns, db::catalog::fetch_columns(*conn, request.database, request.table));

    // The whole text is read before any statement is built, so a text the
    // reader refuses sends nothing.
    auto read = read_csv(request.csv);
    if (!read) co_return std::unexpected(std::move(read.error()));
    auto& records = *read;
    ImportResult result;
    std::vector<import_detail::MappedColumn> mapping;
    if (!records.empty()) {
        const auto& header = records.front();
        for (std::size_t position = 0; position < header.size(); ++position) {
            const auto& name = header[position];
            // A generated column takes no value, so its field is ignored as
            // one that names no column: a table exported whole reads back.
            auto match = std::find_if(columns->begin(), columns->end(), [&](const db::catalog::ColumnInfo& c) {
                return support::ascii_iequals(c.name, name) && !db::catalog::is_generated(conn->config.engine, c);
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
    const auto writers = db::column_writers(quoting, result.mapped_columns, *columns);
    std::vector<std::string> tuples;
    tuples.reserve(records.size() - 1);
    std::vector<model::Cell> cells(mapping.size());
    for (std::size_t r = 1; r < records.size(); ++r) {
        auto& record = records[r];
        for (std::size_t i = 0; i < mapping.size(); ++i) {
            const auto position = mapping[i].position;
            // A missing or empty field is NULL: CSV has no other way to say it.
            if (position >= record.size() || record[position].empty()) {
                cells[i].reset();
                continue;
            }
            import_detail::drop_formula_guard(writers[i], record[position]);
            cells[i] = std::move(record[position]);
        }
        auto tuple = db::value_tuple(quoting, writers, cells);
        if (!tuple) co_return std::unexpected(fmt::format("Data row {} of the CSV: {}", r, tuple.error()));
        tuples.push_back(std::move(*tuple));
    }
    result.inserted = tuples.size();
    if (tuples.empty()) co_return result;

    const auto target = db::qualified_name(engine, request.database, request.table);
    ZC_CO_TRY(limit, db::Broker::statement_limit(*conn));
    auto statements = db::sized_insert_statements(tuples, db::InsertBound::for_session(IMPORT_BATCH_ROWS, *limit),
                                                  *limit, request.table, import_detail::csv_row, target,
                                                  db::column_list(result.mapped_columns));
    if (!statements) co_return std::unexpected(std::move(statements.error()));
    tuples = {};
    ZC_CO_TRY(applied,
              db::catalog::apply_to_table(std::move(*conn), request.database, request.table, std::move(*statements)));
    co_return result;
}

} // namespace zeradeza_client::tools::import
