/*
 * Builds the select list for reading a table's columns: "*" where that covers them, and a quoted
 * list for ClickHouse, whose "*" leaves out MATERIALIZED and ALIAS columns.
 */
#include "db/introspect/copy_select.hpp"

#include "db/sql_quote.hpp"

namespace zeradeza_client::db::introspect {

std::string copy_select_list(config::Engine engine, const std::vector<ColumnInfo>& columns) {
    if (config::engine_family(engine) != config::EngineFamily::ClickHouse) return "*";
    // The catalogue reader keeps ClickHouse's default kind in `extra`.
    bool all_in_star = true;
    // One column marked "ALIAS" is enough to have all of them named.
    for (const auto& column : columns)
        if (!column.extra.empty() && column.extra != "DEFAULT") all_in_star = false;
    if (all_in_star) return "*";
    std::string list;
    for (const auto& column : columns) {
        if (!list.empty()) list += ", ";
        list += quote_ident(engine, column.name);
    }
    return list;
}

} // namespace zeradeza_client::db::introspect
