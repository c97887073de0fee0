#include "db/catalog/system_tables.hpp"

#include "db/engine/clickhouse/request.hpp"
#include "db/sqltext/sql_quote.hpp"

namespace zeradeza_client::db::catalog {

bool ask_older_form(model::Engine engine, const Answer& current) {
    if (current || model::engine_family(engine) != model::EngineFamily::ClickHouse) return false;
    // An unknown column is a rejected statement (HTTP 404) on every version.
    return clickhouse::is_clickhouse_status_failure(current.error(), 404);
}

std::string parts_row_count_sql(const Quoting& quoting, std::string_view database, std::string_view table) {
    return "(SELECT toNullable(sum(rows)) FROM system.parts WHERE database = " + sql_literal(quoting, database) +
           " AND table = " + sql_literal(quoting, table) + " AND active HAVING count() > 0)";
}

} // namespace zeradeza_client::db::catalog
