/*
 * Builds the catalogue statements that list databases, objects and columns for each engine family,
 * and turns their answers into names, SchemaObject records and a map from table to columns.
 * Nothing is sent from here: a caller runs the text and hands the answer back. The two halves meet
 * only by column position, since the readers take cells by index, so a SELECT list and its reader
 * must change together. The readers also keep the order of the rows, which makes the ORDER BY
 * clauses part of the result.
 */
#include "db/catalog/object_catalogue.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace zeradeza_client::db::catalog {
namespace {

using model::EngineFamily;

// Entries in both lists must be lower case: databases_from_rows folds the server's name before it
// compares, so an entry with a capital would match nothing.
constexpr std::array<std::string_view, 3> CLICKHOUSE_SYSTEM_DATABASES = {"information_schema", "default", "system"};
constexpr std::array<std::string_view, 4> MYSQL_SYSTEM_DATABASES = {"information_schema", "performance_schema", "mysql",
                                                                    "sys"};

// The spans point at the constants above, which outlive the call. SQLite's empty span hides no
// name.
std::span<const std::string_view> system_databases(model::Engine engine) {
    switch (model::engine_family(engine)) {
    case EngineFamily::ClickHouse:
        return CLICKHOUSE_SYSTEM_DATABASES;
    case EngineFamily::MySqlWire:
        return MYSQL_SYSTEM_DATABASES;
    case EngineFamily::Sqlite:
        return {};
    }
    return {};
}

} // namespace

std::optional<std::string> databases_sql(model::Engine engine) {
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        return std::nullopt;
    case EngineFamily::ClickHouse:
        return "SELECT name FROM system.databases ORDER BY name";
    case EngineFamily::MySqlWire:
        return "SELECT CAST(SCHEMA_NAME AS CHAR) FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY SCHEMA_NAME";
    }
    return std::nullopt;
}

// The answer has the name in its first column, as that of databases_sql does, so
// databases_from_rows reads either.
std::optional<std::string> databases_fallback_sql(model::Engine engine) {
    if (model::is_mysql_wire(engine)) return "SHOW DATABASES";
    return std::nullopt;
}

std::vector<std::string> databases_from_rows(model::Engine engine, const model::QueryRows& answer) {
    const auto hidden = system_databases(engine);
    std::vector<std::string> names;
    for (const auto& row : answer.rows) {
        // The checks run in this order because row[0] exists only in a row that is not empty, and
        // its text only when the cell is not NULL.
        if (row.empty() || !row[0] || row[0]->empty()) continue;
        const std::string& name = *row[0];
        // Only ASCII letters fold: a name that matches a system database
        // only under full Unicode rules is a user's database.
        const std::string folded = support::ascii_lower(name);
        if (std::find(hidden.begin(), hidden.end(), folded) != hidden.end()) continue;
        // The server's own spelling is returned, not the folded one: "Shop" stays "Shop", while
        // "MySQL" was skipped above on a MySQL-protocol engine.
        names.push_back(name);
    }
    return names;
}

std::expected<std::vector<std::string>, std::string> databases_from_answers(model::Engine engine, const Answer& first,
                                                                            const std::optional<Answer>& fallback) {
    // A good first answer wins even when a fallback is given. If the first failed and a fallback
    // was asked, the fallback alone decides, its error included; without one the first error is
    // reported.
    const Answer& used = (first || !fallback) ? first : *fallback;
    if (!used) return std::unexpected(used.error());
    return databases_from_rows(engine, *used);
}

std::string objects_sql(const Quoting& quoting, std::string_view database, SystemTables tables) {
    const model::Engine engine = quoting.engine();
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        // The NULL fills the place of the row estimate, so that objects_from_rows finds three
        // columns on each engine.
        return "SELECT name, type, NULL FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE "
               "'sqlite_%' ORDER BY name";
    case EngineFamily::ClickHouse:
        // Older servers keep no total_rows: their estimate is the rows of
        // each table's active parts, NULL for a table without any (as
        // parts_row_count_sql, joined once for the whole database).
        if (tables == SystemTables::Older)
            return "SELECT name, engine, rows FROM system.tables ANY LEFT JOIN (SELECT table AS name, "
                   "toNullable(sum(rows)) AS rows FROM system.parts WHERE database = " +
                   sql_literal(quoting, database) +
                   " AND active GROUP BY table) USING name WHERE database = " + sql_literal(quoting, database) +
                   " ORDER BY name";
        return "SELECT name, engine, total_rows FROM system.tables WHERE database = " + sql_literal(quoting, database) +
               " ORDER BY name";
    case EngineFamily::MySqlWire:
        return "SELECT TABLE_NAME, TABLE_TYPE, TABLE_ROWS FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = " +
               sql_literal(quoting, database) + " ORDER BY TABLE_NAME";
    }
    return {};
}

std::string object_kind(const std::optional<std::string>& kind_text) {
    if (!kind_text) return "table";
    const std::string_view kind = *kind_text;
    // The suffix test is case-sensitive on purpose: MySQL's own system views
    // report "SYSTEM VIEW" and are listed as tables.
    if (support::ascii_iequals(kind, "view") || (kind.size() > 4 && kind.ends_with("View"))) return "view";
    return "table";
}

// Makes one object per row and drops none, unlike databases_from_rows; which objects are left out
// is decided by the WHERE clauses of objects_sql.
std::vector<SchemaObject> objects_from_rows(const model::QueryRows& answer) {
    std::vector<SchemaObject> objects;
    objects.reserve(answer.rows.size());
    for (const auto& row : answer.rows) {
        objects.push_back(SchemaObject{
            .name = cell_text(row, 0),
            .kind = object_kind(cell_value(row, 1)),
            .row_estimate = parse_row_estimate(cell_value(row, 2)),
        });
    }
    return objects;
}

std::string schema_map_sql(const Quoting& quoting, std::string_view database, SystemTables tables) {
    const model::Engine engine = quoting.engine();
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        // Generated columns too, which SELECT * returns (see columns_sql).
        return "SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_xinfo(m.name) p WHERE m.type IN "
               "('table','view') AND p.hidden <> 1 ORDER BY m.name, p.cid";
    // ClickHouse answers the standard information schema too; older servers
    // only have their own catalogue, which lists columns in table order.
    case EngineFamily::ClickHouse:
        // Only the older form returns here; the current one shares the information schema
        // statement of the next case.
        if (tables == SystemTables::Older)
            return "SELECT table, name FROM system.columns WHERE database = " + sql_literal(quoting, database);
        [[fallthrough]];
    case EngineFamily::MySqlWire:
        // The ordinal position matters because schema_map_from_rows appends columns as they come
        // and does not sort them.
        return "SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = " +
               sql_literal(quoting, database) + " ORDER BY TABLE_NAME, ORDINAL_POSITION";
    }
    return {};
}

SchemaMap schema_map_from_rows(const model::QueryRows& answer) {
    SchemaMap map;
    for (const auto& row : answer.rows) {
        if (row.empty()) continue;
        std::string table = cell_text(row, 0);
        if (table.empty()) continue;
        // The first row of a table creates its entry and later ones add to it: (orders, id) and
        // then (orders, total) give orders the list id, total.
        map[std::move(table)].push_back(cell_text(row, 1));
    }
    return map;
}

} // namespace zeradeza_client::db::catalog
