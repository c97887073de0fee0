// Generated schema dumps of a given size for the parser benchmarks: many
// tables with keys, foreign keys, indexes and views in the style of a
// database's own dump tool.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zc_test {

struct SchemaDump {
    std::string sql;
    std::size_t statements = 0;
    std::size_t tables = 0;
};

// mariadb-dump --no-data style: DROP, CREATE TABLE with keys and a foreign
// key to the previous table, CREATE INDEX, ALTER TABLE and a view per table.
SchemaDump mysql_schema_dump(std::size_t target_bytes);

// pg_dump --schema-only style: CREATE TABLE, sequences, comments, ALTER TABLE
// ONLY ... ADD CONSTRAINT for keys, indexes and a function with a
// dollar-quoted body.
SchemaDump postgres_schema_dump(std::size_t target_bytes);

// The floor of the parser benchmarks: one pass over the text that tells
// words, quoted runs and other characters apart, the least any reader of
// SQL does. Returns the number of words and semicolons outside quotes.
std::size_t bare_scan(std::string_view sql);

} // namespace zc_test
