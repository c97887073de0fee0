// Which generation of ClickHouse's system tables a catalogue statement is
// written for. Debian's server (18.16) predates system.tables.total_rows,
// system.columns.position and INFORMATION_SCHEMA, so every statement that
// names them has a second form that such a server understands.
#pragma once

#include "db/config/conn_config.hpp"
#include "db/introspect/catalogue_text.hpp"

namespace zeradeza_client::db::introspect {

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
// (not a timeout, a cancel or a lost connection) is worth asking again.
bool ask_older_form(config::Engine engine, const Answer& current);

} // namespace zeradeza_client::db::introspect
