// Parsing one statement of the user's SQL into a syntax tree, for the
// features that need to understand a statement rather than just classify it.
// The parse runs on a thread of its own with a large stack, which the caller
// waits for, so deep nesting can never take down the calling thread.
#pragma once

#include "sql/ast.hpp"
#include "sql/dialect.hpp"
#include "sql/quoting.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::sql {

inline constexpr std::size_t SQL_PARSE_STACK_BYTES = 16 * 1024 * 1024;

// The parser dialect of the session that reads `quoting`: MySQL for the three
// MySQL-protocol engines, reading backslashes in strings and double quotes
// as that session does, SQLite and ClickHouse for their own.
const sql::Dialect& dialect_for(const Quoting& quoting);

// What runs on the parser thread: parses the whole text under `dialect`.
// A tokenizer or parser failure reads "sql parser error: {}" with the
// parser's message ("recursion limit exceeded" when nesting is too deep).
[[nodiscard]] std::expected<std::vector<sql::Statement>, std::string> sql_parse_thread_body(const sql::Dialect& dialect,
                                                                                            const std::string& sql);

// Runs sql_parse_thread_body on a new thread named "sql-parse" with a
// 16 MiB stack and waits for it. Fails with the system's error text when the
// thread cannot be started, and with "Parsing that SQL failed unexpectedly."
// when the parse ends abnormally.
[[nodiscard]] std::expected<std::vector<sql::Statement>, std::string> parse_on_thread(const sql::Dialect& dialect,
                                                                                      std::string_view sql);

// The one statement in `sql`: fails with "There is no statement here." when
// there is none, "Expected one statement, found {}." when there are more,
// and passes parse_on_thread's failures on unchanged.
[[nodiscard]] std::expected<sql::Statement, std::string> parse_one_statement(const sql::Dialect& dialect,
                                                                             std::string_view sql);

// The same three, with the dialect of the session that runs the text.
[[nodiscard]] std::expected<std::vector<sql::Statement>, std::string> sql_parse_thread_body(const Quoting& quoting,
                                                                                            const std::string& sql);
[[nodiscard]] std::expected<std::vector<sql::Statement>, std::string> parse_on_thread(const Quoting& quoting,
                                                                                      std::string_view sql);
[[nodiscard]] std::expected<sql::Statement, std::string> parse_one_statement(const Quoting& quoting,
                                                                             std::string_view sql);

} // namespace zeradeza_client::sql
