// The object navigator's first questions: which databases a server holds,
// which tables and views one database holds, and each one's column names.
// Each reader is split into the catalogue SQL it sends per engine and the
// mapping of the answer's text cells to records, so the same rules serve
// every runner that can send a statement.
#pragma once

#include "db/catalog/schema_object.hpp"
#include "db/catalog/system_tables.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

// The only database a SQLite connection lists; nothing is sent for it.
inline constexpr std::string_view SQLITE_MAIN_DATABASE = "main";

// The database list statement; absent on SQLite, whose list is just "main".
std::optional<std::string> databases_sql(model::Engine engine);

// The statement to try when the first one fails ("SHOW DATABASES" on the
// MySQL-protocol engines, where reading INFORMATION_SCHEMA may be refused);
// absent elsewhere, where the first failure is the reader's failure.
std::optional<std::string> databases_fallback_sql(model::Engine engine);

// The first cell of every row, in order, leaving out NULL and empty names
// and the engine's system databases (compared under ASCII case folding).
std::vector<std::string> databases_from_rows(model::Engine engine, const model::QueryRows& answer);

// The database list from the first statement's answer or, when that failed
// and the engine has one, from the fallback's (sent only after the failure).
// The first error is dropped when a fallback exists; the fallback's error,
// or the first one where there is no fallback, is the reader's failure.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
databases_from_answers(model::Engine engine, const Answer& first, const std::optional<Answer>& fallback);

// The tables and views of `database` (unused on SQLite, where the main
// database is read) with their kind and the catalogue's row estimate.
std::string objects_sql(const Quoting& quoting, std::string_view database, SystemTables tables = SystemTables::Current);

// One object per row, in order; no row is dropped.
std::vector<SchemaObject> objects_from_rows(const model::QueryRows& answer);

// "view" for a kind text that is "view" in any ASCII case or, longer than
// four bytes, ends in "View" exactly (ClickHouse's view engines); else "table".
std::string object_kind(const std::optional<std::string>& kind_text);

// Table (or view) name to its column names in column order, the tables in
// ascending byte order of their names.
using SchemaMap = std::map<std::string, std::vector<std::string>>;

// The table and column names of `database` (unused on SQLite).
std::string schema_map_sql(const Quoting& quoting, std::string_view database,
                           SystemTables tables = SystemTables::Current);

// Rows of (table, column); a row without a table name is left out, an empty
// column name is kept.
SchemaMap schema_map_from_rows(const model::QueryRows& answer);

} // namespace zeradeza_client::db::catalog
