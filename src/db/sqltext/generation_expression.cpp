#include "db/sqltext/generation_expression.hpp"

#include "db/sqltext/column_type_map.hpp"
#include "sql/parse_one_statement.hpp"
#include "sql/tokenizer.hpp"
#include "support/ascii_case.hpp"
#include "support/decimal_cell.hpp"
#include "support/unicode_text.hpp"

#include <array>
#include <vector>

namespace zeradeza_client::db {

namespace {

// Every token of `text` as `reader` reads it, blanks and comments left
// out, ending with the Eof token; none when the text cannot be read to its
// end. The tokens point into `stream`, which the caller keeps.
std::optional<std::vector<sql::Token>> read_tokens(sql::TokenStream& stream) {
    std::vector<sql::Token> tokens;
    for (;;) {
        tokens.push_back(stream.next());
        if (tokens.back().kind == sql::TokenKind::Eof) break;
    }
    if (!stream.fault().empty()) return std::nullopt;
    return tokens;
}

bool is_name(const sql::Token& token) {
    return token.kind == sql::TokenKind::Word;
}

// The position of the ")" that closes the "(" at `open`, or none.
std::optional<std::size_t> closing(const std::vector<sql::Token>& tokens, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].is_symbol("(")) ++depth;
        if (tokens[i].is_symbol(")") && --depth == 0) return i;
    }
    return std::nullopt;
}

// The expression of the generated column one element of a column list
// defines, tokens [begin, end): what its top-level "AS (…)" holds.
std::optional<std::string> element_generation(std::string_view text, const std::vector<sql::Token>& tokens,
                                              std::size_t begin, std::size_t end) {
    int depth = 0;
    for (std::size_t i = begin + 1; i + 1 < end; ++i) {
        if (tokens[i].is_symbol("(")) ++depth;
        if (tokens[i].is_symbol(")")) --depth;
        // Deeper down AS belongs to something else: CAST(x AS INT) in a
        // CHECK or a DEFAULT.
        if (depth != 0 || !tokens[i].is_keyword("AS") || !tokens[i + 1].is_symbol("(")) continue;
        const auto close = closing(tokens, i + 1);
        if (!close || *close >= end) return std::nullopt;
        const auto from = tokens[i + 1].offset + 1;
        return std::string(support::trim_white_space(text.substr(from, tokens[*close].offset - from)));
    }
    return std::nullopt;
}

// The functions that give the same result on every engine for the values a
// generated column computes from.
constexpr std::array<std::string_view, 4> SHARED_FUNCTIONS = {"abs", "coalesce", "ifnull", "nullif"};

bool is_shared_function(std::string_view name) {
    for (auto shared : SHARED_FUNCTIONS)
        if (support::ascii_iequals(name, shared)) return true;
    return false;
}

const std::string* column_named(std::span<const std::string> columns, std::string_view name) {
    for (const auto& column : columns)
        if (support::ascii_iequals(column, name)) return &column;
    return nullptr;
}

// The text of one token of an expression as `target` reads it to mean the
// same, or none when it may mean something else there.
std::optional<std::string> carried_token(const Quoting& target, const std::vector<sql::Token>& tokens, std::size_t i,
                                         std::span<const std::string> columns) {
    const auto& token = tokens[i];
    const bool called = tokens[i + 1].is_symbol("(");
    switch (token.kind) {
    case sql::TokenKind::Word:
        if (token.quote == 0 && called && is_shared_function(token.text)) return support::ascii_lower(token.text);
        if (called) return std::nullopt;
        if (token.quote == 0 && token.is_keyword("NULL")) return std::string("NULL");
        if (const auto* column = column_named(columns, token.text)) return quote_ident(target.engine(), *column);
        return std::nullopt;
    case sql::TokenKind::Number:
        if (support::is_number_literal(token.text)) return std::string(token.text);
        return std::nullopt;
    case sql::TokenKind::String:
        // A plain string only: a prefix makes it bytes (X'00') or names a
        // character set (_utf8mb4'a').
        if (token.raw.starts_with('\'')) return sql_literal(target, token.text);
        return std::nullopt;
    case sql::TokenKind::Symbol:
        for (std::string_view symbol : {"(", ")", ",", "+", "-", "*"})
            if (token.is_symbol(symbol)) return std::string(symbol);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> declared_generation(const Quoting& reader, std::string_view create_table,
                                               std::string_view column) {
    sql::TokenStream stream(sql::dialect_for(reader), create_table, sql::Whitespace::Drop);
    const auto tokens = read_tokens(stream);
    if (!tokens) return std::nullopt;
    // The column list is the first parenthesis; each of its elements at the
    // top level is a column or a table constraint.
    std::size_t open = 0;
    while (open < tokens->size() && !(*tokens)[open].is_symbol("("))
        ++open;
    const auto close = open < tokens->size() ? closing(*tokens, open) : std::nullopt;
    if (!close) return std::nullopt;
    int depth = 0;
    std::size_t begin = open + 1;
    for (std::size_t i = open + 1; i <= *close; ++i) {
        const auto& token = (*tokens)[i];
        if (token.is_symbol("(")) ++depth;
        if (token.is_symbol(")")) --depth;
        if (i != *close && !(depth == 0 && token.is_symbol(","))) continue;
        // A table constraint may begin with a word spelled as the column's
        // name; only a column's element holds a top-level AS (…).
        if (begin < i && is_name((*tokens)[begin]) && support::ascii_iequals((*tokens)[begin].text, column))
            if (auto expression = element_generation(create_table, *tokens, begin, i)) return expression;
        begin = i + 1;
    }
    return std::nullopt;
}

std::optional<std::string> carried_expression(const Quoting& source, const Quoting& target, std::string_view expression,
                                              std::span<const std::string> columns) {
    if (keeps_type_text(source.engine(), target.engine())) return requote_literals(expression, source, target);
    sql::TokenStream stream(sql::dialect_for(source), expression, sql::Whitespace::Drop);
    const auto tokens = read_tokens(stream);
    if (!tokens || tokens->size() < 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i + 1 < tokens->size(); ++i) {
        auto text = carried_token(target, *tokens, i, columns);
        if (!text) return std::nullopt;
        // A call keeps its name against its parenthesis, which MySQL needs
        // for its built-in functions; blanks elsewhere keep "- -1" from
        // reading as a comment.
        const bool tight = out.empty() || out.back() == '(' || *text == ")" || *text == "," ||
                           ((*tokens)[i].is_symbol("(") && is_name((*tokens)[i - 1]));
        if (!tight) out += ' ';
        out += *text;
    }
    return out;
}

std::optional<std::string> expression_form(const Quoting& reader, std::string_view expression) {
    sql::TokenStream stream(sql::dialect_for(reader), expression, sql::Whitespace::Drop);
    const auto tokens = read_tokens(stream);
    if (!tokens) return std::nullopt;
    std::string form;
    for (const auto& token : *tokens) {
        if (token.kind == sql::TokenKind::Eof) break;
        // Each token tagged by its kind, so a name and a string of the same
        // letters stay apart.
        form += static_cast<char>('0' + static_cast<int>(token.kind));
        form += token.kind == sql::TokenKind::Word ? support::ascii_lower(token.text) : std::string(token.text);
        form += '\x1f';
    }
    return form;
}

} // namespace zeradeza_client::db
