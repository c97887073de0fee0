// The building blocks for every value and name that reaches a user's
// database inside SQL text: no statement binds parameters, so these rules are
// what keeps data from being read as SQL.
#pragma once

#include "model/conn_config.hpp"
#include "sql/quoting.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::db {

// The session's reading of quoted text lives with the SQL text scanners;
// every writer here takes it under this layer's name.
using sql::Backslashes;
using sql::Quoting;

// The text as its reader reads it back byte for byte: a single-quoted
// string literal with quotes doubled. Where the reader takes backslashes as
// escapes (a MySQL-protocol session in its default mode, ClickHouse, a file
// that opens with loading_session_opening) backslashes are doubled too, a
// NUL byte is written \0 and a carriage return \r. SQLite has no escapes,
// and its parser stops at a NUL byte: a text holding NUL or carriage return
// bytes is an expression of text literals and char() joined by || in
// parentheses, such as ('a' || char(0) || 'b'), a text like a literal; a
// text that is not UTF-8 is its bytes in hex digits, cast to a text, in
// parentheses: (CAST(X'61FF' AS TEXT)), which SQLite reads in the file's own
// encoding (Quoting::text_encoding). Such a text is taken as one of the kind
// that file holds (see support/unicode_encoding.hpp): its bytes for a file of
// UTF-8 text, its code units in generalized UTF-8 for one of UTF-16, written
// there in the file's byte order. Whether a text of another file can go into
// this one at all is the column writer's to decide (ColumnWriter::literal).
// A MySQL-protocol session that reads backslashes plainly has no escapes
// either and takes NUL and carriage return raw. Nothing else is changed
// (line feeds, tabs, any other byte).
std::string sql_literal(const Quoting& quoting, std::string_view text);

// The bytes as a hexadecimal literal, X'…' with two upper-case digits a
// byte: a blob on SQLite, a binary string on MySQL, MariaDB and ZeradEZA
// Server, whatever their session's modes; X'' holds no bytes.
std::string blob_literal(std::string_view bytes);

// The text of `literal`, one whole single-quoted string literal, as `reader`
// reads it: a doubled quote is one quote and,
// where backslashes escape, MySQL's escapes stand for their characters (\%
// and \_ keep their backslash, as LIKE needs them). Nothing for other text.
std::optional<std::string> literal_text(std::string_view literal, const Quoting& reader);

// `sql` with each single-quoted string literal, read by `from`'s rules,
// written again by `to`'s. Everything else (backticked and double-quoted
// runs included) stays byte for byte, and so does the whole text when both
// read literals alike. For SQL text that one reader wrote and another runs:
// the server's own CREATE TABLE and catalogue texts write their literals with
// backslash escapes whatever the mode of the session that asks.
std::string requote_literals(std::string_view sql, const Quoting& from, const Quoting& to);

// The statement that makes a MySQL-protocol session read backslashes in
// literals as `backslashes`, leaving the rest of its sql_mode as it is.
std::string_view set_backslashes_sql(Backslashes backslashes);

// The statement that makes a MySQL-protocol session keep a 0 written into an
// AUTO_INCREMENT column as the key 0 (NO_AUTO_VALUE_ON_ZERO), where it would
// otherwise take the column's next number, leaving the rest of its sql_mode
// as it is: rows written as they were read keep their keys. The session's
// mode before it is kept for restore_sql_mode_sql.
std::string_view keep_zero_keys_sql();

// The statement that gives a MySQL-protocol session back the sql_mode it
// had before keep_zero_keys_sql.
std::string_view restore_sql_mode_sql();

// The lines a file of SQL whose literals were written by
// `Quoting::default_mode(engine)` opens and closes with, as the dump tools
// write them: on the MySQL-protocol engines the loading session drops
// NO_BACKSLASH_ESCAPES from its sql_mode and adds NO_AUTO_VALUE_ON_ZERO, so
// a row whose AUTO_INCREMENT column holds 0 keeps that key, and reads the
// file's bytes as utf8mb4 (whatever character set its client chose), and
// gets its own mode and character sets back at the end (inside /*!40101 */,
// so a reader that is no MySQL server takes them for comments). Empty on
// SQLite and ClickHouse, whose literal rules no setting changes, which keep
// a 0 written into a key and read text as UTF-8. Each line ends with a line
// feed.
std::string_view loading_session_opening(model::Engine engine);
std::string_view loading_session_closing(model::Engine engine);

// A backtick-quoted identifier with embedded backticks doubled, the form the
// MySQL-protocol engines and SQLite read.
std::string quote_ident(std::string_view name);

// The identifier quoted for `engine`. ClickHouse also reads a backslash inside
// backticks as an escape, so there backslashes are doubled as well; otherwise
// a name ending in a backslash would close the identifier early. Use this form
// wherever the SQL may go to ClickHouse.
std::string quote_ident(model::Engine engine, std::string_view name);

// `db`.`table`, or on SQLite `table` alone (the database name is ignored).
std::string qualified_name(model::Engine engine, std::string_view database, std::string_view table);

// The type name, ASCII upper-cased, contains BLOB or BINARY.
bool is_binary_type(std::string_view type_name);

// The type name, ASCII upper-cased, contains INT, or starts with DECIMAL,
// NUMERIC, FLOAT, DOUBLE or REAL.
bool is_numeric_type(std::string_view type_name);

} // namespace zeradeza_client::db
