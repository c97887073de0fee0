#include "db/designer/kept_clauses.hpp"

#include "db/introspect/catalogue_text.hpp"

#include <optional>
#include <vector>

namespace zeradeza_client::db::designer {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The index just past the quoted text that starts at `at` (a quote, a
// backtick): doubled closing characters stay inside, and inside string
// quotes a backslash takes the next character with it.
std::size_t past_quoted(std::string_view text, std::size_t at) {
    const char quote = text[at];
    std::size_t i = at + 1;
    while (i < text.size()) {
        if (quote != '`' && text[i] == '\\') {
            i += 2;
            continue;
        }
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return text.size();
}

std::size_t past_group(std::string_view text, std::size_t at) {
    int depth = 0;
    std::size_t i = at;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`') {
            i = past_quoted(text, i);
            continue;
        }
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
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_blank(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) {
            const char c = text[i];
            if (c == '\'' || c == '"' || c == '`')
                i = past_quoted(text, i);
            else if (c == '(')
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
    const std::size_t end = past_quoted(line, 0);
    if (end < 2 || line[end - 1] != '`') return std::nullopt;
    std::string name;
    const auto quoted = line.substr(1, end - 2);
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        name += quoted[i];
        if (quoted[i] == '`') ++i;
    }
    return std::pair{std::move(name), end};
}

bool is_word(std::string_view token, std::string_view word) {
    return introspect::ascii_iequals(token, word);
}

std::string clauses_of(std::string_view definition) {
    const auto parts = tokens(definition);
    std::string default_clause;
    std::string on_update;
    bool auto_increment = false;
    std::string comment;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (is_word(parts[i], "DEFAULT") && i + 1 < parts.size()) {
            ++i;
            if (!is_word(parts[i], "NULL")) default_clause = " DEFAULT " + std::string(parts[i]);
        } else if (is_word(parts[i], "ON") && i + 2 < parts.size() && is_word(parts[i + 1], "UPDATE")) {
            on_update = " ON UPDATE " + std::string(parts[i + 2]);
            i += 2;
        } else if (is_word(parts[i], "AUTO_INCREMENT")) {
            auto_increment = true;
        } else if (is_word(parts[i], "COMMENT") && i + 1 < parts.size()) {
            comment = " COMMENT " + std::string(parts[++i]);
        }
    }
    return default_clause + on_update + (auto_increment ? " AUTO_INCREMENT" : "") + comment;
}

} // namespace

KeptClauses kept_clauses(std::string_view create_table, const Quoting& session) {
    const auto written = Quoting::default_mode(session.engine());
    KeptClauses kept;
    std::size_t start = 0;
    while (start < create_table.size()) {
        auto end = create_table.find('\n', start);
        if (end == std::string_view::npos) end = create_table.size();
        std::string_view line = create_table.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && is_blank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && (is_blank(line.back()) || line.back() == ','))
            line.remove_suffix(1);
        auto column = column_name(line);
        if (!column) continue;
        kept[column->first] = requote_literals(clauses_of(line.substr(column->second)), written, session);
    }
    return kept;
}

} // namespace zeradeza_client::db::designer
