// The storage class of each value a data tool reads, where the class is part
// of the value. A SQLite column without a declared type, or of a BLOB type,
// or of type ANY in a STRICT table, converts nothing: the integer 5 and the
// text '5' both show 5 and are two values, which SQLite neither finds equal
// nor sorts together. For such columns the class is read with the rows
// (typeof() of each, selected after the table's own columns); for a column
// of another engine its type decides the class of every value.
#pragma once

#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeradeza_client::db::catalog {

// The class every value of a column of `type` on `engine` is held in, when
// the type decides it: a number for the number types, a text otherwise, on
// the engines that convert what they store. Nothing on SQLite, where a
// value may be held in another class than its column's type names.
std::optional<ValueClass> declared_class(model::Engine engine, std::string_view type);

// What typeof() answers, as a class; nothing for "null" or anything else.
std::optional<ValueClass> class_of_typeof(const model::Cell& cell);

// How one table's rows are read with their classes.
struct ClassedColumns {
    // The columns whose classes are read with the rows, in the order their
    // typeof() follows the table's columns.
    std::vector<std::string> read;
    // Per column of the table, by name, the class its type decides.
    std::vector<std::string> names;
    std::vector<std::optional<ValueClass>> declared;
};

// For a table of `columns` (anything with a `name` and a `data_type`, read
// by value_type_of) on `engine`: on SQLite the columns that keep classes;
// elsewhere none, and each column's declared class.
template <typename Column> ClassedColumns classed_columns(model::Engine engine, const std::vector<Column>& columns) {
    ClassedColumns classed;
    for (const auto& column : columns) {
        const auto type = value_type_of(column);
        classed.names.push_back(column.name);
        classed.declared.push_back(declared_class(engine, type));
        if (model::engine_family(engine) == model::EngineFamily::Sqlite &&
            sqlite_affinity(type) == SqliteAffinity::Blob)
            classed.read.push_back(column.name);
    }
    return classed;
}

// ", typeof(`a`), typeof(`b`)" for the columns whose classes are read;
// empty when none are.
std::string class_select(const ClassedColumns& classed);

// Each cell's class, by row and by column of the rows.
class CellClasses {
public:
    // The class of the cell at `row`, `column`; nothing when not known.
    std::optional<ValueClass> of(std::size_t row, std::size_t column) const;
    // The classes of one row, by column.
    std::vector<std::optional<ValueClass>> row(std::size_t row, std::size_t columns) const;

private:
    friend CellClasses take_classes(model::QueryRows& rows, const ClassedColumns& classed);
    // Per row, per column: the class read with it.
    std::vector<std::vector<std::optional<ValueClass>>> m_read;
    // Per column: the class its type decides.
    std::vector<std::optional<ValueClass>> m_declared;
};

// Takes the typeof() columns that `class_select` added off the end of
// `rows`, and gives every cell its class: the one read, or its column's
// declared one.
CellClasses take_classes(model::QueryRows& rows, const ClassedColumns& classed);

// One value of a key column, with the class it is held in where the class
// is part of the value: the integer 5 and the text '5' of a SQLite column
// that keeps classes are two keys. Without a class the text alone names it.
struct KeyValue {
    KeyValue(std::string value, std::optional<ValueClass> held = std::nullopt)
        : text(std::move(value)), held_as(held) {}
    KeyValue(const char* value) : text(value) {}

    std::string text;
    std::optional<ValueClass> held_as;

    auto operator<=>(const KeyValue&) const = default;
    bool operator==(const KeyValue&) const = default;
};

struct KeyValueHash {
    std::size_t operator()(const KeyValue& key) const;
};

// Whether two cells that show the same text are one value: their classes
// are alike, or either is not known (numbers of either class are one value,
// as SQLite compares them).
bool same_class(std::optional<ValueClass> a, std::optional<ValueClass> b);

} // namespace zeradeza_client::db::catalog
