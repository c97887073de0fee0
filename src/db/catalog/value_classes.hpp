// The storage class of each value a data tool reads, where the class is part
// of the value. A SQLite column without a declared type, or of a BLOB type,
// or of type ANY in a STRICT table, converts nothing: the integer 5 and the
// text '5' both show 5 and are two values, which SQLite neither finds equal
// nor sorts together. A column of any other type converts numbers and texts
// by its affinity, but keeps a blob a blob: bytes an application stored in
// a TEXT column are not the text they read as. The classes come with rows
// read in CellForm::Stored; for a column of another engine its type decides
// the class of every value.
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

// What a table's columns say of the classes of their values.
struct ClassedColumns {
    // Per column of the table, by name: the class its type decides, and
    // whether it keeps the class each value was given.
    std::vector<std::string> names;
    std::vector<std::optional<ValueClass>> declared;
    std::vector<bool> keeps;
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
        classed.keeps.push_back(model::engine_family(engine) == model::EngineFamily::Sqlite &&
                                sqlite_affinity(type) == SqliteAffinity::Blob);
    }
    return classed;
}

// Each cell's class, by row and by column of the rows.
class CellClasses {
public:
    // The class of the cell at `row`, `column` as part of its value, for
    // telling values apart: in a column that keeps classes the one read; a
    // blob in any column; otherwise its column's declared one (on SQLite,
    // none: the column's affinity makes the text 5 and the integer 5 one
    // value there). Nothing when not known.
    std::optional<ValueClass> of(std::size_t row, std::size_t column) const;
    // The classes of one row, by column, as `of` gives them.
    std::vector<std::optional<ValueClass>> row(std::size_t row, std::size_t columns) const;
    // The classes of one row, by column, as the cells are held, for writing
    // them where the column they go to keeps what it is given: the class
    // read in any column, else the declared one. A text a TEXT column holds
    // as '5' stays a text.
    std::vector<std::optional<ValueClass>> held_row(std::size_t row, std::size_t columns) const;
    // The class the cell at `row`, `column` is held in, as held_row gives it.
    std::optional<ValueClass> held(std::size_t row, std::size_t column) const;

private:
    friend CellClasses take_classes(model::QueryRows& rows, const ClassedColumns& classed);
    // The class the read gave the cell; nothing when it gave none.
    std::optional<ValueClass> read_at(std::size_t row, std::size_t column) const;
    // Per row, per column (row after row, m_columns to a row): the class the
    // read gave the cell.
    std::vector<std::optional<ValueClass>> m_read;
    std::size_t m_columns = 0;
    // Per column: whether the class read is part of the value.
    std::vector<bool> m_keeps;
    // Per column: the class its type decides.
    std::vector<std::optional<ValueClass>> m_declared;
};

// Takes the classes a Stored read gave `rows` (QueryRows::classes) and gives
// every cell its class (see CellClasses).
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
// as SQLite compares them). A blob is one value only with a blob: a cell of
// unknown class was read as a number or a text.
bool same_class(std::optional<ValueClass> a, std::optional<ValueClass> b);

} // namespace zeradeza_client::db::catalog
