// The tokens that the tokenizer cuts SQL text into.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeradeza_client::sql {

enum class TokenKind {
    // A keyword or a name, quoted or not.
    Word,
    Number,
    String,
    // ?, ?1, :name, $1.
    Placeholder,
    // @name, @@name.
    Variable,
    // Operators and punctuation: ( ) , ; . + <= :: and the rest.
    Symbol,
    // Blanks, line breaks and comments.
    Whitespace,
    // The inline data of a ClickHouse INSERT ... FORMAT, as written.
    Data,
    Eof,
};

struct Token {
    TokenKind kind = TokenKind::Eof;
    // Word: the name without its quotes, doubled quotes undone. String: the
    // value with escapes undone. Everything else: the text as written.
    std::string text;
    // The exact source text of the token (quotes and prefixes included).
    std::string raw;
    // Word: the opening quote ('`', '"', '[') or 0 for a bare word.
    // String: the opening quote ('\'', '"', '$').
    char quote = 0;
    // Whitespace: the token is a comment.
    bool comment = false;
    // Blanks or a comment came right before the token.
    bool space_before = false;
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1;

    bool is_symbol(std::string_view s) const { return kind == TokenKind::Symbol && text == s; }
    // An unquoted word equal to `keyword` without regard to ASCII case;
    // `keyword` is given in upper case.
    bool is_keyword(std::string_view keyword) const;
};

} // namespace zeradeza_client::sql
