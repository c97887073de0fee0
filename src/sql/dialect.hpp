// SQL dialect profiles: the lexical and grammatical habits that differ from
// one database to the next (quoting, comments, string escapes, variables and
// the operator table). The tokenizer and the parser consult a profile instead
// of branching on dialect names, so adding a dialect is adding a profile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::sql {

enum class DialectKind {
    Ansi,
    BigQuery,
    ClickHouse,
    Databricks,
    DuckDb,
    Generic,
    Hive,
    MsSql,
    MySql,
    Oracle,
    Postgres,
    Redshift,
    Snowflake,
    Spark,
    Sqlite,
    Teradata,
};

// What "||" means between two operands.
enum class PipesMeaning { Concat, LogicalOr };

struct Dialect {
    DialectKind kind = DialectKind::Generic;
    // The canonical lower-case name ("postgresql", "sparksql" and the like
    // map to their dialect's canonical name).
    std::string_view name;

    // Characters that open a quoted identifier; '[' stands for [bracketed]
    // names.
    bool backtick_identifiers = false;
    bool double_quote_identifiers = true;
    bool bracket_identifiers = false;

    // Strings may use backslash escapes ('it\'s').
    bool backslash_escapes = false;
    // Quoted names may use them too (ClickHouse: `a\`b`).
    bool backslash_escapes_in_names = false;
    // "..." is a string literal rather than a name.
    bool double_quote_strings = false;
    // $$...$$ and $tag$...$tag$ strings.
    bool dollar_quoting = false;
    // BigQuery's r'...', b'...' and '''...''' forms.
    bool prefixed_and_triple_strings = false;

    // "# comment" to the end of the line.
    bool hash_comments = false;
    // /* /* nested */ comments */.
    bool nested_block_comments = false;

    // @name and @@name session variables.
    bool at_variables = false;
    // :name placeholders.
    bool colon_placeholders = false;
    // $1 placeholders.
    bool dollar_placeholders = false;
    // '$' may continue an identifier (a$b).
    bool dollar_in_identifiers = false;
    // '#' may start or continue an identifier (SQL Server temporary tables).
    bool hash_in_identifiers = false;

    // A line that holds only this word (and blanks or a trailing comment)
    // ends the statement before it, as a semicolon does: the client-side
    // batch separators of SQL Server scripts ("GO", with an optional repeat
    // count) and of SQL*Plus scripts ("/"). Empty when the dialect has none.
    std::string_view batch_separator;
    // The mysql client's "DELIMITER xx" lines, which make xx end statements
    // until the next such line (dumps wrap triggers and routines in them).
    bool delimiter_command = false;

    PipesMeaning pipes = PipesMeaning::Concat;
    // "a::type" casts.
    bool double_colon_cast = false;
    // DIV and MOD as operators, <=> and XOR.
    bool mysql_operators = false;
    // == and GLOB/MATCH/REGEXP as in SQLite.
    bool sqlite_operators = false;
    // ILIKE and friends.
    bool ilike = false;
    // PostgreSQL's JSON, array and regex operators (@>, <@, ~, ~*, #>).
    bool postgres_operators = false;
    // -> and ->> JSON access.
    bool arrow_operators = false;
    // "^" is exponentiation (PostgreSQL) rather than bitwise XOR.
    bool caret_is_power = false;

    // Type names are case-sensitive and keep their letter case when printed
    // (ClickHouse: Nullable(String)).
    bool case_sensitive_types = false;
};

// The dialect of that name (compared without regard to ASCII case), or
// nothing when there is no such dialect. Known names: ansi, bigquery,
// clickhouse, databricks, duckdb, generic, hive, mssql, mysql, oracle,
// postgres, postgresql, redshift, snowflake, spark, sparksql, sqlite,
// teradata.
std::optional<Dialect> dialect_by_name(std::string_view name);

// The profile of one dialect kind.
const Dialect& dialect_of(DialectKind kind);

} // namespace zeradeza_client::sql
