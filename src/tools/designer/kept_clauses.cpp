/*
 * Reads the clauses each column carries out of a CREATE TABLE text and writes them back behind a
 * new type. kept_clauses cuts the text into lines, column_name picks those that define a column,
 * and clauses_of sorts the tokens after the name into a KeptColumn. reference_systems_sql and
 * add_reference_systems then fill in what geometry columns still lack, so they need that map
 * first; modified_definition joins type, clauses and nullability last.
 */
#include "tools/designer/kept_clauses.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/decimal_cell.hpp"

#include <array>
#include <vector>

namespace zeradeza_client::tools::designer {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The server writes its CREATE TABLE text with backslash escapes in
// literals whatever the session's mode, so the text is read by that rule.
const db::Quoting& written_by_server() {
    static const auto rule = db::Quoting::default_mode(model::Engine::MariaDb);
    return rule;
}

// Expects the text at `at` to be an opening parenthesis and answers the position after the one
// that closes it. Quoted runs are stepped over whole: in (')') the literal ends at 4, the
// parenthesis there closes the group, and the answer is 5. An unclosed group takes the rest of the
// text.
std::size_t past_group(std::string_view text, std::size_t at) {
    const auto& rule = written_by_server();
    int depth = 0;
    std::size_t i = at;
    while (i < text.size()) {
        if (auto end = rule.quoted_end(text, i); end != i) {
            i = end;
            continue;
        }
        const char c = text[i];
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return i + 1;
        ++i;
    }
    return text.size();
}

// The definition split at blanks outside quotes and parentheses, so a
// quoted default, a function call such as current_timestamp(6) or an
// introducer such as _utf8mb4'x' is one token.
std::vector<std::string_view> tokens(std::string_view text) {
    const auto& rule = written_by_server();
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_blank(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        if (text.substr(i, 2) == "/*") {
            // A versioned comment holds blanks of its own.
            i = rule.comment_end(text, i);
            out.push_back(text.substr(start, i - start));
            continue;
        }
        // A quote or a parenthesis only extends the token. In DEFAULT _utf8mb4'a b' the second
        // token starts at the underscore, jumps over the literal with its blank and stops at the
        // next blank outside it.
        while (i < text.size() && !is_blank(text[i])) {
            if (auto end = rule.quoted_end(text, i); end != i)
                i = end;
            else if (text[i] == '(')
                i = past_group(text, i);
            else
                ++i;
        }
        out.push_back(text.substr(start, i - start));
    }
    return out;
}

// The backticked name at the start of `line` and where the definition after
// it begins; nothing for a line that defines no column.
std::optional<std::pair<std::string, std::size_t>> column_name(std::string_view line) {
    if (line.empty() || line.front() != '`') return std::nullopt;
    const std::size_t end = written_by_server().quoted_end(line, 0);
    if (end < 2 || line[end - 1] != '`') return std::nullopt;
    std::string name;
    const auto quoted = line.substr(1, end - 2);
    // A backtick inside a name is written twice, so the second one is skipped: a``b between the
    // outer backticks becomes a`b, the form in which add_reference_systems looks columns up.
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        name += quoted[i];
        if (quoted[i] == '`') ++i;
    }
    return std::pair{std::move(name), end};
}

bool is_word(std::string_view token, std::string_view word) {
    return support::ascii_iequals(token, word);
}

bool contains_word(std::string_view token, std::string_view word) {
    return support::ascii_icontains(token, word);
}

// The first word of a type, upper-cased, and whether BINARY follows it.
struct TypeName {
    std::string name;
    bool binary = false;
};

TypeName type_name(std::string_view type) {
    TypeName out;
    // Words are read only up to the first parenthesis, so VARCHAR(255) gives varchar and the
    // length stays out of the name.
    const auto head = type.substr(0, type.find('('));
    std::size_t i = 0;
    bool first = true;
    while (i < head.size()) {
        while (i < head.size() && (is_blank(head[i]) || head[i] == '\n'))
            ++i;
        const std::size_t start = i;
        while (i < head.size() && !is_blank(head[i]) && head[i] != '\n')
            ++i;
        if (start == i) break;
        const auto word = support::ascii_lower(head.substr(start, i - start));
        if (first)
            out.name = word;
        else if (word == "binary")
            out.binary = true;
        first = false;
    }
    return out;
}

template <std::size_t N> bool is_one_of(const std::string& name, const std::array<std::string_view, N>& names) {
    for (auto candidate : names)
        if (name == candidate) return true;
    return false;
}

// These lists decide which kept clauses modified_definition restates. The comparison is exact and
// type_name answers in lower case, so entries must be lower case too; a type not listed has the
// matching clause left out.
constexpr std::array<std::string_view, 9> TEXT_TYPES = {"char",       "character", "varchar", "tinytext", "text",
                                                        "mediumtext", "longtext",  "enum",    "set"};
constexpr std::array<std::string_view, 10> COMPRESSIBLE_TYPES = {
    "varchar", "varbinary", "tinytext", "text", "mediumtext", "longtext", "tinyblob", "blob", "mediumblob", "longblob"};
constexpr std::array<std::string_view, 9> GEOMETRY_TYPES = {
    "geometry",        "point",        "linestring",         "polygon",       "multipoint",
    "multilinestring", "multipolygon", "geometrycollection", "geomcollection"};

// Walks the tokens after the type once. Each branch moves i past the operands it takes, so that
// they are not read as keywords themselves, and a clause whose operand is missing at the end of
// the line matches no branch.
KeptColumn clauses_of(std::string_view definition) {
    const auto parts = tokens(definition);
    KeptColumn kept;
    if (parts.empty()) return kept;
    kept.geometry = is_one_of(type_name(parts[0]).name, GEOMETRY_TYPES);
    // Each clause brings its own leading blank, so modified_definition can append the field
    // without a separator, and the clauses stay in the order they were read.
    auto keep = [&kept](std::string_view clause) {
        kept.after += ' ';
        kept.after += clause;
    };
    auto word_at = [&parts](std::size_t i, std::string_view word) {
        return i < parts.size() && is_word(parts[i], word);
    };
    // The first token is the type; its modifiers (UNSIGNED, ZEROFILL) are
    // part of the type the user gives, so unknown words are left out.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (word_at(i, "CHARACTER") && word_at(i + 1, "SET") && i + 2 < parts.size()) {
            kept.character_set = "CHARACTER SET " + std::string(parts[i + 2]);
            i += 2;
        } else if (word_at(i, "CHARSET") && i + 1 < parts.size()) {
            kept.character_set = "CHARACTER SET " + std::string(parts[++i]);
        } else if (word_at(i, "COLLATE") && i + 1 < parts.size()) {
            kept.collation = "COLLATE " + std::string(parts[++i]);
        } else if (part.starts_with("/*")) {
            if (contains_word(part, "COMPRESSED"))
                kept.compressed = part;
            else if (contains_word(part, "SRID"))
                kept.srid = part;
            else
                keep(part);
        } else if (support::ascii_lower(part).starts_with("compressed")) {
            kept.compressed = part;
        } else if (support::ascii_lower(part).starts_with("ref_system_id")) {
            kept.srid = part;
        } else if (word_at(i, "GENERATED") && word_at(i + 1, "ALWAYS") && word_at(i + 2, "AS") &&
                   i + 3 < parts.size()) {
            // Lands on the expression, which tokens keeps as one parenthesised token, or on ROW,
            // which needs the START or END after it. In GENERATED ALWAYS AS (a + 1) STORED, i
            // moves from GENERATED to (a + 1), and the look-ahead then takes STORED.
            i += 3;
            kept.generated = "GENERATED ALWAYS AS " + std::string(parts[i]);
            if (word_at(i, "ROW") && i + 1 < parts.size()) kept.generated += " " + std::string(parts[++i]);
            if (word_at(i + 1, "VIRTUAL") || word_at(i + 1, "STORED") || word_at(i + 1, "PERSISTENT"))
                kept.generated += " " + std::string(parts[++i]);
        } else if (word_at(i, "NOT") && word_at(i + 1, "NULL")) {
            // Not kept, because modified_definition writes the nullability from its own argument
            // and an old NOT NULL could contradict it. A bare NULL matches no branch and is
            // dropped too.
            ++i;
        } else if (word_at(i, "DEFAULT") && i + 1 < parts.size()) {
            ++i;
            // The quoted text 'NULL' is a different token from the bare word, so it is kept as a
            // default.
            if (!is_word(parts[i], "NULL")) keep("DEFAULT " + std::string(parts[i]));
        } else if (word_at(i, "ON") && word_at(i + 1, "UPDATE") && i + 2 < parts.size()) {
            keep("ON UPDATE " + std::string(parts[i + 2]));
            i += 2;
        } else if (word_at(i, "AUTO_INCREMENT") || word_at(i, "INVISIBLE")) {
            keep(part);
        } else if ((word_at(i, "WITHOUT") || word_at(i, "WITH")) && word_at(i + 1, "SYSTEM") &&
                   word_at(i + 2, "VERSIONING")) {
            keep(std::string(part) + " SYSTEM VERSIONING");
            i += 2;
        } else if (word_at(i, "COMMENT") && i + 1 < parts.size()) {
            keep("COMMENT " + std::string(parts[++i]));
        } else if (word_at(i, "CHECK") && i + 1 < parts.size()) {
            keep("CHECK " + std::string(parts[++i]));
        } else if (word_at(i, "CONSTRAINT") && word_at(i + 2, "CHECK") && i + 3 < parts.size()) {
            keep("CONSTRAINT " + std::string(parts[i + 1]) + " CHECK " + std::string(parts[i + 3]));
            i += 3;
        }
    }
    return kept;
}

} // namespace

KeptClauses kept_clauses(std::string_view create_table, const db::Quoting& session) {
    const auto& written = written_by_server();
    KeptClauses kept;
    std::size_t start = 0;
    while (start < create_table.size()) {
        auto end = create_table.find('\n', start);
        if (end == std::string_view::npos) end = create_table.size();
        std::string_view line = create_table.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && is_blank(line.front()))
            line.remove_prefix(1);
        // The comma between definitions must go before the split, or it would stick to the last
        // token: DEFAULT 5, would be kept with its comma.
        while (!line.empty() && (is_blank(line.back()) || line.back() == ','))
            line.remove_suffix(1);
        auto column = column_name(line);
        if (!column) continue;
        auto clauses = clauses_of(line.substr(column->second));
        // A backslash escape would mean other text to a session that takes backslashes literally,
        // so the literals are rewritten from the server's rule to the session's. This comes after
        // the split, since tokens reads by the server's rule.
        clauses.generated = db::requote_literals(clauses.generated, written, session);
        clauses.after = db::requote_literals(clauses.after, written, session);
        kept[column->first] = std::move(clauses);
    }
    return kept;
}

std::optional<std::string> reference_systems_sql(const db::Quoting& quoting, const KeptClauses& kept,
                                                 std::string_view database, std::string_view table) {
    bool wanted = false;
    for (const auto& [name, column] : kept)
        wanted = wanted || (column.geometry && column.srid.empty());
    if (!wanted) return std::nullopt;
    // The name comes first and the SRID second, the order in which add_reference_systems reads the
    // cells.
    return "SELECT G_GEOMETRY_COLUMN, SRID FROM INFORMATION_SCHEMA.GEOMETRY_COLUMNS WHERE G_TABLE_SCHEMA = " +
           db::sql_literal(quoting, database) + " AND G_TABLE_NAME = " + db::sql_literal(quoting, table);
}

void add_reference_systems(KeptClauses& kept, const model::QueryRows& answer) {
    for (const auto& row : answer.rows) {
        if (row.size() < 2 || !row[0] || !row[1]) continue;
        auto column = kept.find(*row[0]);
        const auto srid = support::parse_unsigned_decimal(*row[1]);
        // Nothing is inserted: a column the map lacks is skipped, and a reference system already
        // read from the CREATE TABLE text stays. A row of pos and 4326 gives a geometry column pos
        // REF_SYSTEM_ID=4326, while 0 or a value that is no number changes nothing.
        if (column == kept.end() || !column->second.geometry || !column->second.srid.empty() || !srid || *srid == 0)
            continue;
        column->second.srid = "REF_SYSTEM_ID=" + std::to_string(*srid);
    }
}

// The new type decides what returns. With CHARACTER SET latin1 and DEFAULT '1' kept and nullable
// false, varchar(50) becomes varchar(50) CHARACTER SET latin1 NOT NULL DEFAULT '1', while int
// becomes int NOT NULL DEFAULT '1'.
std::string modified_definition(std::string_view type, bool nullable, const KeptColumn& kept) {
    const TypeName name = type_name(type);
    std::string out(type);
    auto add = [&out](const std::string& clause) {
        if (clause.empty()) return;
        out += ' ';
        out += clause;
    };
    if (is_one_of(name.name, COMPRESSIBLE_TYPES)) add(kept.compressed);
    if (is_one_of(name.name, GEOMETRY_TYPES)) add(kept.srid);
    if (is_one_of(name.name, TEXT_TYPES)) {
        add(kept.character_set);
        // BINARY asks for the character set's binary collation, which another collation contradicts.
        if (!name.binary) add(kept.collation);
    }
    if (kept.generated.empty()) {
        out += nullable ? " NULL" : " NOT NULL";
    } else {
        add(kept.generated);
        if (!nullable) out += " NOT NULL";
    }
    return out + kept.after;
}

} // namespace zeradeza_client::tools::designer
