#include "db/introspect/system_tables.hpp"

#include "db/clickhouse/request.hpp"

namespace zeradeza_client::db::introspect {

bool ask_older_form(config::Engine engine, const Answer& current) {
    if (current || config::engine_family(engine) != config::EngineFamily::ClickHouse) return false;
    // An unknown column is a rejected statement (HTTP 404) on every version.
    return current.error() == clickhouse::clickhouse_status_text(404);
}

} // namespace zeradeza_client::db::introspect
