// Which generation of ClickHouse's system tables a catalogue statement is
// written for. Debian's server (18.16) predates system.tables.total_rows,
// system.columns.position and INFORMATION_SCHEMA, so every statement that
// names them has a second form that such a server understands.
#pragma once

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"

#include <string>
#include <string_view>

namespace zeradeza_client::db::catalog {

enum class SystemTables {
    Current, // what every engine is asked first
    Older,   // ClickHouse servers without the newer catalogue columns
};

// An answer and the form of the statement that gave it.
struct CatalogueAnswer {
    Answer answer;
    SystemTables tables = SystemTables::Current;
};

// True when a failed Current statement should be asked again in the Older
// form: only ClickHouse has one, and only a statement the server refused
// for a name the older form does without (an unknown column or database, or
// INFORMATION_SCHEMA kept from the account) is worth asking again, not a
// timeout, a cancel or a lost connection.
bool ask_older_form(model::Engine engine, const Answer& current);

// For servers without system.tables.total_rows, a scalar subquery of a
// table's row count: the rows of its active parts, NULL when it has none (an
// engine that keeps no parts, or no data yet), so no false 0 is shown.
std::string parts_row_count_sql(const Quoting& quoting, std::string_view database, std::string_view table);

} // namespace zeradeza_client::db::catalog
