// The profiles themselves. Each starts from the generic (ANSI-like) profile
// and switches on what its database does differently.
#include "sql/dialect.hpp"

#include "support/ascii_case.hpp"

#include <array>
#include <utility>

namespace zeradeza_client::sql {

namespace {

// Builds one profile per dialect on first use and then hands out that shared table or copies from
// it. Each profile starts from the defaults in `Dialect`, and `build` only sets the flags that
// differ from them. `dialect_of` indexes the table by enumerator value, and `dialect_by_name` maps
// a spelling to a kind first and then goes the same way. `name` and `batch_separator` are views
// that own nothing, so the text given to them must outlive the profiles, as string literals do.
Dialect dialect_named(DialectKind kind, std::string_view name) {
    Dialect d;
    d.kind = kind;
    d.name = name;
    return d;
}

// The switch has no default label, so a compiler that checks enum switches can report a kind added
// without a case. Flags not mentioned in a case keep their defaults: double quotes enclose names,
// || concatenates, and the other features are off.
Dialect build(DialectKind kind) {
    switch (kind) {
    case DialectKind::Ansi:
        return dialect_named(kind, "ansi");
    case DialectKind::Generic: {
        // A permissive mix for input of unknown origin. It is not what a default-constructed
        // `Dialect` gives, although that carries the same kind: the flags below are set only here.
        Dialect d = dialect_named(kind, "generic");
        d.backtick_identifiers = true;
        d.bracket_identifiers = true;
        d.at_variables = true;
        d.colon_placeholders = true;
        d.dollar_placeholders = true;
        d.double_colon_cast = true;
        d.ilike = true;
        d.arrow_operators = true;
        return d;
    }
    case DialectKind::MySql: {
        Dialect d = dialect_named(kind, "mysql");
        d.backtick_identifiers = true;
        // This default is on, so it has to be cleared when double quotes mean strings; otherwise
        // "x" would count as both a name and a string.
        d.double_quote_identifiers = false;
        d.double_quote_strings = true;
        d.backslash_escapes = true;
        d.hash_comments = true;
        d.at_variables = true;
        d.dollar_in_identifiers = true;
        d.pipes = PipesMeaning::LogicalOr;
        d.mysql_operators = true;
        d.arrow_operators = true;
        d.delimiter_command = true;
        return d;
    }
    case DialectKind::Sqlite: {
        Dialect d = dialect_named(kind, "sqlite");
        d.backtick_identifiers = true;
        d.bracket_identifiers = true;
        d.at_variables = true;
        d.colon_placeholders = true;
        d.dollar_placeholders = true;
        d.sqlite_operators = true;
        d.arrow_operators = true;
        return d;
    }
    case DialectKind::ClickHouse: {
        Dialect d = dialect_named(kind, "clickhouse");
        d.backtick_identifiers = true;
        d.backslash_escapes = true;
        // Separate from the flag above, which covers string literals only; no other profile sets
        // this one.
        d.backslash_escapes_in_names = true;
        d.double_colon_cast = true;
        d.sqlite_operators = true;
        d.ilike = true;
        d.case_sensitive_types = true;
        return d;
    }
    case DialectKind::Postgres:
    case DialectKind::Redshift:
    case DialectKind::DuckDb: {
        // The three share every flag set here except the colon placeholders, so a change to this
        // block reaches all of them.
        Dialect d = dialect_named(kind, kind == DialectKind::Postgres   ? "postgres"
                                        : kind == DialectKind::Redshift ? "redshift"
                                                                        : "duckdb");
        d.dollar_quoting = true;
        d.nested_block_comments = true;
        d.dollar_placeholders = true;
        d.dollar_in_identifiers = true;
        d.double_colon_cast = true;
        d.ilike = true;
        d.postgres_operators = true;
        d.arrow_operators = true;
        d.caret_is_power = true;
        if (kind == DialectKind::DuckDb) d.colon_placeholders = true;
        return d;
    }
    case DialectKind::MsSql: {
        Dialect d = dialect_named(kind, "mssql");
        d.bracket_identifiers = true;
        d.nested_block_comments = true;
        d.at_variables = true;
        // No profile combines this with `hash_comments`, as # cannot both continue a name and
        // start a comment.
        d.hash_in_identifiers = true;
        d.dollar_in_identifiers = true;
        d.batch_separator = "GO";
        return d;
    }
    case DialectKind::Oracle: {
        Dialect d = dialect_named(kind, "oracle");
        d.batch_separator = "/";
        d.colon_placeholders = true;
        d.dollar_in_identifiers = true;
        d.hash_in_identifiers = true;
        return d;
    }
    case DialectKind::Snowflake: {
        Dialect d = dialect_named(kind, "snowflake");
        d.backslash_escapes = true;
        d.dollar_quoting = true;
        d.dollar_in_identifiers = true;
        d.colon_placeholders = true;
        d.double_colon_cast = true;
        d.ilike = true;
        return d;
    }
    case DialectKind::BigQuery: {
        Dialect d = dialect_named(kind, "bigquery");
        d.backtick_identifiers = true;
        d.double_quote_identifiers = false;
        d.double_quote_strings = true;
        d.backslash_escapes = true;
        d.prefixed_and_triple_strings = true;
        d.hash_comments = true;
        d.at_variables = true;
        return d;
    }
    case DialectKind::Hive:
    case DialectKind::Spark:
    case DialectKind::Databricks: {
        Dialect d = dialect_named(kind, kind == DialectKind::Hive    ? "hive"
                                        : kind == DialectKind::Spark ? "spark"
                                                                     : "databricks");
        d.backtick_identifiers = true;
        d.double_quote_identifiers = false;
        d.double_quote_strings = true;
        d.backslash_escapes = true;
        // The three flags form steps: Hive has none of them, Spark has ILIKE and the arrows, and
        // Databricks adds :: casts.
        d.double_colon_cast = kind == DialectKind::Databricks;
        d.ilike = kind != DialectKind::Hive;
        d.arrow_operators = kind != DialectKind::Hive;
        return d;
    }
    case DialectKind::Teradata: {
        Dialect d = dialect_named(kind, "teradata");
        d.colon_placeholders = true;
        d.dollar_in_identifiers = true;
        d.hash_in_identifiers = true;
        return d;
    }
    }
    // Reached only by a value that is no enumerator, since each one has a case that returns.
    return dialect_named(DialectKind::Generic, "generic");
}

// Must list each enumerator exactly once. Its size is also the size of the profile table, so with
// 16 kinds the last index is 15; leaving one out would put Teradata past the end. The order is
// free.
constexpr std::array ALL_KINDS = {
    DialectKind::Ansi,      DialectKind::BigQuery, DialectKind::ClickHouse, DialectKind::Databricks,
    DialectKind::DuckDb,    DialectKind::Generic,  DialectKind::Hive,       DialectKind::MsSql,
    DialectKind::MySql,     DialectKind::Oracle,   DialectKind::Postgres,   DialectKind::Redshift,
    DialectKind::Snowflake, DialectKind::Spark,    DialectKind::Sqlite,     DialectKind::Teradata,
};

// 16 canonical names plus the aliases postgresql and sparksql make 18. Raise the count with each
// new entry: a count too high would pad the table with an empty name mapped to Ansi.
constexpr std::array<std::pair<std::string_view, DialectKind>, 18> NAMES = {{
    {"ansi", DialectKind::Ansi},
    {"bigquery", DialectKind::BigQuery},
    {"clickhouse", DialectKind::ClickHouse},
    {"databricks", DialectKind::Databricks},
    {"duckdb", DialectKind::DuckDb},
    {"generic", DialectKind::Generic},
    {"hive", DialectKind::Hive},
    {"mssql", DialectKind::MsSql},
    {"mysql", DialectKind::MySql},
    {"oracle", DialectKind::Oracle},
    {"postgres", DialectKind::Postgres},
    {"postgresql", DialectKind::Postgres},
    {"redshift", DialectKind::Redshift},
    {"snowflake", DialectKind::Snowflake},
    {"spark", DialectKind::Spark},
    {"sparksql", DialectKind::Spark},
    {"sqlite", DialectKind::Sqlite},
    {"teradata", DialectKind::Teradata},
}};

} // namespace

const Dialect& dialect_of(DialectKind kind) {
    // Initialised once, on the first call, even when threads race for it, and never changed
    // afterwards, so the returned reference stays valid until static destruction.
    static const auto profiles = [] {
        std::array<Dialect, ALL_KINDS.size()> all;
        for (auto k : ALL_KINDS)
            all[static_cast<std::size_t>(k)] = build(k);
        return all;
    }();
    return profiles[static_cast<std::size_t>(kind)];
}

std::optional<Dialect> dialect_by_name(std::string_view name) {
    for (const auto& [known, kind] : NAMES) {
        // Returns a copy, so a caller may adjust its flags without touching the shared profile. An
        // alias yields the canonical name: "SparkSQL" gives a profile named "spark".
        if (support::ascii_iequals(known, name)) return dialect_of(kind);
    }
    return std::nullopt;
}

} // namespace zeradeza_client::sql
