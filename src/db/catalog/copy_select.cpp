#include "db/catalog/copy_select.hpp"

#include "db/sqltext/sql_quote.hpp"

namespace zeradeza_client::db::catalog {

std::string copy_select_list(model::Engine engine, const std::vector<ColumnInfo>& columns) {
    if (model::engine_family(engine) != model::EngineFamily::ClickHouse) return "*";
    // The catalogue reader keeps ClickHouse's default kind in `extra`.
    bool all_in_star = true;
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

} // namespace zeradeza_client::db::catalog
