/*
 * Builds the catalogue statements for each engine family and turns the text rows that come back
 * into column, foreign-key and object records. Nothing here talks to a server: a caller runs the
 * text from a statement function and gives the rows to the matching reader. The two sides agree by
 * cell position alone, so a select list and the cell numbers in its reader must change together.
 * Where a statement function returns an optional, an absent value means the engine has nothing to
 * ask, and the caller supplies the answer itself.
 */
#include "db/catalog/column_catalogue.hpp"

#include "db/catalog/server_set_columns.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"

#include <algorithm>

namespace zeradeza_client::db::catalog {
namespace {

using model::EngineFamily;

// Cells come in the order of the SQLite select list in columns_sql. Cell 2 is SQLite's notnull
// flag, so the test is inverted: "0" makes the column nullable. Cell 6 is "1" only for an ANY
// column of a STRICT table, because the statement yields 0 for every other type.
ColumnInfo sqlite_column(const model::Row& row) {
    return ColumnInfo{
        .name = cell_text(row, 0),
        .data_type = cell_text(row, 1),
        .nullable = cell_is(row, 2, "0"),
        // Every member of a composite key has its own pk position (1, 2, ...).
        .key = cell_is(row, 4, "0") ? "" : "PRI",
        .default_value = cell_value(row, 3),
        .extra = sqlite_generated_extra(cell_text(row, 5)),
        .strict_any = cell_is(row, 6, "1"),
    };
}

// Cells are name, type, is_in_primary_key, default_expression and default_kind, so `extra` carries
// the kind of default (such as MATERIALIZED or ALIAS) while the expression itself goes to
// `default_value`.
ColumnInfo clickhouse_column(const model::Row& row) {
    ColumnInfo column{
        .name = cell_text(row, 0),
        .data_type = cell_text(row, 1),
        .nullable = false,
        .key = cell_is(row, 2, "1") ? "PRI" : "",
        .default_value = std::nullopt,
        .extra = cell_text(row, 4),
    };
    // Only a top-level Nullable(...) accepts NULL; a wrapper around it such
    // as LowCardinality(Nullable(...)) is read as not nullable.
    column.nullable = column.data_type.starts_with("Nullable(");
    // A ClickHouse column without a default has an empty default_expression, which must become an
    // absent default and not a default of empty text.
    if (auto value = cell_value(row, 3); value && !value->empty()) column.default_value = std::move(value);
    return column;
}

// Any text other than the two markers gives None, which covers ordinary columns, for which the
// CASE in columns_sql has no ELSE and so yields NULL.
SystemTime system_time_of(std::string_view generation) {
    // The statement picks them out without regard to case, as its server
    // compares texts.
    if (support::ascii_iequals(generation, "ROW START")) return SystemTime::RowStart;
    if (support::ascii_iequals(generation, "ROW END")) return SystemTime::RowEnd;
    return SystemTime::None;
}

// COLUMN_KEY is passed on as the server wrote it, so `key` can be UNI or MUL here as well as PRI,
// while the other two readers give only "PRI" or nothing.
ColumnInfo mysql_column(const model::Row& row) {
    return ColumnInfo{
        .name = cell_text(row, 0),
        .data_type = cell_text(row, 1),
        .nullable = support::ascii_iequals(cell_text(row, 2), "yes"),
        .key = cell_text(row, 3),
        .default_value = cell_value(row, 4),
        .extra = cell_text(row, 5),
        .system_time = system_time_of(cell_text(row, 6)),
    };
}

} // namespace

// Each family's select list is the cell layout its row reader expects. `tables` changes the
// ClickHouse text alone, and only its ordering, so clickhouse_column reads both forms alike.
std::string columns_sql(const Quoting& quoting, std::string_view database, std::string_view table,
                        SystemTables tables) {
    const model::Engine engine = quoting.engine();
    const std::string table_literal = sql_literal(quoting, table);
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        // pragma_table_info leaves generated columns out, though SELECT *
        // returns them; the hidden columns of a virtual table (hidden 1) are
        // not the table's own. Whether the table is STRICT decides what an
        // ANY column does. The table list is read only for such a column
        // (SQLite spells a STRICT table's types in capitals): it costs a pass
        // over every table.
        return "SELECT name, type, \"notnull\", dflt_value, pk, hidden, CASE WHEN type = 'ANY' THEN (SELECT "
               "\"strict\" FROM pragma_table_list(" +
               table_literal + ")) ELSE 0 END FROM pragma_table_xinfo(" + table_literal +
               ") WHERE hidden <> 1 ORDER BY cid";
    case EngineFamily::ClickHouse:
        return "SELECT name, type, is_in_primary_key, default_expression, default_kind FROM system.columns WHERE "
               "database = " +
               sql_literal(quoting, database) + " AND table = " + table_literal +
               // Older servers have no position column but list a table's
               // columns in their defined order.
               (tables == SystemTables::Older ? "" : " ORDER BY position");
    case EngineFamily::MySqlWire:
        // EXTRA marks MariaDB's ROW START and ROW END columns STORED
        // GENERATED, as it marks a generated column; only the generation
        // expression tells them, and only they have one of these two.
        return "SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY, COLUMN_DEFAULT, EXTRA, CASE WHEN "
               "GENERATION_EXPRESSION IN ('ROW START', 'ROW END') THEN GENERATION_EXPRESSION END FROM "
               "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = " +
               sql_literal(quoting, database) + " AND TABLE_NAME = " + table_literal + " ORDER BY ORDINAL_POSITION";
    }
    return {};
}

// The reader is picked once, as all rows of an answer come from one engine. A new engine family
// needs its own case here, because the loop calls through `read` without a check.
std::vector<ColumnInfo> columns_from_rows(model::Engine engine, const model::QueryRows& answer) {
    std::vector<ColumnInfo> columns;
    columns.reserve(answer.rows.size());
    ColumnInfo (*read)(const model::Row&) = nullptr;
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        read = sqlite_column;
        break;
    case EngineFamily::ClickHouse:
        read = clickhouse_column;
        break;
    case EngineFamily::MySqlWire:
        read = mysql_column;
        break;
    }
    for (const auto& row : answer.rows)
        columns.push_back(read(row));
    return columns;
}

std::optional<std::string> table_type_sql(const Quoting& quoting, std::string_view database, std::string_view table) {
    if (model::engine_family(quoting.engine()) != EngineFamily::MySqlWire) return std::nullopt;
    return "SELECT TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = " + sql_literal(quoting, database) +
           " AND TABLE_NAME = " + sql_literal(quoting, table);
}

// An answer without rows, as for a table that does not exist, counts as not versioned, and so does
// an ordinary "BASE TABLE".
bool system_versioned_from_rows(const model::QueryRows& answer) {
    return !answer.rows.empty() && support::ascii_iequals(cell_text(answer.rows.front(), 0), "SYSTEM VERSIONED");
}

std::optional<std::string> table_foreign_keys_sql(const Quoting& quoting, std::string_view database,
                                                  std::string_view table) {
    const model::Engine engine = quoting.engine();
    switch (model::engine_family(engine)) {
    case EngineFamily::ClickHouse:
        return std::nullopt;
    // The three column names are SQL keywords, so they stay in double quotes. The database is not
    // used here.
    case EngineFamily::Sqlite:
        return "SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(" + sql_literal(quoting, table) + ")";
    // KEY_COLUMN_USAGE also lists the columns of primary and unique keys. Their referenced table
    // is NULL, so the last condition keeps the foreign keys alone.
    case EngineFamily::MySqlWire:
        return "SELECT COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM "
               "INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = " +
               sql_literal(quoting, database) + " AND TABLE_NAME = " + sql_literal(quoting, table) +
               " AND REFERENCED_TABLE_NAME IS NOT NULL";
    }
    return std::nullopt;
}

// Rows are not grouped: a key over two columns (a, b) gives two entries with the same `ref_table`.
// foreign_key_constraints_from_rows is the reader that keeps such a key together.
std::vector<ForeignKey> table_foreign_keys_from_rows(const model::QueryRows& answer) {
    std::vector<ForeignKey> keys;
    for (const auto& row : answer.rows) {
        ForeignKey key{.column = cell_text(row, 0), .ref_table = cell_text(row, 1), .ref_column = cell_text(row, 2)};
        // SQLite leaves the referenced column empty when the key names only
        // the parent table, so only the first two must be present.
        if (key.column.empty() || key.ref_table.empty()) continue;
        keys.push_back(std::move(key));
    }
    return keys;
}

std::optional<std::string> all_foreign_keys_sql(const Quoting& quoting, std::string_view database) {
    const model::Engine engine = quoting.engine();
    switch (model::engine_family(engine)) {
    case EngineFamily::ClickHouse:
        return std::nullopt;
    case EngineFamily::Sqlite:
        return "SELECT m.name, p.\"from\", p.\"table\", p.\"to\" FROM sqlite_master m JOIN "
               "pragma_foreign_key_list(m.name) p WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%' ORDER BY "
               "m.name";
    case EngineFamily::MySqlWire:
        return "SELECT TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM "
               "INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = " +
               sql_literal(quoting, database) + " AND REFERENCED_TABLE_NAME IS NOT NULL";
    }
    return std::nullopt;
}

std::vector<FkEdge> all_foreign_keys_from_rows(const model::QueryRows& answer) {
    std::vector<FkEdge> edges;
    for (const auto& row : answer.rows) {
        FkEdge edge{.table = cell_text(row, 0),
                    .column = cell_text(row, 1),
                    .ref_table = cell_text(row, 2),
                    .ref_column = cell_text(row, 3)};
        // The edge is kept even when a column name is empty, since it still joins two known
        // tables.
        if (edge.table.empty() || edge.ref_table.empty()) continue;
        edges.push_back(std::move(edge));
    }
    return edges;
}

// Both scopes and both engines return the same seven cells: key, database, table, column, then the
// referenced database, table and column. The ordering is part of the contract, because
// foreign_key_constraints_from_rows needs the rows of one key side by side.
std::optional<std::string> foreign_key_constraints_sql(const Quoting& quoting, std::string_view database,
                                                       KeyScope scope) {
    const model::Engine engine = quoting.engine();
    const auto schema = sql_literal(quoting, database);
    switch (model::engine_family(engine)) {
    case EngineFamily::ClickHouse:
        return std::nullopt;
    case EngineFamily::Sqlite:
        if (scope == KeyScope::ReferencingFromElsewhere) return std::nullopt;
        // A key written as REFERENCES parent names no columns: it references
        // the parent's primary key, column by column in key order.
        return "SELECT p.id, " + schema + ", m.name, p.\"from\", " + schema +
               ", p.\"table\", COALESCE(p.\"to\", (SELECT k.name FROM pragma_table_info(p.\"table\") k WHERE k.pk = "
               "p.seq + 1)) FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) p WHERE m.type = 'table' AND "
               "m.name NOT LIKE 'sqlite_%' ORDER BY m.name, p.id, p.seq";
    // The <> condition keeps the schema's own keys out of the second scope, so a key is never
    // returned by both scopes.
    case EngineFamily::MySqlWire:
        return "SELECT CONSTRAINT_NAME, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, "
               "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE " +
               (scope == KeyScope::Held ? "TABLE_SCHEMA = " + schema
                                        : "REFERENCED_TABLE_SCHEMA = " + schema + " AND TABLE_SCHEMA <> " + schema) +
               " AND REFERENCED_TABLE_NAME IS NOT NULL ORDER BY TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, "
               "ORDINAL_POSITION";
    }
    return std::nullopt;
}

// The key at the back of the list is built row by row and judged when the next key starts or the
// rows end. With rows (k1, a to x), (k1, b to an empty name), (k2, c to y), k1 collects two
// columns, is marked incomplete by its second row and is removed when k2 starts, leaving k2 alone.
std::vector<ForeignKeyConstraint> foreign_key_constraints_from_rows(model::Engine engine,
                                                                    const model::QueryRows& answer) {
    std::vector<ForeignKeyConstraint> keys;
    // The rows of one key follow each other; a key is told by its first cell
    // (the name, or SQLite's number within its table) and its table.
    bool complete = false;
    // Kept apart from the list because a SQLite key is stored with an empty name, so its number
    // could not be read back from there.
    std::string current;
    for (const auto& row : answer.rows) {
        const auto id = cell_text(row, 0);
        const auto database = cell_text(row, 1);
        const auto table = cell_text(row, 2);
        // The id alone is not enough: SQLite numbers keys from 0 in each table, so key 0 of table
        // a can be followed directly by key 0 of table b.
        if (keys.empty() || id != current || keys.back().database != database || keys.back().table != table) {
            // `complete` still describes the previous key at this point, so this check must run
            // before the flag is reset and the new key is added.
            if (!keys.empty() && !complete) keys.pop_back();
            current = id;
            complete = true;
            keys.push_back(ForeignKeyConstraint{
                .name = model::engine_family(engine) == EngineFamily::Sqlite ? std::string() : id,
                .database = database,
                .table = table,
                .columns = {},
                .ref_database = cell_text(row, 4),
                .ref_table = cell_text(row, 5),
                .ref_columns = {},
            });
        }
        auto& key = keys.back();
        key.columns.push_back(cell_text(row, 3));
        key.ref_columns.push_back(cell_text(row, 6));
        // One bad row marks the whole key, and no later row clears the mark. Its remaining rows
        // are still collected, so they are not taken for the start of another key.
        if (key.table.empty() || key.ref_table.empty() || key.columns.back().empty() || key.ref_columns.back().empty())
            complete = false;
    }
    // The last key has no follower to trigger the check inside the loop, so it is judged here.
    if (!keys.empty() && !complete) keys.pop_back();
    return keys;
}

std::optional<std::string> object_kind_sql(const Quoting& quoting, std::string_view database, std::string_view table,
                                           SystemTables tables) {
    const model::Engine engine = quoting.engine();
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        return std::nullopt;
    // The older form puts its own row count in the place of total_rows, so the estimate stays in
    // cell 1 and object_kind_from_row needs no second layout.
    case EngineFamily::ClickHouse:
        return "SELECT engine, " +
               (tables == SystemTables::Older ? parts_row_count_sql(quoting, database, table) : "total_rows") +
               " FROM system.tables WHERE database = " + sql_literal(quoting, database) +
               " AND name = " + sql_literal(quoting, table);
    case EngineFamily::MySqlWire:
        return "SELECT TABLE_TYPE, ENGINE, TABLE_ROWS FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = " +
               sql_literal(quoting, database) + " AND TABLE_NAME = " + sql_literal(quoting, table);
    }
    return std::nullopt;
}

ObjectKind object_kind_from_row(model::Engine engine, const std::optional<model::Row>& first_row) {
    ObjectKind kind;
    if (!first_row) return kind;
    const model::Row& row = *first_row;
    switch (model::engine_family(engine)) {
    case EngineFamily::ClickHouse:
        // A NULL engine cell still names a present (empty) engine here.
        kind.engine = cell_text(row, 0);
        // The suffix test covers "View" and "MaterializedView" alike, while an engine such as
        // "MergeTree" reads as a table.
        kind.kind = kind.engine->ends_with("View") ? "view" : "table";
        kind.row_estimate = parse_row_estimate(cell_value(row, 1));
        break;
    // SQLite has no such row (see sqlite_object_kind); one given here reads
    // as the MySQL-protocol row.
    case EngineFamily::Sqlite:
    // The whole cell must be "view", so "BASE TABLE" and "SYSTEM VERSIONED" both read as a table.
    // The engine is read as an optional value because MySQL reports a NULL ENGINE for a view.
    case EngineFamily::MySqlWire:
        kind.kind = support::ascii_iequals(cell_text(row, 0), "view") ? "view" : "table";
        kind.engine = cell_value(row, 1);
        kind.row_estimate = parse_row_estimate(cell_value(row, 2));
        break;
    }
    return kind;
}

ObjectKind sqlite_object_kind(const std::expected<std::vector<SchemaObject>, std::string>& objects,
                              std::string_view table) {
    // These values stand when the list failed or has no match. A match replaces the kind alone, so
    // the engine is always "SQLite" and the estimate always absent.
    ObjectKind kind{.kind = "table", .engine = "SQLite", .row_estimate = std::nullopt};
    if (!objects) return kind;
    auto match = std::find_if(objects->begin(), objects->end(),
                              [&](const SchemaObject& object) { return object.name == table; });
    if (match != objects->end()) kind.kind = match->kind;
    return kind;
}

// The error texts of `columns` and `ddl` are dropped here, so an empty list or DDL in the record
// does not tell a failed read from an empty result.
TableMeta table_meta(std::string_view table, ObjectKind kind,
                     const std::expected<std::vector<ColumnInfo>, std::string>& columns,
                     const std::expected<std::string, std::string>& ddl) {
    return TableMeta{
        .name = std::string(table),
        .kind = std::move(kind.kind),
        .engine = std::move(kind.engine),
        .row_estimate = kind.row_estimate,
        .columns = columns.value_or(std::vector<ColumnInfo>{}),
        .ddl = ddl.value_or(std::string{}),
    };
}

} // namespace zeradeza_client::db::catalog
