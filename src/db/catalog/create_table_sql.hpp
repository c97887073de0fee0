// The CREATE TABLE statement that recreates a table's columns on another
// connection, from the column list the catalogue readers produce.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/generated_columns.hpp"
#include "db/catalog/text_storage.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "model/conn_config.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

// "CREATE TABLE IF NOT EXISTS <table_ref> (...);" on one line. `table_ref` is
// inserted as given, already quoted and qualified by the caller. Only each
// column's name, type (TEXT when empty), nullability and a key of "PRI" (any
// letter case) are carried over; defaults, indexes and foreign keys are not.
// Never fails.
std::string create_table_sql(std::string_view table_ref, const std::vector<ColumnInfo>& columns);

// What a created table carries beyond its columns.
struct CreateTableOptions {
    // What a ClickHouse target offers for the column types.
    ClickHouseTypes clickhouse{};
    // On a MySQL-protocol target: the table's character set and collation
    // and those of the columns that differ from it (see text_storage).
    std::optional<TextStorage> text;
    // Without IF NOT EXISTS the statement fails on a table that is already
    // there, so a caller that succeeds knows the table is its own.
    bool if_not_exists = true;
    // The expressions of the source's generated columns
    // (fetch_generated_columns); a generated column missing here is one
    // whose expression is not known.
    GeneratedColumns generated{};
    // The source table is WITH SYSTEM VERSIONING (fetch_system_versioned),
    // also where its catalogue names no ROW START or ROW END column.
    bool system_versioned = false;
};

// " DEFAULT …" that gives a column on `target`, declared there with `type`,
// the default of `column`, read on `source`: MySQL reports a literal
// default as its bare value (an expression only when marked
// DEFAULT_GENERATED), MariaDB and SQLite as SQL text, whose literals follow
// the source engine's default rules (MariaDB escapes backslashes whatever
// the session's mode) and are written again for the target's session; from
// another family only a plain literal is carried (portable_default). Empty
// for a column without a default. Fails when the column cannot take the
// default's value.
[[nodiscard]] std::expected<std::string, std::string> default_clause(model::Engine source, const Quoting& target,
                                                                     const ColumnInfo& column, std::string_view type);

// The same statement for a table on `target` whose columns were read on
// `source`: each type as `target_column_type` declares it there, so within
// one family the text is exactly the one above, with the text encodings of
// `options` after the types and the column list. On ClickHouse, which takes
// no NOT NULL and needs a table engine, nullability is in the types and the
// table is a MergeTree ordered by its key columns (by nothing without one).
// On SQLite a column without a type stays without one: it keeps each value
// in the class it was written with, which TEXT would not. Each type is the
// one value_type_of gives, so the ANY column of a STRICT table, which keeps
// classes too, is declared without a type in the ordinary table created
// (where ANY would convert texts that read as numbers). A generated column
// stays generated (generated_clause), so the target computes its values as
// the source does. On a MySQL-protocol target an INVISIBLE column stays
// invisible, with its default and AUTO_INCREMENT; elsewhere it is an
// ordinary column. A system-versioned table (`options.system_versioned`,
// or one with ROW START and ROW END columns) stays WITH SYSTEM VERSIONING
// where the target keeps row versions (declares_system_versioning), its
// PERIOD FOR SYSTEM_TIME and any column WITHOUT SYSTEM VERSIONING kept;
// elsewhere its ROW START and ROW END columns are ordinary ones. Fails,
// before anything is sent, with the first column that has no faithful type
// on the target, is generated and cannot be declared so there, or has a
// default its column cannot take.
[[nodiscard]] std::expected<std::string, std::string> create_table_sql(model::Engine source, const Quoting& target,
                                                                       std::string_view table_ref,
                                                                       const std::vector<ColumnInfo>& columns,
                                                                       const CreateTableOptions& options = {});

} // namespace zeradeza_client::db::catalog
