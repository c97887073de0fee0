/*
 * Sets up the state that the walk in slice_walk.cpp then fills, and answers the small lookups the
 * walk makes on it: the select list for a table and the position of a column.
 */
#include "tools/subset/slice_state.hpp"

#include "db/catalog/copy_select.hpp"

namespace zeradeza_client::tools::subset {

std::string_view reason_text(SliceReason reason) {
    switch (reason) {
    case SliceReason::Start:
        return "start";
    case SliceReason::Referenced:
        return "referenced";
    case SliceReason::Referencing:
        return "referencing";
    }
    return "start";
}

std::size_t RowHash::operator()(const model::Row& row) const {
    std::size_t seed = row.size();
    for (const auto& cell : row) {
        // NULL hashes apart from every text, the empty one included.
        const std::size_t h = cell ? std::hash<std::string>{}(*cell) : 0x9e3779b97f4a7c15ULL;
        // The shifts of the running seed make cell order count, so (a, b) and (b, a) normally hash
        // apart.
        seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

SliceState make_slice_state(db::OpenConn source, std::string database, db::catalog::ErModel model) {
    SliceState state;
    state.source = std::move(source);
    state.database = std::move(database);
    const auto engine = state.source.config.engine;
    for (auto& table : model.tables) {
        // Has to come before the table is moved into the map below, which takes its columns along.
        state.classed.emplace(table.name, db::catalog::classed_columns(engine, table.columns));
        auto name = table.name;
        state.tables.emplace(std::move(name), std::move(table));
    }
    // Runs once `tables` is full. An edge to a table outside it would make walk_subset fail the
    // whole walk as soon as rows came back.
    for (auto& edge : model.edges) {
        if (state.tables.contains(edge.table) && state.tables.contains(edge.ref_table))
            state.edges.push_back(std::move(edge));
    }
    return state;
}

std::string slice_select(const SliceState& state, std::string_view table) {
    const auto model = state.tables.find(table);
    return model == state.tables.end()
               ? std::string("*")
               : db::catalog::copy_select_list(state.source.config.engine, model->second.columns);
}

std::optional<std::size_t> column_position(const std::vector<std::string>& columns, std::string_view name) {
    // Case counts here: "ID" does not find "id".
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return i;
    return std::nullopt;
}

} // namespace zeradeza_client::tools::subset
