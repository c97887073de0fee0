#include "db/sqltext/sql_quote.hpp"

#include "support/ascii_case.hpp"

namespace zeradeza_client::db {
namespace {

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
bool escapes_in_identifiers(model::Engine engine) {
    switch (model::engine_family(engine)) {
    case model::EngineFamily::ClickHouse:
        return true;
    case model::EngineFamily::MySqlWire:
    case model::EngineFamily::Sqlite:
        return false;
    }
    return true;
}

// The session's sql_mode without NO_BACKSLASH_ESCAPES. The server writes the
// mode as names joined by commas, so the name is matched whole between commas.
constexpr std::string_view WITHOUT_NO_BACKSLASH_ESCAPES =
    "TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), ',NO_BACKSLASH_ESCAPES,', ','))";

// What MySQL makes of the character after a backslash inside a literal.
// \% and \_ keep their backslash: they are LIKE's escaped wildcards.
std::string unescaped(char c) {
    switch (c) {
    case '0':
        return std::string(1, '\0');
    case 'b':
        return "\b";
    case 'n':
        return "\n";
    case 'r':
        return "\r";
    case 't':
        return "\t";
    case 'Z':
        return "\x1a";
    case '%':
    case '_':
        return std::string("\\") + c;
    default:
        return std::string(1, c);
    }
}

struct QuotedRun {
    std::size_t end = 0;
    bool closed = false;
};

// The quoted run that starts at `at`, and its text as `quoting` reads it
// (for a string literal, into `value`). A run without its closing quote goes
// to the end of `sql`.
QuotedRun quoted_run(std::string_view sql, std::size_t at, const Quoting& quoting, std::string* value) {
    const char quote = sql[at];
    const bool escapes = quote != '`' && quoting.backslashes() == Backslashes::Escape;
    std::size_t i = at + 1;
    while (i < sql.size()) {
        const char c = sql[i];
        if (escapes && c == '\\' && i + 1 < sql.size()) {
            if (value != nullptr) *value += unescaped(sql[i + 1]);
            i += 2;
            continue;
        }
        if (c == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                if (value != nullptr) *value += quote;
                i += 2;
                continue;
            }
            return {i + 1, true};
        }
        if (value != nullptr) *value += c;
        ++i;
    }
    return {sql.size(), false};
}

} // namespace

std::string sql_literal(const Quoting& quoting, std::string_view text) {
    return quoted(text, '\'', quoting.backslashes() == Backslashes::Escape);
}

std::optional<std::string> literal_text(std::string_view literal, const Quoting& reader) {
    if (literal.empty() || literal.front() != '\'') return std::nullopt;
    std::string text;
    const auto run = quoted_run(literal, 0, reader, &text);
    if (!run.closed || run.end != literal.size()) return std::nullopt;
    return text;
}

std::string requote_literals(std::string_view sql, const Quoting& from, const Quoting& to) {
    if (from.backslashes() == to.backslashes()) return std::string(sql);
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c != '\'' && c != '"' && c != '`') {
            out += c;
            ++i;
            continue;
        }
        std::string value;
        const auto run = quoted_run(sql, i, from, c == '\'' ? &value : nullptr);
        if (c == '\'' && run.closed)
            out += sql_literal(to, value);
        else
            out += sql.substr(i, run.end - i);
        i = run.end;
    }
    return out;
}

std::string_view set_backslashes_sql(Backslashes backslashes) {
    static const std::string ESCAPE = "SET SESSION sql_mode = " + std::string(WITHOUT_NO_BACKSLASH_ESCAPES);
    switch (backslashes) {
    case Backslashes::Escape:
        return ESCAPE;
    case Backslashes::Plain:
        break;
    }
    return "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'NO_BACKSLASH_ESCAPES')";
}

std::string_view sql_mode_opening(model::Engine engine) {
    static const std::string OPENING = "/*!40101 SET @OLD_SQL_MODE = @@SESSION.sql_mode, SESSION sql_mode = " +
                                       std::string(WITHOUT_NO_BACKSLASH_ESCAPES) + " */;\n";
    return model::is_mysql_wire(engine) ? std::string_view(OPENING) : std::string_view();
}

std::string_view sql_mode_closing(model::Engine engine) {
    return model::is_mysql_wire(engine) ? "/*!40101 SET SESSION sql_mode = @OLD_SQL_MODE */;\n" : "";
}

std::string quote_ident(std::string_view name) {
    return quoted(name, '`', false);
}

std::string quote_ident(model::Engine engine, std::string_view name) {
    return quoted(name, '`', escapes_in_identifiers(engine));
}

std::string qualified_name(model::Engine engine, std::string_view database, std::string_view table) {
    switch (model::engine_family(engine)) {
    case model::EngineFamily::Sqlite:
        return quote_ident(engine, table);
    case model::EngineFamily::MySqlWire:
    case model::EngineFamily::ClickHouse:
        return quote_ident(engine, database) + "." + quote_ident(engine, table);
    }
    return {};
}

bool is_binary_type(std::string_view type_name) {
    auto upper = support::ascii_upper(type_name);
    return upper.find("BLOB") != std::string::npos || upper.find("BINARY") != std::string::npos;
}

bool is_numeric_type(std::string_view type_name) {
    auto upper = support::ascii_upper(type_name);
    if (upper.find("INT") != std::string::npos) return true;
    for (std::string_view prefix : {"DECIMAL", "NUMERIC", "FLOAT", "DOUBLE", "REAL"})
        if (upper.starts_with(prefix)) return true;
    return false;
}

} // namespace zeradeza_client::db
