// The SQL parser: recursive descent over the tokens of one dialect, one
// statement at a time. Two bounds hold for hostile input. Nesting
// (subexpressions, subqueries, nested types and joins) is limited to
// MAX_DEPTH levels so that the parse cannot exhaust the stack; exceeding it
// fails with "recursion limit exceeded". The tree of one statement holds at
// most MAX_NODES nodes, however flat: chains of operators, lists and CASE
// branches take no stack, but each term costs memory; exceeding it fails
// with "syntax tree too large (maximum N nodes)", N being MAX_NODES.
#pragma once

#include "sql/ast.hpp"
#include "sql/dialect.hpp"
#include "sql/token.hpp"
#include "sql/tokenizer.hpp"

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::sql {

inline constexpr int MAX_DEPTH = 50;
// Counted are expression terms and operators, query terms of set
// operations, table references, column definitions and table constraints;
// a node costs a few hundred bytes with its tokens while the statement is
// read. Generated SQL stays inside
// it: an IN list of 100,000 values is about 100,000 nodes, an OR chain of
// 100,000 comparisons (id = 1 OR id = 2 ...) about 400,000, and a
// multi-row INSERT of 1 MB, as dump tools cut them, about 350,000 even
// when every value is one digit.
inline constexpr std::size_t MAX_NODES = 500'000;

enum class ParseErrorKind { Tokenizer, Syntax, RecursionLimit, TooLarge };

struct ParseError {
    ParseErrorKind kind = ParseErrorKind::Syntax;
    // The parser's own message: "Expected: ..., found: ... at Line: 1,
    // Column: 8", a tokenizer fault, "recursion limit exceeded" or "syntax
    // tree too large (maximum N nodes)".
    std::string message;
};

// Parses every statement of `sql`, separated by semicolons; empty statements
// (stray semicolons, comments) are passed over.
[[nodiscard]] std::expected<std::vector<Statement>, ParseError> parse_sql(const Dialect& dialect, std::string_view sql);

// A statement-at-a-time reader over one text, for callers that recover from
// a bad statement and go on with the next. Tokens are cut as the parse
// reaches them and dropped once their statement is done, so a long text
// never lies in memory as tokens all at once.
// The tokens of the statement at hand, in blocks that never move, so a
// token's reference stays valid while more are cut behind it.
class TokenBuffer {
public:
    Token& operator[](std::size_t i) { return m_blocks[i / BLOCK][i % BLOCK]; }
    std::size_t size() const { return m_size; }
    Token& back() { return (*this)[m_size - 1]; }
    void push_back(const Token& token);
    // Drops the first `count` tokens; the rest move to the front, so no
    // reference may be held across this.
    void drop_front(std::size_t count);

private:
    static constexpr std::size_t BLOCK = 256;
    std::vector<std::unique_ptr<Token[]>> m_blocks;
    std::size_t m_size = 0;
};

class Parser {
public:
    Parser(const Dialect& dialect, std::string_view sql);

    // Parses one statement from the current token. On failure the current
    // token stays where the parse stopped.
    [[nodiscard]] std::expected<Statement, ParseError> parse_statement();

    // Steps over every ";" at the current place.
    void skip_semicolons();
    bool at_end();
    bool at_semicolon();
    // Steps over one token (never past the end).
    void skip_token();
    // Cuts the rest of the text into tokens, to learn whether it can all be
    // read.
    void read_to_end();
    // The tokenizer's description of what could not be read, once reading
    // met it ("Unterminated string literal at Line: 1, Column: 8"); empty
    // otherwise. The text then ends at the fault.
    const std::string& read_failure() const { return m_stream.fault(); }

private:
    friend class StatementParser;

    // The token at `index` of the buffer, cut on demand; past the end, the
    // Eof token.
    Token& token(std::size_t index) { return index < m_tokens.size() ? m_tokens[index] : cut_to(index); }
    Token& cut_to(std::size_t index);
    // Drops the tokens before the current one.
    void drop_read();

    // A copy, so a profile made for one session (a MySQL dialect that reads
    // backslashes plainly) holds for the whole parse.
    std::unique_ptr<const Dialect> m_dialect;
    TokenStream m_stream;
    TokenBuffer m_tokens; // whitespace removed
    std::size_t m_pos = 0;
};

} // namespace zeradeza_client::sql
