// Cutting a script typed by the user into statements. It is text scanning,
// not parsing: it knows quotes and comments so that a semicolon inside them
// does not end a statement, and nothing about any engine's grammar. There is
// no DELIMITER command, so a routine body is cut at each of its semicolons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::sql::script {

// The statements of `script` in order, each trimmed of White_Space and none
// empty. Comments stay inside the statement they stand in; a piece that holds
// only a comment is still a statement. An unclosed quote or block comment runs
// to the end of the script. Never fails.
std::vector<std::string> split_statements(std::string_view script);

} // namespace zeradeza_client::sql::script
