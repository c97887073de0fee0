// The SQL text that reads a whole table page after page in the order of one
// of its unique keys: the ORDER BY of the key's index, a hint that keeps the
// server on that index, and the condition on the rows after the last row of
// the previous page. Each page is then one seek in the index, so reading the
// table takes time in proportion to its rows, and since the key names one
// row and the server itself compares the last row's values (each part under
// its own collation, in its own direction), every row comes exactly once.
//
// How the condition is spelled differs by engine, because each optimizer
// turns only one spelling into a range of the index: MariaDB and MySQL read a
// row-value comparison (a, b) > (x, y) by scanning the whole index up to the
// cursor, and seek only for the expanded form a > x OR (a = x AND b > y);
// SQLite seeks only for the row value, and only for a key whose parts all go
// one way.
#pragma once

#include "db/sqltext/sql_quote.hpp"

#include <span>
#include <string>

namespace zeradeza_client::db {

// One part of the key: a whole column and the direction its index keeps it in.
struct KeysetPart {
    std::string column;
    bool descending = false;

    bool operator==(const KeysetPart&) const = default;
};

// Whether the engine of `quoting` can seek the key `parts` by one
// condition: the MySQL-protocol engines always, SQLite when every part goes
// the same way, ClickHouse never (its keys do not name one row).
bool seeks_keyset(const Quoting& quoting, std::span<const KeysetPart> parts);

// " FORCE INDEX (`index`)" on the MySQL-protocol engines, which otherwise
// may sort the rows of a unique key that is not the primary key when a page
// seeks far into a table; nothing elsewhere or without an index name.
std::string keyset_index_hint(const Quoting& quoting, std::string_view index);

// " ORDER BY a, b DESC": the key's parts in the index's order and directions.
std::string keyset_order(const Quoting& quoting, std::span<const KeysetPart> parts);

// The condition on the rows after the row whose key parts hold `literals`
// (each already written for a comparison with its column, in the order of
// `parts`): on the MySQL-protocol engines "a > x OR (a = x AND b < y)", a
// part going down compared with <; on SQLite "(a, b) > (x, y)", or < when
// every part goes down; a key of one part "a > x" everywhere.
std::string keyset_after(const Quoting& quoting, std::span<const KeysetPart> parts,
                         std::span<const std::string> literals);

} // namespace zeradeza_client::db
