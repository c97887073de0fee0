// Exported result rows as SQL: one INSERT statement per row, for the
// MySQL-protocol servers, each value in its column's form (a string literal,
// a BIT column's number bare), in whatever sql_mode the loading session runs.
#pragma once

#include "model/query_rows.hpp"

#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::tools::exports {

// For each row the line "INSERT INTO `table` (`c1`, `c2`) VALUES (v1, v2);\n"
// with backticks in names doubled; each value is NULL for a null cell, else
// written by the writer of its column for the type `column_types` gives it
// at its position (the result's type names; a cell without one is a string
// literal), in the MySQL-protocol engines' default reading, which escapes
// every byte the mariadb client would not load raw. A row gives as many
// values as it has cells. The lines come between loading_session_opening and
// loading_session_closing, which read them with backslash escapes and as
// utf8mb4 whatever the server's mode and the client's character set. No rows
// give an empty text. Fails, naming the row by its place (counted from 1),
// the column and the value, for a cell no INSERT can carry (a binary value
// the result only holds as its size, a value the driver could not read of
// which it only holds a placeholder, bytes that are not UTF-8 in a column
// that is not binary); then no text is given, so no file is written.
[[nodiscard]] std::expected<std::string, std::string>
insert_statements(const std::string& table, const std::vector<std::string>& columns,
                  const std::vector<model::Row>& rows, const std::vector<std::string>& column_types = {});

} // namespace zeradeza_client::tools::exports
