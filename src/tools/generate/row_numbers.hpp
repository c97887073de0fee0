// The numbers of the rows a test-data run makes: each row one past the row
// before, the first one past the largest value the table's integer key
// holds, and never past the largest value the key column's type holds, so a
// key at its type's maximum is never continued by wrapping round to its
// minimum (or, on an unsigned type, to 0). Every value a key column can
// hold is counted with, a BIGINT UNSIGNED above the signed range included.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/sqltext/column_type_map.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::generate {

class RowNumbers {
public:
    // Rows numbered from 1 within a signed 64-bit integer, for a table
    // without an integer key.
    RowNumbers() = default;

    // Rows numbered after `largest`, the key's largest value as the engine
    // writes it, within `type`, the key column's type as read_column_type
    // reads it (any type that does not read as an integer of at most 64
    // bits counts as a signed 64-bit one). No value, or a text that is not
    // a whole number, counts as 0.
    static RowNumbers after(std::optional<std::string_view> largest, const db::ColumnType& type);

    // How many rows still take a number: 0 when the key already holds its
    // type's largest value.
    std::uint64_t room() const { return m_maximum > m_start ? m_maximum - m_start : 0; }

    // The number of row `row` (from 0, below room()) in decimal.
    std::string text(std::uint64_t row) const;

    // The refusal of a run of `count` rows that passes the largest value of
    // `key` (the key column of `table`), naming the key and how many rows
    // still fit.
    [[nodiscard]] std::expected<void, std::string> check_room(std::uint32_t count, std::string_view table,
                                                              const db::catalog::ColumnInfo& key) const;

private:
    // A value's decimal text, from its place in the order below.
    std::string decimal(std::uint64_t place) const;

    // Values are kept by their place in the order of the key's type, as
    // unsigned 64-bit numbers: an unsigned value as itself, a signed value
    // v as v + 2^63. Either kind of type then fits one unsigned range, and
    // counting up within it never overflows.
    bool m_signed = true;
    // The place of the largest value the table holds (0 for a signed type).
    std::uint64_t m_start = std::uint64_t{1} << 63;
    // The place of the largest value the type holds.
    std::uint64_t m_maximum = ~std::uint64_t{0};
};

} // namespace zeradeza_client::tools::generate
