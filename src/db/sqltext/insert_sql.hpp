// The multi-row INSERT statements the data tools write: every value a string
// literal for the target session (numbers included), save a BIT column's
// number, which goes in bare; NULL for a null cell.
#pragma once

#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db {

// Whether `type` (a catalogue's "bit(8)" or a result's "BIT") is a BIT
// column on `engine`. A MySQL or MariaDB BIT column reads a quoted value as
// the bytes of its text ('5' is the byte 53), while every reader gives a BIT
// value as its number; so a number written there goes in bare. No other
// engine has such a column.
bool is_bit_column(model::Engine engine, std::string_view type);

// Per name of `names`, whether the first of `columns` (anything with a
// `name` and a `data_type`) of that name is a BIT column on `engine`.
template <typename Column>
std::vector<bool> bit_columns(model::Engine engine, std::span<const std::string> names,
                              const std::vector<Column>& columns) {
    std::vector<bool> bits;
    bits.reserve(names.size());
    for (const auto& name : names) {
        bool bit = false;
        for (const auto& column : columns)
            if (column.name == name) {
                bit = is_bit_column(engine, column.data_type);
                break;
            }
        bits.push_back(bit);
    }
    return bits;
}

// One value as its column takes it: NULL for an absent cell; for a BIT
// column (`bit_number`) a plain unsigned integer bare; otherwise
// `sql_literal` for `quoting`, so any other text stays a quoted string.
std::string cell_literal(const Quoting& quoting, const model::Cell& cell, bool bit_number = false);

// "(v1, v2, ...)" of `cell_literal`s; `bit_numbers`, by position, marks the
// BIT columns (none when empty).
std::string value_tuple(const Quoting& quoting, std::span<const model::Cell> cells,
                        const std::vector<bool>& bit_numbers = {});

// The names quoted with `quote_ident` and joined by ", ".
std::string column_list(std::span<const std::string> names);

// How the tuples of one statement are laid out: on one line, or each on a
// line of its own for scripts a person reads.
enum class TupleLayout { Inline, OnePerLine };

// "INSERT INTO {target} ({columns}) VALUES t1, t2, ..." per consecutive chunk
// of at most `batch` tuples (`batch` must be positive); no tuples give no
// statements. One per line reads "VALUES\n  t1,\n  t2".
std::vector<std::string> batch_insert_statements(std::span<const std::string> tuples, std::size_t batch,
                                                 std::string_view target, std::string_view columns,
                                                 TupleLayout layout = TupleLayout::Inline);

} // namespace zeradeza_client::db
