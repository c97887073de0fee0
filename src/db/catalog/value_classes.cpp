#include "db/catalog/value_classes.hpp"

#include <functional>

namespace zeradeza_client::db::catalog {

std::optional<ValueClass> declared_class(model::Engine engine, std::string_view type) {
    if (model::engine_family(engine) == model::EngineFamily::Sqlite) return std::nullopt;
    switch (read_column_type(engine, type).kind) {
    case ValueKind::Integer:
    case ValueKind::Decimal:
    case ValueKind::Float:
    case ValueKind::Bool:
    case ValueKind::Bit:
        return ValueClass::Number;
    case ValueKind::Binary:
        return ValueClass::Blob;
    default:
        return ValueClass::Text;
    }
}

std::optional<ValueClass> class_of_typeof(const model::Cell& cell) {
    if (!cell) return std::nullopt;
    if (*cell == "integer" || *cell == "real") return ValueClass::Number;
    if (*cell == "text") return ValueClass::Text;
    if (*cell == "blob") return ValueClass::Blob;
    return std::nullopt;
}

std::string class_select(const ClassedColumns& classed) {
    std::string select;
    for (const auto& name : classed.read)
        select += ", typeof(" + quote_ident(model::Engine::Sqlite, name) + ")";
    return select;
}

std::optional<ValueClass> CellClasses::of(std::size_t row, std::size_t column) const {
    if (row < m_read.size() && column < m_read[row].size() && m_read[row][column]) return m_read[row][column];
    return column < m_declared.size() ? m_declared[column] : std::nullopt;
}

std::vector<std::optional<ValueClass>> CellClasses::row(std::size_t row, std::size_t columns) const {
    std::vector<std::optional<ValueClass>> classes(columns);
    for (std::size_t column = 0; column < columns; ++column)
        classes[column] = of(row, column);
    return classes;
}

CellClasses take_classes(model::QueryRows& rows, const ClassedColumns& classed) {
    CellClasses classes;
    const std::size_t extra = classed.read.size();
    const bool has_extra = extra > 0 && rows.columns.size() >= extra;
    const std::size_t own = has_extra ? rows.columns.size() - extra : rows.columns.size();
    // Where each class column's values belong among the table's columns.
    std::vector<std::optional<std::size_t>> targets;
    for (const auto& name : classed.read) {
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < own; ++i)
            if (rows.columns[i] == name) {
                at = i;
                break;
            }
        targets.push_back(at);
    }
    classes.m_declared.resize(own);
    for (std::size_t i = 0; i < own; ++i)
        for (std::size_t j = 0; j < classed.names.size(); ++j)
            if (classed.names[j] == rows.columns[i]) {
                classes.m_declared[i] = classed.declared[j];
                break;
            }
    if (!has_extra) return classes;
    classes.m_read.reserve(rows.rows.size());
    for (auto& row : rows.rows) {
        std::vector<std::optional<ValueClass>> read(own);
        for (std::size_t k = 0; k < extra && own + k < row.size(); ++k)
            if (targets[k]) read[*targets[k]] = class_of_typeof(row[own + k]);
        if (row.size() > own) row.resize(own);
        classes.m_read.push_back(std::move(read));
    }
    rows.columns.resize(own);
    if (rows.column_types.size() > own) rows.column_types.resize(own);
    return classes;
}

std::size_t KeyValueHash::operator()(const KeyValue& key) const {
    const std::size_t held = key.held_as ? static_cast<std::size_t>(*key.held_as) + 1 : 0;
    return std::hash<std::string>{}(key.text) ^ (held * 0x9e3779b97f4a7c15ULL);
}

bool same_class(std::optional<ValueClass> a, std::optional<ValueClass> b) {
    return !a || !b || *a == *b;
}

} // namespace zeradeza_client::db::catalog
