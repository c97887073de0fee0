// Cuts SQL text into tokens under one dialect.
#pragma once

#include "sql/dialect.hpp"
#include "sql/token.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace zeradeza_client::sql {

enum class Whitespace { Keep, Drop };

// The tokens of a text one at a time, so that reading a long text needs
// memory for the tokens at hand only. The stream keeps a copy of the text;
// its tokens stay valid as long as the stream.
class TokenStream {
public:
    TokenStream(const Dialect& dialect, std::string_view sql, Whitespace whitespace = Whitespace::Drop);
    ~TokenStream();
    TokenStream(TokenStream&&) noexcept;
    TokenStream& operator=(TokenStream&&) noexcept;

    // The next token; Eof at the end and from then on. A text that cannot
    // be read ends in an Eof at the fault.
    Token next();
    // What could not be read ("Unterminated string literal at Line: 1,
    // Column: 8"), once the stream met it; empty otherwise.
    const std::string& fault() const;
    SourcePlace place(const Token& token) const;

private:
    friend std::expected<TokenList, std::string> tokenize(const Dialect&, std::string_view, Whitespace);
    struct State;
    std::unique_ptr<State> m_state;
};

// Every token of `sql` in order, whitespace and comments included unless
// dropped, ending with one Eof token. Fails with a description of the fault
// and its place ("Unterminated string literal at Line: 1, Column: 8") when
// the text holds an unterminated quote or comment or a character that
// starts no token.
[[nodiscard]] std::expected<TokenList, std::string> tokenize(const Dialect& dialect, std::string_view sql,
                                                             Whitespace whitespace = Whitespace::Keep);

} // namespace zeradeza_client::sql
