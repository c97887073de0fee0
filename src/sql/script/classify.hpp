// Giving each statement a kind from its first keyword, for the write guard,
// the runner's fetch-or-execute choice and the write-impact estimate. Plain
// text scanning, with the quotes and comments of the session that runs the
// statement (sql/quoting.hpp): a backslash ends a literal on one session and
// escapes its quote on another, and what follows it is code or literal
// accordingly.
//
// Where a keyword alone would let a statement that changes data or server
// state pass as a read or a session setting, the words after it are looked
// at too (SET, START, EXPLAIN and the main verb of WITH), and whatever cannot
// be read with confidence is "unknown", which the write guard treats like a
// write. An executable comment (MySQL and MariaDB run its content, or skip
// it, by the server's version and make) is weighed both ways.
#pragma once

#include "sql/quoting.hpp"
#include "sql/script/statement_kind.hpp"

#include <string>
#include <string_view>

namespace zeradeza_client::sql::script {

// What follows the leading White_Space and comments (--, # and block
// comments, executable ones included) of `text`: a suffix of it, possibly
// empty.
std::string_view skip_leading_comments(std::string_view text, const Quoting& quoting);

// Whether `text` holds nothing but White_Space and comments that no server
// runs: an executable comment holds code on the MySQL protocol, so a text
// holding one does not count.
bool holds_only_comments(std::string_view text, const Quoting& quoting);

// The first word after the leading White_Space and comments, cut at
// White_Space, "(" and ";", in ASCII upper case (other letters unchanged).
// Empty when there is none.
std::string first_keyword(std::string_view text, const Quoting& quoting);

// The kind of one statement as `quoting` reads it.
StatementKind classify_statement(std::string_view text, const Quoting& quoting);

// The kind of a statement that begins with WITH, from the first SELECT,
// INSERT, UPDATE, DELETE or REPLACE outside parentheses, quotes and comments:
// read, write, or unknown when there is none. Words end where the engines end
// an unquoted name: "$" and every character outside ASCII continue one, so
// "SELECT$" or "SELECT" glued to U+00A0 is a name and no verb.
StatementKind classify_with(std::string_view text, const Quoting& quoting);

} // namespace zeradeza_client::sql::script
