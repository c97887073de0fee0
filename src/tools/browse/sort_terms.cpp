/*
 * Turns the sort rows of a table page into ORDER BY items and, for ClickHouse, finds the first
 * sort the server would not accept because of its column's type. Both functions pass over a row
 * without a column, so such a row neither adds an item nor causes a refusal.
 */
#include "tools/browse/sort_terms.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/clickhouse_values.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::browse {

std::vector<std::string> sort_terms(model::Engine engine, const std::vector<Sort>& sorts) {
    std::vector<std::string> terms;
    for (const auto& sort : sorts) {
        if (sort.column.empty()) continue;
        // The direction text is only compared and never copied into the SQL: "Desc" gives DESC,
        // while "" or "down" gives ASC.
        const bool descending = support::ascii_iequals(sort.dir, "desc");
        terms.push_back(db::quote_ident(engine, sort.column) + (descending ? " DESC" : " ASC"));
    }
    return terms;
}

std::optional<std::string> unsortable(model::Engine engine, const std::vector<Sort>& sorts,
                                      const std::vector<db::catalog::ColumnInfo>& columns) {
    if (engine != model::Engine::ClickHouse) return std::nullopt;
    for (const auto& sort : sorts) {
        if (sort.column.empty()) continue;
        for (const auto& column : columns) {
            if (column.name != sort.column || db::clickhouse_sorts(column.data_type)) continue;
            return fmt::format("`{}` ({}) cannot be sorted by: ClickHouse does not order values of this type.",
                               column.name, column.data_type);
        }
    }
    return std::nullopt;
}

} // namespace zeradeza_client::tools::browse
