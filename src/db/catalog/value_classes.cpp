/*
 * Settles the class of each cell from two sources: the class that came with the read and, failing
 * that, the one the column's type gives. take_classes must run first, as it moves the read classes
 * out of the result and matches the table's columns to the result's by name. The accessors then
 * answer from that state, of and row for comparing values, held and held_row for writing them.
 */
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
    // Kinds not listed above, whatever they are, count as text.
    default:
        return ValueClass::Text;
    }
}

std::optional<ValueClass> CellClasses::read_at(std::size_t row, std::size_t column) const {
    const auto at = row * m_columns + column;
    // Cells lie row after row: with 3 columns, row 2, column 1 is entry 7. The column check keeps
    // an index past the row's end from reading the next row's cell, and m_columns stays 0 when no
    // classes were taken, so nothing is found then.
    return column < m_columns && at < m_read.size() ? m_read[at] : std::nullopt;
}

std::optional<ValueClass> CellClasses::of(std::size_t row, std::size_t column) const {
    // A column that converts what it stores makes a number of a text, and a
    // text of a number, as its affinity says; only a blob stays what it was.
    const auto read = read_at(row, column);
    // Indexing m_keeps is in range here: a class is read only for column < m_columns, and
    // take_classes gives m_keeps that same size.
    if (read && (m_keeps[column] || read == ValueClass::Blob)) return read;
    return column < m_declared.size() ? m_declared[column] : std::nullopt;
}

std::optional<ValueClass> CellClasses::held(std::size_t row, std::size_t column) const {
    if (const auto read = read_at(row, column)) return read;
    return column < m_declared.size() ? m_declared[column] : std::nullopt;
}

std::vector<std::optional<ValueClass>> CellClasses::row(std::size_t row, std::size_t columns) const {
    std::vector<std::optional<ValueClass>> classes(columns);
    for (std::size_t column = 0; column < columns; ++column)
        classes[column] = of(row, column);
    return classes;
}

std::vector<std::optional<ValueClass>> CellClasses::held_row(std::size_t row, std::size_t columns) const {
    std::vector<std::optional<ValueClass>> classes(columns);
    for (std::size_t column = 0; column < columns; ++column)
        classes[column] = held(row, column);
    return classes;
}

CellClasses take_classes(model::QueryRows& rows, const ClassedColumns& classed) {
    CellClasses classes;
    const std::size_t own = rows.columns.size();
    classes.m_declared.resize(own);
    classes.m_keeps.resize(own, false);
    // The first column of that name wins. A result column that matches none keeps no declared
    // class and does not count as keeping classes.
    for (std::size_t i = 0; i < own; ++i)
        for (std::size_t j = 0; j < classed.names.size(); ++j)
            if (classed.names[j] == rows.columns[i]) {
                classes.m_declared[i] = classed.declared[j];
                classes.m_keeps[i] = classed.keeps[j];
                break;
            }
    auto read = std::move(rows.classes);
    rows.classes = {};
    // The classes are used only when there is one per cell, 12 for 4 rows of 3 columns; with any
    // other count the declared classes alone answer.
    if (own == 0 || read.size() != rows.rows.size() * own) return classes;
    classes.m_read = std::move(read);
    classes.m_columns = own;
    return classes;
}

std::size_t KeyValueHash::operator()(const KeyValue& key) const {
    // Adding 1 keeps a class whose value is 0 apart from no class at all.
    const std::size_t held = key.held_as ? static_cast<std::size_t>(*key.held_as) + 1 : 0;
    return std::hash<std::string>{}(key.text) ^ (held * 0x9e3779b97f4a7c15ULL);
}

bool same_class(std::optional<ValueClass> a, std::optional<ValueClass> b) {
    // Blobs come first because the next line lets an unknown class match anything. That makes the
    // relation non-transitive: unknown matches both a number and a text, which do not match each
    // other.
    if (a == ValueClass::Blob || b == ValueClass::Blob) return a == b;
    return !a || !b || *a == *b;
}

} // namespace zeradeza_client::db::catalog
