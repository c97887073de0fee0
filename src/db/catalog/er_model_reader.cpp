#include "db/catalog/er_model_reader.hpp"

#include "db/catalog/catalogue_fetch.hpp"
#include "db/catalog/column_reader.hpp"
#include "db/catalog/server_set_columns.hpp"
#include "db/connection/broker.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace zeradeza_client::db::catalog {

using model::EngineFamily;

std::string er_columns_sql(const Quoting& quoting, std::string_view database, SystemTables tables) {
    const model::Engine engine = quoting.engine();
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        // The unique flag comes from its own read (er_unique_sql); whether
        // the table is STRICT decides what an ANY column does. The table
        // list is joined once, as a lookup of one table in it passes over
        // every table. Generated columns too (see columns_sql), with the
        // hidden value that tells them, but not a virtual table's hidden
        // ones.
        return "SELECT m.name, p.name, p.type, CASE WHEN p.\"notnull\" = 0 AND p.pk = 0 THEN 1 ELSE 0 END, CASE "
               "WHEN p.pk > 0 THEN 1 ELSE 0 END, 0, CASE WHEN p.type = 'ANY' THEN l.\"strict\" ELSE 0 END, p.hidden "
               "FROM sqlite_master m LEFT JOIN (SELECT name, \"strict\" FROM pragma_table_list WHERE schema = 'main') "
               "l ON "
               "l.name = m.name JOIN pragma_table_xinfo(m.name) p WHERE m.type = 'table' AND m.name NOT LIKE "
               "'sqlite_%' AND p.hidden <> 1 ORDER BY m.name, p.cid";
    case EngineFamily::ClickHouse: {
        // Views are left out through a subquery on the same database's
        // tables, not a join: the join's right side is the table list of
        // every database on the server, read whole for each call.
        const std::string schema = sql_literal(quoting, database);
        return "SELECT table, name, type, if(startsWith(type, 'Nullable('), 1, 0), is_in_primary_key FROM "
               "system.columns WHERE database = " +
               schema + " AND table IN (SELECT name FROM system.tables WHERE database = " + schema +
               " AND NOT endsWith(engine, 'View'))" +
               // Older servers have no position column: their rows come in
               // each table's column order, and grouping them by table is
               // left to the reader (a sort there would not be stable).
               (tables == SystemTables::Older ? "" : " ORDER BY table, position");
    }
    case EngineFamily::MySqlWire: {
        // Views are left out through a subquery on the table list of the
        // same database, not a join: MariaDB's INFORMATION_SCHEMA has no
        // index to join on, so a join compares every column with every table
        // of every database (tens of seconds at a few thousand tables), while
        // the subquery is read once and looked up by name. EXTRA tells a
        // generated column (is_generated reads it); there is no STRICT.
        // MariaDB lists a system-versioned table's ROW END column in its
        // primary key, where the server adds it to tell a row's versions
        // apart; the key the table declares, which foreign keys name and
        // which holds among its current rows, is the rest.
        const std::string schema = sql_literal(quoting, database);
        return "SELECT c.TABLE_NAME, c.COLUMN_NAME, c.COLUMN_TYPE, CASE WHEN c.IS_NULLABLE = 'YES' THEN 1 ELSE 0 "
               "END, CASE WHEN c.COLUMN_KEY = 'PRI' AND COALESCE(c.GENERATION_EXPRESSION, '') <> 'ROW END' THEN 1 "
               "ELSE 0 END, CASE WHEN c.COLUMN_KEY = 'UNI' THEN 1 ELSE 0 "
               "END, 0, c.EXTRA FROM INFORMATION_SCHEMA.COLUMNS c WHERE c.TABLE_SCHEMA = " +
               schema +
               " AND c.TABLE_NAME IN (SELECT t.TABLE_NAME FROM INFORMATION_SCHEMA.TABLES t WHERE t.TABLE_SCHEMA = " +
               schema + " AND t.TABLE_TYPE <> 'VIEW') ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION";
    }
    }
    return {};
}

std::optional<std::string> er_unique_sql(model::Engine engine) {
    if (engine != model::Engine::Sqlite) return std::nullopt;
    // A partial unique index (CREATE UNIQUE INDEX ... WHERE ...) holds only
    // for the rows its condition picks; the others may share its value.
    return "SELECT m.name, ii.name FROM sqlite_master m JOIN pragma_index_list(m.name) il JOIN "
           "pragma_index_info(il.name) ii WHERE m.type = 'table' AND il.\"unique\" = 1 AND il.origin <> 'pk' AND "
           "il.partial = 0 AND (SELECT count(*) FROM pragma_index_info(il.name)) = 1";
}

UniqueColumns unique_columns_from_rows(const model::QueryRows& answer) {
    UniqueColumns unique;
    for (const auto& row : answer.rows)
        unique.emplace(cell_text(row, 0), cell_text(row, 1));
    return unique;
}

namespace {

// The marks of a row of er_columns_sql's answer, from its last cell:
// SQLite's hidden value, or the EXTRA of the MySQL-protocol catalogue, read
// as the column catalogue reads them.
ColumnInfo marks_of_row(model::Engine engine, const model::Row& row) {
    ColumnInfo column;
    column.extra = model::engine_family(engine) == EngineFamily::Sqlite ? sqlite_generated_extra(cell_text(row, 7))
                                                                        : cell_text(row, 7);
    return column;
}

} // namespace

std::vector<ErTable> er_tables_from_rows(model::Engine engine, const model::QueryRows& answer,
                                         const UniqueColumns& unique) {
    std::vector<ErTable> tables;
    // By name, where each table is in `tables`: MariaDB's catalogue compares
    // names without regard to case, so its ORDER BY may put the rows of `t`
    // and `T` in between each other's.
    std::unordered_map<std::string, std::size_t> placed;
    for (const auto& row : answer.rows) {
        std::string table = cell_text(row, 0);
        if (table.empty()) continue;
        const ColumnInfo marks = marks_of_row(engine, row);
        ErColumn column{
            .name = cell_text(row, 1),
            .data_type = cell_text(row, 2),
            .nullable = cell_is(row, 3, "1"),
            .pk = cell_is(row, 4, "1"),
            .unique = false,
            .strict_any = cell_is(row, 6, "1"),
            .generated = is_generated(engine, marks),
            .invisible = is_invisible(engine, marks.extra),
        };
        // The MySQL-protocol statement carries its own unique flag; SQLite's
        // comes from the separate index read, and ClickHouse has neither.
        column.unique = cell_is(row, 5, "1") || (!unique.empty() && unique.contains({table, column.name}));
        const auto [at, added] = placed.try_emplace(table, tables.size());
        if (added) tables.push_back(ErTable{.name = std::move(table), .columns = {}});
        tables[at->second].columns.push_back(std::move(column));
    }
    return tables;
}

void order_rows_by_table(model::QueryRows& answer) {
    // Compared in place: a copy of both names per comparison costs more than
    // the sort itself on a database of thousands of tables.
    const auto table_of = [](const model::Row& row) {
        return row.empty() || !row[0] ? std::string_view{} : std::string_view(*row[0]);
    };
    std::stable_sort(answer.rows.begin(), answer.rows.end(),
                     [&](const model::Row& a, const model::Row& b) { return table_of(a) < table_of(b); });
}

std::expected<ErModel, std::string>
er_model_from_answers(model::Engine engine, const Answer& columns, const std::optional<Answer>& unique,
                      const std::expected<std::vector<FkEdge>, std::string>& edges) {
    if (!columns) return std::unexpected(columns.error());
    if (!edges) return std::unexpected(edges.error());
    const UniqueColumns unique_columns = (unique && *unique) ? unique_columns_from_rows(**unique) : UniqueColumns{};
    return ErModel{.tables = er_tables_from_rows(engine, *columns, unique_columns), .edges = *edges};
}

asio::awaitable<std::expected<ErModel, std::string>> fetch_er_model(OpenConn conn, std::string database) {
    const Quoting quoting = conn.quoting();
    auto columns_read = fetch_catalogue(
        conn, [quoting, database](SystemTables tables) { return er_columns_sql(quoting, database, tables); });
    CatalogueAnswer read = co_await std::move(columns_read);
    Answer& columns = read.answer;
    if (!columns) co_return std::unexpected(columns.error());
    if (read.tables == SystemTables::Older) order_rows_by_table(*columns);
    std::optional<Answer> unique;
    if (auto unique_sql = er_unique_sql(conn.config.engine)) {
        auto unique_read = Broker::fetch(conn, std::move(*unique_sql));
        unique = co_await std::move(unique_read);
    }
    const auto engine = conn.config.engine;
    auto edges_read = fetch_all_foreign_keys(std::move(conn), std::move(database));
    const auto edges = co_await std::move(edges_read);
    co_return er_model_from_answers(engine, columns, unique, edges);
}

} // namespace zeradeza_client::db::catalog
