// The one place a value is written into SQL for a column. Every path that
// writes a value (a grid edit, a filter, generated rows, an imported CSV, a
// copy, a sync, a slice, an exported file) asks the column's writer, so the
// text a cell shows lands as that same value whichever way it goes.
//
// Most values go in as string literals of the session that reads them. The
// exceptions are the columns where a quoted text lands as something else:
// a MySQL or MariaDB BIT column reads '5' as the bytes of the text (the
// byte 53), so its number goes in bare; an ENUM or SET column reads a quoted
// number that names no member as a member's position, so such a text is
// refused; a comparison with a number column reads a quoted text as a
// double (MySQL), which is not every DECIMAL or BIGINT exactly and never a
// FLOAT, so the number goes in bare, in the column's own precision. A
// binary value reaches the grid only as its size ("[16 bytes]"), and a
// value the MySQL-protocol driver cannot read (a spatial one) only as a
// placeholder ("[unreadable GEOMETRY]"); neither is ever written back. A
// value held as a blob (a tool's SQLite read gives its bytes, whatever the
// column's type) goes in as X'…': into a SQLite column of any type, which
// keeps it a blob, or a MySQL-protocol binary column; any other column
// would hold it as something else and refuses it. A ClickHouse server reads
// a bare number beyond 64 bits as a Float64, so an Int128, Int256, UInt128
// or UInt256 column is compared with its whole number quoted, which the
// server reads in the column's own type; a Bool column is compared with true
// or false (the grid's text; 1 and 0 are taken too). A
// SQLite column without a declared type, or of a BLOB type, converts nothing
// (nor does ANY in a STRICT table, whose writer is given no type, see
// value_type_of): it keeps each value in the storage class it was written
// with, so a number goes in as a number and a text as a text, and a cell
// that shows 5 may hold either. A MySQL-protocol session sends its text as
// UTF-8, so there only a binary column takes bytes that are not UTF-8,
// written as X'…' so that the statement stays readable text. A SQLite file
// stores its text in one encoding (UTF-8, UTF-16le or UTF-16be): a text read
// from one file goes into another as the same characters where it is valid
// text, and where it is not (bytes that are not UTF-8, code units that are
// not UTF-16) only into a file that holds its kind of text, byte for byte
// (see support/unicode_encoding.hpp); a MySQL-protocol or ClickHouse column
// takes no code units that are not UTF-16. What
// a column cannot take fails naming the column and the value, before any
// statement is sent. How a text's bytes are spelled in a literal for each
// reader is sql_literal's.
#pragma once

#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/query_rows.hpp"
#include "support/unicode_encoding.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db {

// What a value is written for.
enum class ValueUse : std::uint8_t {
    // The value the column will hold: INSERT … VALUES, UPDATE … SET, DEFAULT.
    Store,
    // The other side of a comparison with the column: a filter, a row's key,
    // a keyset cursor, an IN list.
    Compare,
};

// The storage class a value is held in where a column keeps the class it
// was given (see ColumnWriter::keeps_classes), or where a value of another
// class than its column's type names is held (a blob in a SQLite TEXT
// column).
using ValueClass = model::ValueClass;

class ColumnWriter {
public:
    // The writer of the column `name` (named in messages) whose type is
    // `type` as the catalogue, or a result, of the quoting's engine spells
    // it (on SQLite, an empty type is a column declared without one). A
    // type the writer does not know takes every value as text.
    ColumnWriter(const Quoting& quoting, std::string name, std::string_view type);

    // The writer of a column whose type is not known: every value is a
    // string literal.
    static ColumnWriter unknown(const Quoting& quoting, std::string name);

    // NULL for an absent value, otherwise the value's literal for `use`.
    // Fails, naming the column and the value, when the column would not hold
    // or compare the value the text shows. In a column that keeps classes,
    // the value goes in the class `held_as` names when it is known (the
    // class the value had where it was read), else as a number when the text
    // reads as one the way SQLite shows numbers (an optional minus, digits
    // without a leading zero, an optional fraction and exponent; a whole
    // number within 64 bits), else as a text. A value `held_as` a blob is
    // its bytes, in any column (see above). A text that is not UTF-8 came
    // from a read that gives such texts as a file of `read_from` holds them
    // (QueryRows::text_encoding); one the column cannot hold fails, naming
    // its bytes there, the column's encoding and `read_from`.
    [[nodiscard]] std::expected<std::string, std::string>
    literal(const model::Cell& value, ValueUse use, std::optional<ValueClass> held_as = std::nullopt,
            support::UnicodeEncoding read_from = support::UnicodeEncoding::Utf8) const;

    // The literals a cell that shows `value` may hold in this column, for
    // "= any of": in a column that keeps classes, the number and the text of
    // a value that reads as a number; else the one literal of `literal`.
    [[nodiscard]] std::expected<std::vector<std::string>, std::string>
    equal_literals(const model::Cell& value, support::UnicodeEncoding read_from = support::UnicodeEncoding::Utf8) const;

    // SQLite keeps each value of the column in the class it was given.
    bool keeps_classes() const { return m_form == Form::Loose; }

    // In a column that keeps classes, the class `value` is held in once
    // stored as `literal` writes it for `held_as` (a blob only when
    // `held_as` says so); nothing in a column that converts what it stores.
    std::optional<ValueClass> stored_class(std::string_view value, std::optional<ValueClass> held_as) const;

    // The bare number a comparison with the column is written with for
    // `text` (blanks around it ignored), when the column compares numbers
    // and the text is one: its exact digits in plain decimal for integer,
    // decimal and BIT columns ("+007" gives 7, "4.50" 4.5, "1e3" 1000), the
    // shortest double literal with an exponent for FLOAT and DOUBLE (a FLOAT
    // as the double the server widens it to: "0.1" gives
    // 1.0000000149011612e-01). Nothing otherwise.
    std::optional<std::string> compared_number(std::string_view text) const;

    // The column holds text (or its type is unknown), rather than numbers,
    // dates or times, whose text is never the value itself.
    bool holds_text() const { return m_text; }

    const std::string& name() const { return m_name; }
    const Quoting& quoting() const { return m_quoting; }

private:
    enum class Form : std::uint8_t { Text, Bit, Exact, Single, Double, Enum, Set, Binary, Loose, Wide, Bool };

    // A column of unknown type.
    ColumnWriter(const Quoting& quoting, std::string name);

    [[nodiscard]] std::expected<std::string, std::string> bit_literal(std::string_view text, ValueUse use) const;
    [[nodiscard]] std::expected<std::string, std::string> wide_literal(std::string_view text) const;
    [[nodiscard]] std::expected<std::string, std::string> bool_literal(std::string_view text) const;
    [[nodiscard]] std::expected<std::string, std::string> member_literal(const std::string& text) const;
    [[nodiscard]] std::expected<std::string, std::string> blob_value_literal(const std::string& bytes) const;
    // The column holds every text read from a file of `read_from`, valid
    // text or not; it holds a valid text from anywhere.
    bool takes_every_text_of(support::UnicodeEncoding read_from) const;
    // The refusal of a text that is not UTF-8, read from a file of
    // `read_from`, that the column cannot hold.
    std::string unheld_text(std::string_view text, support::UnicodeEncoding read_from) const;
    // "`name` (type) " (without a type, "`name` ") and `why` with the value
    // quoted in place of its {}, as message_value quotes it.
    std::string refusal(std::string_view text, std::string_view why, std::optional<ValueClass> held_as = std::nullopt,
                        support::UnicodeEncoding read_from = support::UnicodeEncoding::Utf8) const;

    Quoting m_quoting;
    std::string m_name;
    std::string m_type;
    Form m_form = Form::Text;
    bool m_text = true;
    // Binary or Loose: a cell may show a value's size in place of its bytes.
    bool m_bytes = false;
    // A type whose values the MySQL-protocol driver cannot read: a cell may
    // show a placeholder in place of its value.
    bool m_unreadable = false;
    // Bit: the declared width, when the type names one; Wide: the width.
    std::optional<int> m_bits;
    // Wide: the type holds only values of zero and above.
    bool m_unsigned = false;
    // Enum and Set: the members, when the type lists them.
    std::vector<std::string> m_members;
};

// The writer of the first of `columns` (anything with a `name` and a
// `data_type`, read by value_type_of) named `name`, or of an unknown type for
// a name not among them.
template <typename Column>
ColumnWriter column_writer(const Quoting& quoting, const std::string& name, const std::vector<Column>& columns) {
    for (const auto& column : columns)
        if (column.name == name) return ColumnWriter(quoting, name, value_type_of(column));
    return ColumnWriter::unknown(quoting, name);
}

// One writer per name of `names` (see column_writer).
template <typename Column>
std::vector<ColumnWriter> column_writers(const Quoting& quoting, std::span<const std::string> names,
                                         const std::vector<Column>& columns) {
    std::vector<ColumnWriter> writers;
    writers.reserve(names.size());
    for (const auto& name : names)
        writers.push_back(column_writer(quoting, name, columns));
    return writers;
}

// A value as a refusal quotes it: a text between single quotes, a blob (as
// `held_as` says) or a text that is not UTF-8 by its bytes as X'…', a long
// one cut short; such a text's bytes as the file of `read_from` it came
// from holds them.
std::string message_value(std::string_view value, std::optional<ValueClass> held_as = std::nullopt,
                          support::UnicodeEncoding read_from = support::UnicodeEncoding::Utf8);

// Where a refused value sits, for a message: "the row whose `a` is '1' and
// `b` is NULL", from the cells at `key_positions`, each named by `names` at
// the same position, and shown as a refusal shows a value (texts that are
// not UTF-8 as read from a file of `read_from`). None without key
// positions, or when one is past the names or the cells.
std::optional<std::string> row_by_key(std::span<const std::string> names, std::span<const model::Cell> cells,
                                      std::span<const std::size_t> key_positions,
                                      support::UnicodeEncoding read_from = support::UnicodeEncoding::Utf8);
// `refusal` told by the row it is in, as row_by_key names it: "In the row
// whose `id` is '1': …"; `refusal` alone where it names none.
std::string in_row_by_key(std::span<const std::string> names, std::span<const model::Cell> cells,
                          std::span<const std::size_t> key_positions, std::string refusal,
                          support::UnicodeEncoding read_from = support::UnicodeEncoding::Utf8);

// "(v1, v2, …)" of the cells' Store literals by the writers of the same
// position; a cell beyond the writers is written as text for `quoting`.
// `classes`, by position when given, are the classes the cells were held in,
// and `read_from` the file whose texts they are (ColumnWriter::literal).
[[nodiscard]] std::expected<std::string, std::string>
value_tuple(const Quoting& quoting, std::span<const ColumnWriter> writers, std::span<const model::Cell> cells,
            std::span<const std::optional<ValueClass>> classes = {},
            support::UnicodeEncoding read_from = support::UnicodeEncoding::Utf8);

// value_tuple of the cells at `positions` of a row, in that order, for a
// statement that names only some of its columns: the cell at positions[i]
// by writers[i], in its class at the same position of `classes`. A position
// past the cells is NULL.
[[nodiscard]] std::expected<std::string, std::string>
value_tuple_at(const Quoting& quoting, std::span<const ColumnWriter> writers, std::span<const model::Cell> cells,
               std::span<const std::size_t> positions, std::span<const std::optional<ValueClass>> classes = {},
               support::UnicodeEncoding read_from = support::UnicodeEncoding::Utf8);

} // namespace zeradeza_client::db
