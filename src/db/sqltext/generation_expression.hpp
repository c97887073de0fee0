// The expression of a generated column as SQL text: read out of its
// table's CREATE statement (on SQLite no catalogue view holds it), carried
// to another session, and brought to one form so that two texts can be
// compared. Every text is read by the tokenizer under the rules of the
// session that reads it, so strings, quoted names and comments end where
// that session ends them.
#pragma once

#include "db/sqltext/sql_quote.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zeradeza_client::db {

// The expression of the generated column `column` (matched without regard
// to ASCII case, as SQLite matches names) in `create_table`, a CREATE TABLE
// statement read by `reader`: the text between the parentheses of its
// "GENERATED ALWAYS AS (…)" or "AS (…)", as written, blanks at its ends
// trimmed. None when the statement defines no such column or cannot be
// read to the end of its column list.
std::optional<std::string> declared_generation(const Quoting& reader, std::string_view create_table,
                                               std::string_view column);

// `expression`, as `source` reads it, written for the session `target` so
// that it means the same there. Between engines of one family (keeps_type_text)
// the text stays, its string literals written again for the target.
// Between families only what both read alike is carried: the names of
// `columns` (matched without regard to ASCII case), plain decimal numbers,
// string literals, NULL, "+", "-", "*", parentheses, commas, and calls of
// abs, coalesce, ifnull and nullif; names are quoted for the target.
// Anything else (division, whose integer form differs, "||", which MariaDB
// reads as OR, other functions, whose results differ) gives none, and so
// does a text the tokenizer cannot read.
std::optional<std::string> carried_expression(const Quoting& source, const Quoting& target, std::string_view expression,
                                              std::span<const std::string> columns);

// One form of `expression` as `reader` reads it, equal for two texts that
// differ only in blanks, comments, the quotes of names, the ASCII case of
// words or the spelling of equal string literals. None when the tokenizer
// cannot read it, so an unreadable text equals nothing.
std::optional<std::string> expression_form(const Quoting& reader, std::string_view expression);

} // namespace zeradeza_client::db
