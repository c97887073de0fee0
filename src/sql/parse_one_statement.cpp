// Single statements of the user's SQL, parsed on the "sql-parse" thread.
#include "sql/parse_one_statement.hpp"

#include "sql/parser.hpp"
#include "sql/parser_thread.hpp"

#include <fmt/format.h>

namespace zeradeza_client::sql {

namespace {

// The MySQL profile as a session in that mode reads text.
sql::Dialect mysql_profile(Backslashes backslashes, DoubleQuotes double_quotes) {
    // `auto` makes a copy here, so the shared MySQL profile keeps its own settings while this one
    // takes the session's.
    auto dialect = sql::dialect_of(sql::DialectKind::MySql);
    dialect.backslash_escapes = backslashes == Backslashes::Escape;
    dialect.double_quote_strings = double_quotes == DoubleQuotes::Strings;
    dialect.double_quote_identifiers = double_quotes == DoubleQuotes::Names;
    return dialect;
}

} // namespace

std::expected<std::vector<sql::Statement>, std::string> sql_parse_thread_body(const sql::Dialect& dialect,
                                                                              const std::string& sql) {
    auto parsed = sql::parse_sql(dialect, sql);
    // Just the message goes on; the error's kind stops here, so callers can tell a syntax error
    // from a size limit by its wording alone.
    if (!parsed) return std::unexpected(fmt::format("sql parser error: {}", parsed.error().message));
    return std::move(*parsed);
}

std::expected<std::vector<sql::Statement>, std::string> parse_on_thread(const sql::Dialect& dialect,
                                                                        std::string_view sql) {
    // The thread gets its own copy of the text, while the dialect is captured by reference and
    // must outlive the parse; waiting for the thread is what keeps that reference good.
    return run_parser_thread<std::vector<sql::Statement>>(
        "sql-parse", SQL_PARSE_STACK_BYTES,
        [&dialect, owned = std::string(sql)] { return sql_parse_thread_body(dialect, owned); });
}

std::expected<sql::Statement, std::string> parse_one_statement(const sql::Dialect& dialect, std::string_view sql) {
    auto statements = parse_on_thread(dialect, sql);
    if (!statements) return std::unexpected(std::move(statements.error()));
    // An empty text, or one of semicolons alone, parses to an empty list without an error, so it
    // has to be refused here. A trailing semicolon adds no statement: `SELECT 1;` passes, `SELECT
    // 1; SELECT 2` fails with a count of 2.
    if (statements->empty()) return std::unexpected(std::string("There is no statement here."));
    if (statements->size() > 1)
        return std::unexpected(fmt::format("Expected one statement, found {}.", statements->size()));
    return std::move(statements->front());
}

const sql::Dialect& dialect_for(const Quoting& quoting) {
    switch (model::engine_family(quoting.engine())) {
    case model::EngineFamily::Sqlite:
        return sql::dialect_of(sql::DialectKind::Sqlite);
    case model::EngineFamily::ClickHouse:
        return sql::dialect_of(sql::DialectKind::ClickHouse);
    case model::EngineFamily::MySqlWire:
        // The MySQL family picks among four profiles below. A family added without a case of its
        // own would also leave the switch and end up there.
        break;
    }
    // Each copy is built once, on the first call that gets this far, and lives until the program
    // ends, so the returned reference stays valid.
    static const sql::Dialect PLAIN_STRINGS = mysql_profile(Backslashes::Plain, DoubleQuotes::Strings);
    static const sql::Dialect ESCAPE_NAMES = mysql_profile(Backslashes::Escape, DoubleQuotes::Names);
    static const sql::Dialect PLAIN_NAMES = mysql_profile(Backslashes::Plain, DoubleQuotes::Names);
    const bool plain = quoting.backslashes() == Backslashes::Plain;
    if (quoting.double_quotes() == DoubleQuotes::Names) return plain ? PLAIN_NAMES : ESCAPE_NAMES;
    // The fourth pairing, escapes with double-quoted strings, is served by the stock profile as it
    // stands and needs no copy.
    return plain ? PLAIN_STRINGS : sql::dialect_of(sql::DialectKind::MySql);
}

std::expected<std::vector<sql::Statement>, std::string> sql_parse_thread_body(const Quoting& quoting,
                                                                              const std::string& sql) {
    return sql_parse_thread_body(dialect_for(quoting), sql);
}

std::expected<std::vector<sql::Statement>, std::string> parse_on_thread(const Quoting& quoting, std::string_view sql) {
    return parse_on_thread(dialect_for(quoting), sql);
}

std::expected<sql::Statement, std::string> parse_one_statement(const Quoting& quoting, std::string_view sql) {
    return parse_one_statement(dialect_for(quoting), sql);
}

} // namespace zeradeza_client::sql
