// The tokens that the tokenizer cuts SQL text into, and the list that owns
// what they point at.
#pragma once

#include "support/ascii_case.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::sql {

enum class TokenKind : std::uint8_t {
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

// A token is a few views into the text it was cut from (or into texts its
// list keeps), so cutting a schema dump copies no names.
struct Token {
    // Word: the name without its quotes, doubled quotes undone. String: the
    // value with escapes undone. Everything else: the text as written (a
    // separator line reads as ";").
    std::string_view text;
    // The exact source text of the token (quotes and prefixes included).
    std::string_view raw;
    // Byte offset of the token in its text.
    std::size_t offset = 0;
    TokenKind kind = TokenKind::Eof;
    // Word: the opening quote ('`', '"', '[') or 0 for a bare word.
    // String: the opening quote ('\'', '"', '$').
    char quote = 0;
    // Whitespace: the token is a comment.
    bool comment = false;
    // Blanks or a comment came right before the token.
    bool space_before = false;

    bool is_symbol(std::string_view s) const {
        return kind == TokenKind::Symbol && text.size() == s.size() && text[0] == s[0] && text == s;
    }
    // An unquoted word equal to `keyword` without regard to ASCII case;
    // `keyword` is given in upper case.
    bool is_keyword(std::string_view keyword) const;
    // The same for a keyword given as a C string, which it need not measure.
    bool is_keyword(const char* keyword) const;
    // Whether the token is one of `keywords` (given in upper case); names of
    // another length or first letter cost one comparison each.
    template <class Words> bool is_keyword_in(const Words& keywords) const {
        if (kind != TokenKind::Word || quote != 0 || text.empty()) return false;
        const char first = support::ascii_upper(text[0]);
        for (std::string_view w : keywords) {
            if (w.size() == text.size() && w[0] == first && is_keyword(w)) return true;
        }
        return false;
    }
};

// Where a token starts: 1-based line and column, the column counted in
// characters.
struct SourcePlace {
    std::size_t line = 1;
    std::size_t column = 1;
};

// The tokens of one text, ending with one Eof token, together with a copy
// of the text and the unescaped texts they point at. Moving the list keeps
// every token valid.
class TokenList {
public:
    explicit TokenList(std::string_view source);

    std::vector<Token> tokens;

    std::string_view source() const { return *m_source; }
    // Keeps `text` for as long as the list and returns a view of it.
    std::string_view keep(std::string text);
    SourcePlace place(std::size_t offset) const;
    SourcePlace place(const Token& token) const { return place(token.offset); }

    std::size_t size() const { return tokens.size(); }
    const Token& operator[](std::size_t i) const { return tokens[i]; }
    const Token& back() const { return tokens.back(); }
    auto begin() const { return tokens.begin(); }
    auto end() const { return tokens.end(); }

private:
    std::unique_ptr<const std::string> m_source;
    std::deque<std::string> m_kept;
    // Offsets where lines start, found on the first call of place().
    mutable std::vector<std::size_t> m_line_starts;
};

// The place of `offset` in `text`.
SourcePlace place_in(std::string_view text, std::size_t offset);

} // namespace zeradeza_client::sql
