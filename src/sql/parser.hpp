// The SQL parser: recursive descent over the tokens of one dialect, one
// statement at a time. Nesting (subexpressions, subqueries, nested types and
// joins) is limited to MAX_DEPTH levels so that hostile input cannot exhaust
// the stack; exceeding it fails with "recursion limit exceeded".
#pragma once

#include "sql/ast.hpp"
#include "sql/dialect.hpp"
#include "sql/token.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::sql {

inline constexpr int MAX_DEPTH = 50;

enum class ParseErrorKind { Tokenizer, Syntax, RecursionLimit };

struct ParseError {
    ParseErrorKind kind = ParseErrorKind::Syntax;
    // The parser's own message: "Expected: ..., found: ... at Line: 1,
    // Column: 8", a tokenizer fault, or "recursion limit exceeded".
    std::string message;
};

// Parses every statement of `sql`, separated by semicolons; empty statements
// (stray semicolons, comments) are passed over.
std::expected<std::vector<Statement>, ParseError> parse_sql(const Dialect& dialect, std::string_view sql);

// A statement-at-a-time reader over one text, for callers that recover from
// a bad statement and go on with the next.
class Parser {
public:
    // Tokenizes `sql`; fails with the tokenizer's message.
    static std::expected<Parser, std::string> create(const Dialect& dialect, std::string_view sql);

    // Parses one statement from the current token. On failure the current
    // token stays where the parse stopped.
    std::expected<Statement, ParseError> parse_statement();

    // Steps over every ";" at the current place.
    void skip_semicolons();
    bool at_end() const;
    bool at_semicolon() const;
    // Steps over one token (never past the end).
    void skip_token();

private:
    Parser(const Dialect& dialect, TokenList tokens);

    friend class StatementParser;

    const Dialect* m_dialect;
    TokenList m_list; // whitespace removed; ends with Eof
    std::size_t m_pos = 0;
};

} // namespace zeradeza_client::sql
