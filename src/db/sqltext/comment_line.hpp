// Comment lines that scripts written for the user carry around names taken
// from a database: a name may hold any character, and a line break inside it
// would end the comment and turn the rest of the name into SQL.
#pragma once

#include <string>

namespace zeradeza_client::db {

// `line` with every control character (CR and LF included) replaced by a
// blank, so a name inside a comment line can never start a line of SQL.
std::string comment_line(std::string line);

} // namespace zeradeza_client::db
