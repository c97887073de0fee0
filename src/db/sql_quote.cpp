/*
 * Quotes SQL literals and identifiers and classifies type names by their text. Literals and
 * identifiers go through one helper that doubles the quote character and, on request, backslashes.
 * For literals that request depends on the session's Quoting, for identifiers on the engine alone.
 */
#include "db/sql_quote.hpp"

namespace zeradeza_client::db {
namespace {

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// With a single quote as `quote`, it's becomes 'it''s'; a\b becomes 'a\\b' when backslashes are
// doubled and keeps its single one otherwise.
std::string quoted(std::string_view text, char quote, bool double_backslashes) {
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    for (char c : text) {
        if (c == quote || (double_backslashes && c == '\\')) out += c;
        out += c;
    }
    out += quote;
    return out;
}

// For identifiers only ClickHouse reads a backslash as an escape.
bool escapes_in_identifiers(config::Engine engine) {
    switch (config::engine_family(engine)) {
    case config::EngineFamily::ClickHouse:
        return true;
    case config::EngineFamily::MySqlWire:
    case config::EngineFamily::Sqlite:
        return false;
    }
    return true;
}

} // namespace

Quoting Quoting::default_mode(config::Engine engine) {
    return for_session(engine, Backslashes::Escape);
}

// `backslashes` counts only for the MySQL-protocol engines, where the session's mode decides;
// SQLite is fixed to Plain and ClickHouse to Escape.
Quoting Quoting::for_session(config::Engine engine, Backslashes backslashes) {
    switch (config::engine_family(engine)) {
    case config::EngineFamily::Sqlite:
        return Quoting(engine, Backslashes::Plain);
    case config::EngineFamily::ClickHouse:
        return Quoting(engine, Backslashes::Escape);
    case config::EngineFamily::MySqlWire:
        break;
    }
    return Quoting(engine, backslashes);
}

std::string sql_literal(const Quoting& quoting, std::string_view text) {
    return quoted(text, '\'', quoting.backslashes() == Backslashes::Escape);
}

// Without an engine, backslashes stay single, which differs from the ClickHouse form of the
// overload below.
std::string quote_ident(std::string_view name) {
    return quoted(name, '`', false);
}

std::string quote_ident(config::Engine engine, std::string_view name) {
    return quoted(name, '`', escapes_in_identifiers(engine));
}

// SQLite names carry no database part, so `database` is ignored there; the others give `db`.`t`.
std::string qualified_name(config::Engine engine, std::string_view database, std::string_view table) {
    switch (config::engine_family(engine)) {
    case config::EngineFamily::Sqlite:
        return quote_ident(engine, table);
    case config::EngineFamily::MySqlWire:
    case config::EngineFamily::ClickHouse:
        return quote_ident(engine, database) + "." + quote_ident(engine, table);
    }
    return {};
}

bool is_binary_type(std::string_view type_name) {
    auto upper = ascii_upper(type_name);
    return upper.find("BLOB") != std::string::npos || upper.find("BINARY") != std::string::npos;
}

// INT counts anywhere in the name, so "BIGINT UNSIGNED" matches, while the other words must start
// it, as in "decimal(10,2)".
bool is_numeric_type(std::string_view type_name) {
    auto upper = ascii_upper(type_name);
    if (upper.find("INT") != std::string::npos) return true;
    for (std::string_view prefix : {"DECIMAL", "NUMERIC", "FLOAT", "DOUBLE", "REAL"})
        if (upper.starts_with(prefix)) return true;
    return false;
}

} // namespace zeradeza_client::db
