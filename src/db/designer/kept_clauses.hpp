// What MODIFY COLUMN would silently drop on the MySQL-protocol engines: it
// replaces the whole column definition, so a column's DEFAULT, ON UPDATE,
// AUTO_INCREMENT and COMMENT must be written again or they are lost. They
// are read from the server's own CREATE TABLE text, which writes them as SQL
// in either server flavour, its literals with backslash escapes whatever the
// session's sql_mode.
#pragma once

#include "db/sql_quote.hpp"

#include <map>
#include <string>
#include <string_view>

namespace zeradeza_client::db::designer {

// Column name to the clauses to restate after its type and nullability, in
// the order DEFAULT, ON UPDATE, AUTO_INCREMENT, COMMENT, each behind a blank
// (" DEFAULT 0 COMMENT 'x'"); a column with none maps to an empty text. A
// DEFAULT NULL is not kept: it is every nullable column's default anyway,
// and it would refuse a change to NOT NULL.
using KeptClauses = std::map<std::string, std::string>;

// The clauses of every column defined in `create_table`, a CREATE TABLE
// statement as SHOW CREATE TABLE writes it (one definition per line, each
// column's name in backticks first), with their literals written for a
// session that reads them by `session`.
KeptClauses kept_clauses(std::string_view create_table, const Quoting& session);

} // namespace zeradeza_client::db::designer
