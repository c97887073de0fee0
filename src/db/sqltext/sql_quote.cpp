#include "db/sqltext/sql_quote.hpp"

#include "support/ascii_case.hpp"
#include "support/unicode_encoding.hpp"
#include "support/unicode_text.hpp"

#include <algorithm>
#include <span>
#include <vector>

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

// The sql_mode `mode` (an expression) with NO_AUTO_VALUE_ON_ZERO added; the
// server takes a name given twice as once.
std::string with_no_auto_value_on_zero(std::string_view mode) {
    return "CONCAT_WS(',', NULLIF(" + std::string(mode) + ", ''), 'NO_AUTO_VALUE_ON_ZERO')";
}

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

// Where backslashes escape: a NUL byte as \0 (the mariadb client refuses a
// raw one in a file) and a carriage return as \r (the mariadb client drops
// one that ends a line of its input).
std::string escaped_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        switch (c) {
        case '\'':
            out += "''";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\0':
            out += "\\0";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    out += '\'';
    return out;
}

// SQLite's parser ends the statement at a NUL byte, and the sqlite3 shell
// drops a carriage return that ends a line of its input; neither has an
// escape inside quotes. Each run of them goes outside the quotes as char()
// of their code points, joined to the quoted runs with ||: the whole is
// still a text, its class and affinity those of a literal, in either
// encoding of a database file.
constexpr std::string_view SQLITE_UNQUOTABLE = std::string_view("\0\r", 2);

// SQLite's default limit on a function's arguments is 127 in older releases.
constexpr std::size_t SQLITE_CHAR_CODES = 100;

// Each || adds a level to the expression, and SQLite refuses one deeper than
// 1000 levels by default: more pieces than this are joined in groups.
constexpr std::size_t SQLITE_CHAIN_PIECES = 64;

// The pieces joined by || in parentheses, at most SQLITE_CHAIN_PIECES in one
// chain, so a text of n pieces nests about 64 * log64(n) levels deep.
void join_pieces(std::span<const std::string> pieces, std::string& out) {
    out += '(';
    if (pieces.size() <= SQLITE_CHAIN_PIECES) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i != 0) out += " || ";
            out += pieces[i];
        }
    } else {
        const auto group = (pieces.size() + SQLITE_CHAIN_PIECES - 1) / SQLITE_CHAIN_PIECES;
        for (std::size_t at = 0; at < pieces.size(); at += group) {
            if (at != 0) out += " || ";
            join_pieces(pieces.subspan(at, std::min(group, pieces.size() - at)), out);
        }
    }
    out += ')';
}

std::string sqlite_literal(std::string_view text) {
    if (text.find_first_of(SQLITE_UNQUOTABLE) == std::string_view::npos) return quoted(text, '\'', false);
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto run_end = std::min(text.find_first_of(SQLITE_UNQUOTABLE, at), text.size());
        if (run_end > at) {
            pieces.push_back(quoted(text.substr(at, run_end - at), '\'', false));
            at = run_end;
            continue;
        }
        std::string codes = "char(";
        for (std::size_t count = 0; at < text.size() && SQLITE_UNQUOTABLE.find(text[at]) != std::string_view::npos &&
                                    count < SQLITE_CHAR_CODES;
             ++at, ++count) {
            if (count != 0) codes += ", ";
            codes += std::to_string(static_cast<unsigned char>(text[at]));
        }
        pieces.push_back(codes + ')');
    }
    std::string out;
    join_pieces(pieces, out);
    return out;
}

} // namespace

std::string sql_literal(const Quoting& quoting, std::string_view text) {
    if (model::engine_family(quoting.engine()) == model::EngineFamily::Sqlite) {
        // Bytes that are not UTF-8 would stand raw in the statement, which
        // the user reads and which travels to the interface as UTF-8: they
        // are spelled as hex digits instead, which CAST reads back as the
        // bytes of a text in the file's own encoding, so they are written in
        // that encoding.
        if (!support::is_valid_utf8(text)) {
            const auto encoding = quoting.text_encoding();
            return "(CAST(" +
                   blob_literal(support::text_bytes_in(text, encoding, encoding).value_or(std::string(text))) +
                   " AS TEXT))";
        }
        return sqlite_literal(text);
    }
    // A MySQL-protocol session that reads backslashes plainly has no escape
    // at all: it takes every byte raw, NUL and carriage return included.
    if (quoting.backslashes() == Backslashes::Plain) return quoted(text, '\'', false);
    return escaped_literal(text);
}

std::string blob_literal(std::string_view bytes) {
    static constexpr std::string_view DIGITS = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2 + 3);
    out += "X'";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += DIGITS[byte >> 4];
        out += DIGITS[byte & 0x0F];
    }
    out += '\'';
    return out;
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

// The session keeps its own mode in a variable of its own, the server
// assigning left to right, so setting it back asks nothing of the server
// first and quotes nothing.
std::string_view keep_zero_keys_sql() {
    static const std::string KEEP = "SET @zc_saved_sql_mode = @@SESSION.sql_mode, SESSION sql_mode = " +
                                    with_no_auto_value_on_zero("@@SESSION.sql_mode");
    return KEEP;
}

std::string_view restore_sql_mode_sql() {
    return "SET SESSION sql_mode = @zc_saved_sql_mode";
}

std::string_view loading_session_opening(model::Engine engine) {
    static const std::string OPENING =
        "/*!40101 SET @OLD_SQL_MODE = @@SESSION.sql_mode, SESSION sql_mode = " +
        with_no_auto_value_on_zero(WITHOUT_NO_BACKSLASH_ESCAPES) +
        " */;\n"
        "/*!40101 SET @OLD_CHARACTER_SET_CLIENT = @@SESSION.character_set_client, @OLD_CHARACTER_SET_RESULTS = "
        "@@SESSION.character_set_results, @OLD_COLLATION_CONNECTION = @@SESSION.collation_connection */;\n"
        "/*!40101 SET NAMES utf8mb4 */;\n";
    return model::is_mysql_wire(engine) ? std::string_view(OPENING) : std::string_view();
}

std::string_view loading_session_closing(model::Engine engine) {
    static constexpr std::string_view CLOSING =
        "/*!40101 SET SESSION character_set_client = @OLD_CHARACTER_SET_CLIENT, SESSION character_set_results = "
        "@OLD_CHARACTER_SET_RESULTS, SESSION collation_connection = @OLD_COLLATION_CONNECTION */;\n"
        "/*!40101 SET SESSION sql_mode = @OLD_SQL_MODE */;\n";
    return model::is_mysql_wire(engine) ? CLOSING : std::string_view();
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
