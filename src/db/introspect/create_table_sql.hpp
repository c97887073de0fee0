// The CREATE TABLE statement that recreates a table's columns on another
// connection, from the column list the catalogue readers produce.
#pragma once

#include "db/introspect/column_info.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::introspect {

// "CREATE TABLE IF NOT EXISTS <table_ref> (...);" on one line. `table_ref` is
// inserted as given, already quoted and qualified by the caller. Only each
// column's name, type (TEXT when empty), nullability and a key of "PRI" (any
// letter case) are carried over; defaults, indexes and foreign keys are not.
// Never fails.
std::string create_table_sql(std::string_view table_ref, const std::vector<ColumnInfo>& columns);

} // namespace zeradeza_client::db::introspect
