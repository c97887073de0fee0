#include "db/sqltext/insert_sql.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"

#include <algorithm>

namespace zeradeza_client::db {

bool is_bit_column(model::Engine engine, std::string_view type) {
    if (model::engine_family(engine) != model::EngineFamily::MySqlWire) return false;
    type = support::trim_white_space(type);
    const auto name = type.substr(0, type.find_first_of("( "));
    return support::ascii_iequals(name, "bit");
}

std::string cell_literal(const Quoting& quoting, const model::Cell& cell, bool bit_number) {
    if (!cell) return "NULL";
    const auto& text = *cell;
    if (bit_number && !text.empty() &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return text;
    return sql_literal(quoting, text);
}

std::string value_tuple(const Quoting& quoting, std::span<const model::Cell> cells,
                        const std::vector<bool>& bit_numbers) {
    std::string tuple = "(";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != 0) tuple += ", ";
        tuple += cell_literal(quoting, cells[i], i < bit_numbers.size() && bit_numbers[i]);
    }
    tuple += ')';
    return tuple;
}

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
