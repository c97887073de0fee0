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
//
// The same scanning tells which statements may undo the read-only mode of a
// MySQL-protocol session: a run on a guarded connection without the write
// authorisation runs in that mode, the engine's own wall behind the kinds.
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

// The leading words of one statement, read once for all that is asked of
// them: a run asks its kind, whether it runs as nothing, whether it needs
// the write authorization, whether it commits and what it does to the
// transaction, and each of those answers begins here.
struct StatementOpening {
    // The whole statement.
    std::string_view text;
    // What follows its leading White_Space and comments
    // (skip_leading_comments).
    std::string_view body;
    // An executable comment, which holds code on the MySQL protocol, stands
    // among those leading comments.
    bool code_before_body = false;
    // first_keyword, and where it ends in body.
    std::string keyword;
    std::size_t keyword_end = 0;

    // holds_only_comments.
    bool holds_only_comments() const { return body.empty() && !code_before_body; }
};

StatementOpening read_opening(std::string_view text, const Quoting& quoting);

// The kind of one statement as `quoting` reads it.
StatementKind classify_statement(std::string_view text, const Quoting& quoting);
StatementKind classify_statement(const StatementOpening& opening, const Quoting& quoting);

// The kind of a statement that begins with WITH, from the first SELECT,
// INSERT, UPDATE, DELETE or REPLACE outside parentheses, quotes and comments:
// read, write, or unknown when there is none. Words end where the engines end
// an unquoted name: "$" and every character outside ASCII continue one, so
// "SELECT$" or "SELECT" glued to U+00A0 is a name and no verb.
StatementKind classify_with(std::string_view text, const Quoting& quoting);

// Whether a statement may let a MySQL-protocol session that was made READ
// ONLY (SET SESSION TRANSACTION READ ONLY) write again, as `quoting` reads
// it. On MySQL, MariaDB and ZeradEZA Server it is true for:
// - a SET of which any assignment sets tx_read_only or transaction_read_only
//   (the one setting under its two names), in any letter case and any
//   spelling the server takes for it: bare, after SESSION or LOCAL, after
//   "@@" with or without a scope prefix ("@@session.", "@@local."), quoted
//   with backquotes, double quotes or, after a prefix, single quotes. Any
//   value counts, 1 as well as 0, and so does any scope, GLOBAL as well:
//   the rule errs towards asking. "@tx_read_only" is a user variable of that
//   name and does not count;
// - SET [GLOBAL | SESSION | LOCAL] TRANSACTION and START TRANSACTION with
//   READ WRITE among their characteristics, wherever it stands; not READ
//   ONLY, an isolation level alone, a plain START TRANSACTION or BEGIN;
// - MariaDB's SET STATEMENT ... FOR when its assignments set either name or
//   the statement after FOR is one of these, and one whose FOR this scan
//   cannot find (the server refuses it);
// - a statement that any reading of its executable comments makes one of
//   these (classify_statement weighs them the same way), and one whose
//   executable comments cannot be resolved.
// Plain comments may stand between the words, as the server's lexer allows.
// False for every statement on SQLite and ClickHouse: only the MySQL
// protocol's statements are read (SQLite's PRAGMA query_only = 0 is of the
// "unknown" kind, which needs the write authorisation anyway).
//
// Only the text is read: a stored function that a read calls may set
// tx_read_only itself, which no scan of the statement's text sees.
bool lifts_read_only(std::string_view text, const Quoting& quoting);
bool lifts_read_only(const StatementOpening& opening, const Quoting& quoting);

// Whether `text` holds no "(" outside its quotes, as `quoting` reads them.
// Without one a statement calls no function, stored or built in, and holds
// no subquery. Comments count as text: an executable comment is code, and a
// plain one may hide a parenthesis for nothing but this answer's loss.
bool names_no_function(std::string_view text, const Quoting& quoting);

} // namespace zeradeza_client::sql::script
