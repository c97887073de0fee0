// Renders syntax trees back to SQL text in one canonical form: keywords in
// upper case, one blank between words, names with the quotes they were
// written with, literals as written, no comments. Printing a parsed
// statement and parsing the text again gives a tree that prints the same.
#pragma once

#include "sql/ast.hpp"

#include <functional>
#include <string>

namespace zeradeza_client::sql {

std::string to_sql(const Statement& statement);
std::string to_sql(const Query& query);
std::string to_sql(const Expr& expr);
std::string to_sql(const DataType& type);
std::string to_sql(const ObjectName& name);
std::string to_sql(const Ident& ident);
std::string to_sql(const TableWithJoins& table);
std::string to_sql(const OrderItem& item);

// Renders one name part (its value unquoted, as parsed) the way a caller
// needs it, for SQL that goes to an engine with quoting rules of its own.
using NameQuoter = std::function<std::string(const Ident&)>;

// The table clause with every name part rendered by `quote_name`.
std::string to_sql(const TableWithJoins& table, const NameQuoter& quote_name);

} // namespace zeradeza_client::sql
