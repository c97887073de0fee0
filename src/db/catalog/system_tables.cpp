#include "db/catalog/system_tables.hpp"

#include "db/engine/clickhouse/request.hpp"
#include "db/sqltext/sql_quote.hpp"

namespace zeradeza_client::db::catalog {

namespace {

// The server's codes for a database the account may not read: Debian's
// server checks an account limited to some databases before it looks for
// INFORMATION_SCHEMA, and newer ones may keep it from the account.
constexpr int DATABASE_ACCESS_DENIED = 291;
constexpr int ACCESS_DENIED = 497;

} // namespace

bool ask_older_form(model::Engine engine, const Answer& current) {
    if (current || model::engine_family(engine) != model::EngineFamily::ClickHouse) return false;
    // An unknown column or database is a rejected statement (HTTP 404) on
    // every version.
    if (clickhouse::is_clickhouse_status_failure(current.error(), 404)) return true;
    const auto code = clickhouse::clickhouse_server_code(current.error());
    return code == DATABASE_ACCESS_DENIED || code == ACCESS_DENIED;
}

std::string parts_row_count_sql(const Quoting& quoting, std::string_view database, std::string_view table) {
    return "(SELECT toNullable(sum(rows)) FROM system.parts WHERE database = " + sql_literal(quoting, database) +
           " AND table = " + sql_literal(quoting, table) + " AND active HAVING count() > 0)";
}

} // namespace zeradeza_client::db::catalog
