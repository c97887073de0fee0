// The grid every statement that returns rows hands back, whatever the
// engine: column names, their type names and text-or-null cells.
#pragma once

#include "support/unicode_encoding.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::model {

// One cell: a text, or SQL NULL.
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// The storage class a value is held in where an engine keeps the class it
// was given: SQLite holds the integer 5, the text '5' and the blob X'35' as
// three values, in a column of any declared type.
enum class ValueClass : std::uint8_t { Number, Text, Blob };

struct QueryRows {
    std::vector<std::string> columns;
    std::vector<std::string> column_types;
    std::vector<Row> rows;
    // Only from a read of values as they are stored (a data tool's SQLite
    // read): the class of each cell, row after row, columns.size() to a row;
    // none for NULL. Empty from every other read.
    std::vector<std::optional<ValueClass>> classes;
    // What a text cell that is not UTF-8 holds: from a read of values as
    // they are stored in a SQLite file, the encoding its texts came in, the
    // file's own for a table's texts (such a text is its bytes in a file of
    // UTF-8 text, and its code units in generalized UTF-8 in one of UTF-16,
    // see support/unicode_encoding.hpp); UTF-8, its bytes as they are, from
    // every other read.
    support::UnicodeEncoding text_encoding = support::UnicodeEncoding::Utf8;

    // The class `classes` gives the cell at `row`, `column`; none where the
    // read gave no classes.
    std::optional<ValueClass> class_at(std::size_t row, std::size_t column) const {
        const std::size_t at = row * columns.size() + column;
        return column < columns.size() && at < classes.size() ? classes[at] : std::nullopt;
    }

    bool operator==(const QueryRows&) const = default;
};

} // namespace zeradeza_client::model
