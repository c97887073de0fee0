// Cuts SQL text into tokens under one dialect.
#pragma once

#include "sql/dialect.hpp"
#include "sql/token.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::sql {

enum class Whitespace { Keep, Drop };

// Every token of `sql` in order, whitespace and comments included unless
// dropped, ending with one Eof token. Fails with a description of the fault
// and its place ("Unterminated string literal at Line: 1, Column: 8") when
// the text holds an unterminated quote or comment or a character that
// starts no token.
std::expected<TokenList, std::string> tokenize(const Dialect& dialect, std::string_view sql,
                                               Whitespace whitespace = Whitespace::Keep);

} // namespace zeradeza_client::sql
