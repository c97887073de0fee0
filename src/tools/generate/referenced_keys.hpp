// The values generated rows give the columns of a table's foreign keys:
// whole key tuples drawn from the rows the referenced tables hold before the
// run, so every generated row references a row that exists. A key over
// several columns takes all of them from one referenced row; a key whose
// columns all accept NULL is sometimes NULL, and always when the referenced
// table is empty. A self-reference draws from the table's own rows as they
// were before the run.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/foreign_key.hpp"
#include "db/connection/open_conn.hpp"
#include "model/query_rows.hpp"
#include "tools/generate/generate_value.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::generate {

// What one foreign key of the table can take.
struct ReferencedKey {
    // The key's columns, by position among the table's columns.
    std::vector<std::size_t> positions;
    // Every column of the key accepts NULL, and NULL leaves it unbound.
    bool nullable = false;
    // Tuples of the referenced columns' values, each from one row, none
    // holding a NULL.
    std::vector<std::vector<std::string>> tuples;
};

class ReferencedKeys {
public:
    // The keys of `keys` that belong to `table` of `database` and whose
    // columns are all among `columns`, each with up to `count` distinct
    // tuples its referenced table holds. A key that takes in the column the
    // rows are numbered by (`numbered`) is left to the numbering, which
    // keeps that column unique; so is a key with a column an earlier key
    // already fills. Fails with the referenced table's name when a key
    // that cannot be NULL has nothing to reference, or with the text of a
    // failing read.
    [[nodiscard]] static asio::awaitable<std::expected<ReferencedKeys, std::string>>
    read(db::OpenConn conn, std::string database, std::string table, std::vector<db::catalog::ColumnInfo> columns,
         std::vector<db::catalog::ForeignKeyConstraint> keys, std::optional<std::size_t> numbered, std::uint32_t count);

    // Whether the column at `position` is filled by `fill`.
    bool fills(std::size_t position) const;

    // Sets the columns of every key in `cells`, one row's cells by column
    // position: NULL in about one row of ten for a nullable key (in every
    // row when its referenced table is empty), otherwise a tuple drawn from
    // the key's.
    void fill(std::vector<model::Cell>& cells, XorShift& generator) const;

private:
    std::vector<ReferencedKey> m_keys;
    std::vector<bool> m_filled;
};

} // namespace zeradeza_client::tools::generate
