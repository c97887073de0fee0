/*
 * Turns a table's column list into the text of a select list and into the names the rows should
 * come back with, then compares those names with the ones that arrived. Both overload pairs draw
 * on names_of over the same columns, so the select list and the expected names agree in order. No
 * state is kept between calls.
 */
#include "db/catalog/copy_select.hpp"

#include "db/catalog/server_set_columns.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zeradeza_client::db::catalog {

namespace {

// An empty list is written as "none", so the sentence in changed_columns still reads whole.
std::string quoted_names(const std::vector<std::string>& names) {
    return names.empty() ? std::string("none") : column_list(names);
}

// "*" when that brings every column, else each of `names` quoted for `engine`.
std::string star_or_named(model::Engine engine, bool all_in_star, const std::vector<std::string>& names) {
    // One column outside the star switches the whole list to names: with `a` plain and `b`
    // invisible the result is both names quoted, not "*" plus `b`.
    if (all_in_star) return "*";
    std::string list;
    for (const auto& name : names) {
        if (!list.empty()) list += ", ";
        list += quote_ident(engine, name);
    }
    return list;
}

template <typename Column> std::vector<std::string> names_of(const std::vector<Column>& columns) {
    std::vector<std::string> names;
    names.reserve(columns.size());
    for (const auto& column : columns)
        names.push_back(column.name);
    return names;
}

} // namespace

bool in_select_star(model::Engine engine, const ColumnInfo& column) {
    // The ClickHouse catalogue reader keeps the default kind in `extra`.
    if (model::engine_family(engine) == model::EngineFamily::ClickHouse)
        return column.extra.empty() || column.extra == "DEFAULT";
    return !is_invisible(engine, column.extra);
}

std::string copy_select_list(model::Engine engine, const std::vector<ColumnInfo>& columns) {
    // An empty column list also yields "*", as all_of holds for an empty range; the list is then
    // never an empty string.
    const bool all_in_star = std::all_of(columns.begin(), columns.end(),
                                         [engine](const ColumnInfo& column) { return in_select_star(engine, column); });
    return star_or_named(engine, all_in_star, names_of(columns));
}

std::vector<std::string> copy_select_names(const std::vector<ColumnInfo>& columns) {
    return names_of(columns);
}

std::string copy_select_list(model::Engine engine, const std::vector<ErColumn>& columns) {
    // The ER model keeps no ClickHouse default kinds, and no slice reads
    // ClickHouse: the INVISIBLE mark is all that hides a column here.
    const bool all_in_star =
        std::none_of(columns.begin(), columns.end(), [](const ErColumn& column) { return column.invisible; });
    return star_or_named(engine, all_in_star, names_of(columns));
}

std::vector<std::string> copy_select_names(const std::vector<ErColumn>& columns) {
    return names_of(columns);
}

std::optional<std::string> changed_columns(std::string_view table, const std::vector<std::string>& listed,
                                           const std::vector<std::string>& read) {
    // Order, letter case and count all matter: listed {id, name} against read {name, id} counts as
    // a change.
    if (read == listed) return std::nullopt;
    return fmt::format("`{}` changed while it was being read: its rows came with the columns {}, where a moment "
                       "before it had {}.",
                       table, quoted_names(read), quoted_names(listed));
}

} // namespace zeradeza_client::db::catalog
