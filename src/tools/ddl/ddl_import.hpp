// Pasted DDL to an ER model: a schema dump read under a named SQL dialect,
// or under the dialect that reads it best ("auto"). Statements that do not
// parse are counted and passed over, so one odd statement never costs the
// whole diagram.
#pragma once

#include "tools/ddl/ddl_diagram.hpp"

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::ddl {

// The largest text read, in bytes (8 MiB).
inline constexpr std::size_t MAX_DDL_BYTES = 8 * 1024 * 1024;

inline constexpr std::size_t DDL_PARSE_STACK_BYTES = 64 * 1024 * 1024;

// The dialects "auto" tries, in this order; on equal results the earlier wins.
inline constexpr std::array<std::string_view, 9> AUTO_DIALECTS = {
    "mysql", "postgresql", "sqlite", "clickhouse", "mssql", "oracle", "snowflake", "bigquery", "generic"};

// Reads the whole text under the dialect of that name (any letter case):
// every CREATE TABLE, ALTER TABLE ADD COLUMN / ADD CONSTRAINT and
// single-column CREATE UNIQUE INDEX goes into the model; `dialect` of the
// answer is the name as passed. Fails with "Unknown dialect: {}" and "The
// SQL could not be read: {}" (the tokenizer's fault).
[[nodiscard]] std::expected<DdlDiagram, std::string> ddl_to_model(std::string_view dialect, std::string_view sql);

// The size and blank checks, then ddl_to_model under `dialect`, or under
// "auto" (exactly that word) the best of AUTO_DIALECTS: most tables, then
// fewest skipped statements; the search ends at the first result with
// tables and nothing skipped.
[[nodiscard]] std::expected<DdlDiagram, std::string> parse_pasted_ddl(std::string_view dialect, std::string_view sql);

// parse_pasted_ddl on a thread of its own named "ddl-parse" with a 64 MiB
// stack, which the caller waits for.
[[nodiscard]] std::expected<DdlDiagram, std::string> parse_ddl_on_thread(std::string dialect, std::string sql);

} // namespace zeradeza_client::tools::ddl
