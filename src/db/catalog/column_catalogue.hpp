// The structure of one table from the server's catalogue: its columns, its
// own foreign keys, the database's foreign-key edges, and the kind, engine
// and row estimate the object information panel shows. Each reader is split
// into its SQL per engine and the mapping of the answer's text cells.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/foreign_key.hpp"
#include "db/catalog/schema_object.hpp"
#include "db/catalog/system_tables.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

// The columns of one table in column order (the database is unused on SQLite).
std::string columns_sql(const Quoting& quoting, std::string_view database, std::string_view table,
                        SystemTables tables = SystemTables::Current);

// One column per row, in order, filled by the engine's rules; no row is
// dropped, and a table that does not exist gives no rows and so no columns.
std::vector<ColumnInfo> columns_from_rows(model::Engine engine, const model::QueryRows& answer);

// The statement whose first row's first cell is the table's type, which
// MariaDB reports as SYSTEM VERSIONED for a table WITH SYSTEM VERSIONING;
// absent on SQLite and ClickHouse, which version no rows.
std::optional<std::string> table_type_sql(const Quoting& quoting, std::string_view database, std::string_view table);

// Whether table_type_sql's answer names a system-versioned table.
bool system_versioned_from_rows(const model::QueryRows& answer);

// The table's own foreign keys; absent on ClickHouse, which has none, so the
// list is empty without asking.
std::optional<std::string> table_foreign_keys_sql(const Quoting& quoting, std::string_view database,
                                                  std::string_view table);

// Rows of (column, referenced table, referenced column) in server order; a
// row without a column or a referenced table is left out.
std::vector<ForeignKey> table_foreign_keys_from_rows(const model::QueryRows& answer);

// Every declared foreign key of the database; absent on ClickHouse.
std::optional<std::string> all_foreign_keys_sql(const Quoting& quoting, std::string_view database);

// Rows of (table, column, referenced table, referenced column) in server
// order; a row without a table or a referenced table is left out.
std::vector<FkEdge> all_foreign_keys_from_rows(const model::QueryRows& answer);

// The keys of `scope`, column by column in key order; absent on ClickHouse,
// which has none, and for keys from elsewhere on SQLite.
std::optional<std::string> foreign_key_constraints_sql(const Quoting& quoting, std::string_view database,
                                                       KeyScope scope);

// The keys of foreign_key_constraints_sql's answer, each whole, in the
// answer's order. A key naming an empty table or column anywhere (a SQLite
// key on a parent without a primary key) is left out: no row could satisfy
// it, and the server refuses every write it would check.
std::vector<ForeignKeyConstraint> foreign_key_constraints_from_rows(model::Engine engine,
                                                                    const model::QueryRows& answer);

// The kind, storage engine and row estimate of one object.
struct ObjectKind {
    std::string kind = "table";
    std::optional<std::string> engine;
    std::optional<std::int64_t> row_estimate;

    bool operator==(const ObjectKind&) const = default;
};

// The statement whose first row names an object's type and storage engine;
// absent on SQLite, which takes the kind from the object list instead.
std::optional<std::string> object_kind_sql(const Quoting& quoting, std::string_view database, std::string_view table,
                                           SystemTables tables = SystemTables::Current);

// ObjectKind from the first row of object_kind_sql's answer; a table with no
// row is an unknown object and reads as a table with no engine or estimate.
ObjectKind object_kind_from_row(model::Engine engine, const std::optional<model::Row>& first_row);

// ObjectKind on SQLite from the object list: the first object whose name is
// byte-for-byte `table`. A failed or unmatched lookup reads as a table.
ObjectKind sqlite_object_kind(const std::expected<std::vector<SchemaObject>, std::string>& objects,
                              std::string_view table);

// The object information panel's record. The column list and the DDL only
// enrich the answer, so their failures leave them empty instead of failing it.
TableMeta table_meta(std::string_view table, ObjectKind kind,
                     const std::expected<std::vector<ColumnInfo>, std::string>& columns,
                     const std::expected<std::string, std::string>& ddl);

} // namespace zeradeza_client::db::catalog
