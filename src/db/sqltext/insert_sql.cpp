#include "db/sqltext/insert_sql.hpp"

#include "db/sqltext/sql_quote.hpp"

#include <algorithm>

namespace zeradeza_client::db {

std::string column_list(std::span<const std::string> names) {
    std::string list;
    for (const auto& name : names) {
        if (!list.empty()) list += ", ";
        list += quote_ident(name);
    }
    return list;
}

std::vector<std::string> batch_insert_statements(std::span<const std::string> tuples, std::size_t batch,
                                                 std::string_view target, std::string_view columns,
                                                 TupleLayout layout) {
    const bool one_per_line = layout == TupleLayout::OnePerLine;
    const std::string_view opening = one_per_line ? ") VALUES\n  " : ") VALUES ";
    const std::string_view separator = one_per_line ? ",\n  " : ", ";
    std::vector<std::string> statements;
    for (std::size_t start = 0; start < tuples.size(); start += batch) {
        const auto end = std::min(tuples.size(), start + batch);
        std::size_t size = target.size() + columns.size() + 32;
        for (std::size_t i = start; i < end; ++i)
            size += tuples[i].size() + separator.size();
        std::string sql;
        sql.reserve(size);
        sql += "INSERT INTO ";
        sql += target;
        sql += " (";
        sql += columns;
        sql += opening;
        for (std::size_t i = start; i < end; ++i) {
            if (i != start) sql += separator;
            sql += tuples[i];
        }
        statements.push_back(std::move(sql));
    }
    return statements;
}

} // namespace zeradeza_client::db
