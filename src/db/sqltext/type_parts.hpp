// A column type's text cut into its name and its arguments, as every reader
// of type names (the type map, ClickHouse's ordering rules) reads them.
#pragma once

#include "db/sqltext/sql_quote.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db {

// A type text cut into its name, the arguments of its first parenthesis
// (split at top-level commas, quotes and nesting respected) and what follows
// the closing parenthesis ("unsigned zerofill").
struct TypeParts {
    std::string head;
    std::vector<std::string> args;
    bool has_args = false;
    std::string tail;
    // False when the first parenthesis is never closed.
    bool well_formed = true;
};

// `text` read by `reader`, the rule of whoever wrote it: the servers write a
// MySQL-protocol type's literals with backslash escapes whatever the session's
// mode, ClickHouse always escapes, SQLite never.
TypeParts split_type(std::string_view text, const Quoting& reader);

} // namespace zeradeza_client::db
