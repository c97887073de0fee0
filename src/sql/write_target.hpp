// What a DELETE or UPDATE statement writes to, read from its syntax tree:
// the one table it targets, its WHERE, ORDER BY and LIMIT, each rendered by
// the printer. Previews use it to count and sample the rows a write would
// touch before the user confirms it.
#pragma once

#include "sql/ast.hpp"
#include "sql/printer.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zeradeza_client::sql {

enum class WriteTargetShape {
    // One plain table: the fields below describe it.
    SingleTable,
    // Several tables (a table list, USING, joins), a subquery or a table
    // function: counting the rows of the join would not give the rows
    // written.
    MultiTable,
    // UPDATE ... FROM (the table is still named).
    UpdateFrom,
};

struct WriteTarget {
    std::string verb; // DELETE or UPDATE
    WriteTargetShape shape = WriteTargetShape::SingleTable;
    // The table's name as written: its parts joined with dots, quotes kept.
    std::optional<std::string> table;
    // The whole table clause, alias and hints included, fit to follow FROM;
    // its names rendered by the caller's quoting rule when one was given.
    std::string from_clause;
    std::optional<std::string> where;
    // The ORDER BY items joined with ", ".
    std::optional<std::string> order_by;
    bool has_limit = false;
    // The LIMIT when it is a plain number (see plain_limit); absent when
    // there is no LIMIT or it is anything else.
    std::optional<std::uint64_t> limit;
};

// The target of a DELETE or UPDATE; nothing for every other statement.
// `quote_name`, when set, renders the names of `from_clause`.
std::optional<WriteTarget> write_target(const Statement& statement, const NameQuoter& quote_name = {});

// A LIMIT that is a literal of decimal digits, with an optional leading
// plus sign, that fits in 64 bits; nothing for a negative or decimal number,
// a placeholder or any other expression.
std::optional<std::uint64_t> plain_limit(const Expr& limit);

} // namespace zeradeza_client::sql
