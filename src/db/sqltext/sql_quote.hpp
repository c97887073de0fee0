// The building blocks for every value and name that reaches a user's
// database inside SQL text: no statement binds parameters, so these rules are
// what keeps data from being read as SQL.
#pragma once

#include "model/conn_config.hpp"

#include <string>
#include <string_view>

namespace zeradeza_client::db {

// A single-quoted string literal: quotes doubled; backslashes doubled too on
// every engine but SQLite, where a backslash is an ordinary character.
std::string sql_literal(config::Engine engine, std::string_view text);

// A backtick-quoted identifier with embedded backticks doubled, the form the
// MySQL-protocol engines and SQLite read.
std::string quote_ident(std::string_view name);

// The identifier quoted for `engine`. ClickHouse also reads a backslash inside
// backticks as an escape, so there backslashes are doubled as well; otherwise
// a name ending in a backslash would close the identifier early. Use this form
// wherever the SQL may go to ClickHouse.
std::string quote_ident(config::Engine engine, std::string_view name);

// `db`.`table`, or on SQLite `table` alone (the database name is ignored).
std::string qualified_name(config::Engine engine, std::string_view database, std::string_view table);

// The type name, ASCII upper-cased, contains BLOB or BINARY.
bool is_binary_type(std::string_view type_name);

// The type name, ASCII upper-cased, contains INT, or starts with DECIMAL,
// NUMERIC, FLOAT, DOUBLE or REAL.
bool is_numeric_type(std::string_view type_name);

} // namespace zeradeza_client::db
