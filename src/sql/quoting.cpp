// The lexical rule of each engine and session mode. Every scanner of SQL text
// (the script splitter and classifier, the history redaction, the literal
// writers, the catalogue readers) asks these functions where quoted text and
// comments end, so none of them carries a rule of its own.
#include "sql/quoting.hpp"

#include <algorithm>

namespace zeradeza_client::sql {

namespace {

std::size_t line_end(std::string_view text, std::size_t from) {
    auto newline = text.find('\n', from);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

// How quoted text that opens with `open` runs.
struct QuoteRule {
    char close = 0;
    bool backslash_escapes = false;
    // A doubled closing character stands for itself.
    bool doubled_close = true;
};

std::optional<QuoteRule> quote_rule(const Quoting& quoting, char open) {
    const bool escapes = quoting.backslashes() == Backslashes::Escape;
    switch (model::engine_family(quoting.engine())) {
    case model::EngineFamily::MySqlWire:
        if (open == '\'') return QuoteRule{open, escapes};
        if (open == '"') return QuoteRule{open, escapes && quoting.double_quotes() == DoubleQuotes::Strings};
        if (open == '`') return QuoteRule{open, false};
        return std::nullopt;
    case model::EngineFamily::Sqlite:
        if (open == '\'' || open == '"' || open == '`') return QuoteRule{open, false};
        // SQLite ends a bracketed name at its first "]".
        if (open == '[') return QuoteRule{']', false, false};
        return std::nullopt;
    case model::EngineFamily::ClickHouse:
        if (open == '\'' || open == '"' || open == '`') return QuoteRule{open, true};
        return std::nullopt;
    }
    return std::nullopt;
}

// A comment other than an executable one that opens at `pos`, or `pos`.
std::size_t plain_comment_end(const Quoting& quoting, std::string_view text, std::size_t pos) {
    const auto rest = text.substr(pos);
    const auto family = model::engine_family(quoting.engine());
    if (rest.starts_with('#')) return family == model::EngineFamily::Sqlite ? pos : line_end(text, pos + 1);
    if (rest.starts_with("--")) {
        if (family == model::EngineFamily::MySqlWire && !mysql_dashes_open_comment(text, pos)) return pos;
        return line_end(text, pos + 2);
    }
    if (rest.starts_with("/*")) {
        auto close = text.find("*/", pos + 2);
        return close == std::string_view::npos ? text.size() : close + 2;
    }
    return pos;
}

// The end of the executable comment whose code begins at `code`, just after
// its closing pair, or nothing when it never closes: the server reads its
// content as code, quotes and comments included, so its closing pair is the
// first "*/" outside them.
std::optional<std::size_t> executable_end(const Quoting& quoting, std::string_view text, std::size_t code) {
    std::size_t pos = code;
    while (pos < text.size()) {
        if (text.substr(pos).starts_with("*/")) return pos + 2;
        if (auto after = quoting.quoted_end(text, pos); after != pos) {
            pos = after;
            continue;
        }
        if (auto after = plain_comment_end(quoting, text, pos); after != pos) {
            pos = after;
            continue;
        }
        ++pos;
    }
    return std::nullopt;
}

} // namespace

Quoting Quoting::default_mode(model::Engine engine) {
    return for_session(engine, Backslashes::Escape);
}

Quoting Quoting::for_session(model::Engine engine, Backslashes backslashes, DoubleQuotes double_quotes) {
    switch (model::engine_family(engine)) {
    case model::EngineFamily::Sqlite:
        return Quoting(engine, Backslashes::Plain, DoubleQuotes::Names);
    case model::EngineFamily::ClickHouse:
        return Quoting(engine, Backslashes::Escape, DoubleQuotes::Names);
    case model::EngineFamily::MySqlWire:
        break;
    }
    return Quoting(engine, backslashes, double_quotes);
}

Quoting Quoting::with_text_encoding(support::UnicodeEncoding text_encoding) const {
    Quoting quoting = *this;
    if (model::engine_family(m_engine) == model::EngineFamily::Sqlite) quoting.m_text_encoding = text_encoding;
    return quoting;
}

std::size_t Quoting::quoted_end(std::string_view text, std::size_t pos) const {
    if (pos >= text.size()) return pos;
    // Scanners ask at every character; most open nothing on any engine.
    const char open = text[pos];
    if (open != '\'' && open != '"' && open != '`' && open != '[') return pos;
    const auto rule = quote_rule(*this, open);
    if (!rule) return pos;
    std::size_t i = pos + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (rule->backslash_escapes && c == '\\' && i + 1 < text.size()) {
            i += 2;
        } else if (c == rule->close) {
            if (!rule->doubled_close || i + 1 >= text.size() || text[i + 1] != rule->close) return i + 1;
            i += 2;
        } else {
            ++i;
        }
    }
    return text.size();
}

std::size_t Quoting::comment_end(std::string_view text, std::size_t pos) const {
    // Scanners ask at every character; most open nothing on any engine.
    if (pos >= text.size() || (text[pos] != '/' && text[pos] != '-' && text[pos] != '#')) return pos;
    if (auto code = executable_code(text, pos); code != pos)
        return executable_end(*this, text, code).value_or(text.size());
    return plain_comment_end(*this, text, pos);
}

bool Quoting::opens_unclosed_comment(std::string_view text, std::size_t pos) const {
    if (auto code = executable_code(text, pos); code != pos) return !executable_end(*this, text, code);
    return text.substr(pos).starts_with("/*") && text.find("*/", pos + 2) == std::string_view::npos;
}

std::size_t Quoting::executable_code(std::string_view text, std::size_t pos) const {
    if (pos >= text.size() || text[pos] != '/' || !model::is_mysql_wire(m_engine)) return pos;
    const auto rest = text.substr(pos);
    std::size_t opener = 0;
    // MariaDB runs "/*M!" (upper case only); MySQL reads it as a comment,
    // which a guard may not count on, since the server is not known by name.
    if (rest.starts_with("/*!")) {
        opener = 3;
    } else if (rest.starts_with("/*M!")) {
        opener = 4;
    } else {
        return pos;
    }
    std::size_t i = pos + opener;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i;
}

bool mysql_dashes_open_comment(std::string_view text, std::size_t pos) {
    if (!text.substr(pos).starts_with("--")) return false;
    if (pos + 2 >= text.size()) return true;
    const auto after = static_cast<unsigned char>(text[pos + 2]);
    return after <= 0x20 || after == 0x7f;
}

std::optional<Quoting> SessionReading::settled() const {
    auto all = possible();
    if (all.size() != 1) return std::nullopt;
    return all.front();
}

std::vector<Quoting> SessionReading::possible() const {
    if (!model::is_mysql_wire(m_engine)) return {Quoting::default_mode(m_engine)};
    std::vector<Backslashes> backslashes{Backslashes::Escape, Backslashes::Plain};
    if (m_backslashes) backslashes = {*m_backslashes};
    std::vector<DoubleQuotes> double_quotes{DoubleQuotes::Strings, DoubleQuotes::Names};
    if (m_double_quotes) double_quotes = {*m_double_quotes};
    std::vector<Quoting> readings;
    for (auto quotes : double_quotes) {
        for (auto rule : backslashes)
            readings.push_back(Quoting::for_session(m_engine, rule, quotes));
    }
    return readings;
}

std::vector<Quoting> SessionReading::possible(std::string_view text) const {
    // Without a backslash escape inside one, a double-quoted run ends at the
    // same quote whether it is a string or a name.
    const bool ambiguous = text.find('\\') != std::string_view::npos && text.find('"') != std::string_view::npos;
    const auto all = possible();
    std::vector<Quoting> readings;
    for (const auto& reading : all) {
        const auto as_strings = Quoting::for_session(reading.engine(), reading.backslashes(), DoubleQuotes::Strings);
        const bool same_as_strings = reading.double_quotes() == DoubleQuotes::Names && reading != as_strings &&
                                     !(ambiguous && reading.backslashes() == Backslashes::Escape);
        if (same_as_strings && std::find(all.begin(), all.end(), as_strings) != all.end()) continue;
        readings.push_back(reading);
    }
    return readings;
}

} // namespace zeradeza_client::sql
