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
#include "db/sqltext/column_writer.hpp"
#include "model/query_rows.hpp"
#include "tools/generate/generate_value.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeradeza_client::tools::generate {

// Referenced rows read per key when the run needs no more: enough to make
// keys that repeat seldom, while one statement over the referenced key's
// index reads them at once even from a parent of millions of rows.
inline constexpr std::size_t REFERENCED_ROWS_READ = 50000;

// What one foreign key of the table can take.
struct ReferencedKey {
    db::catalog::ForeignKeyConstraint constraint;
    // The key's columns, by position among the table's columns, in key order.
    std::vector<std::size_t> positions;
    // Every column of the key accepts NULL, and NULL leaves it unbound.
    bool nullable = false;
    // Tuples of the referenced columns' values, each from one row, none
    // holding a NULL, none twice, each value as it is stored.
    std::vector<std::vector<std::string>> tuples;
    // Where the referenced table keeps classes (SQLite): per tuple, the
    // class each value is held in, so a key stored as a blob, or as the
    // integer 5 rather than the text '5', is referenced as that value.
    // Empty where the read gave none.
    std::vector<std::vector<std::optional<db::ValueClass>>> classes;
    // The most tuples its read asked for, and whether that many came, so
    // that the referenced table may hold more.
    std::size_t limit = 0;
    bool cut = false;
};

// How one key's tuples are read.
struct ReferencedRead {
    // The most tuples read.
    std::size_t limit = REFERENCED_ROWS_READ;
    // Sets of the key's columns (indexes into its columns) on which a tuple
    // must match no row the table already holds: a unique key over exactly
    // those columns takes no tuple an existing row holds there.
    std::vector<std::vector<std::size_t>> unused;
};

class ReferencedKeys {
public:
    // The keys of `keys` that belong to `table` of `database` and whose
    // columns are all among `columns`, each filling its columns; a key with a
    // column an earlier key already fills is left out. Nothing is read yet.
    static ReferencedKeys assign(const std::string& database, const std::string& table,
                                 const std::vector<db::catalog::ColumnInfo>& columns,
                                 std::vector<db::catalog::ForeignKeyConstraint> keys);

    // `referenced` with each key's tuples read as `reads` (one per key, in
    // order) asks, from the rows of its referenced table; `target` is the
    // table's qualified name. Fails with the referenced table's name when a
    // key that cannot be NULL has nothing to reference, or with the text of
    // a failing read. A key whose tuples are all held by existing rows on a
    // unique key reads none and does not fail here: the unique key's
    // refusal says more.
    [[nodiscard]] static asio::awaitable<std::expected<ReferencedKeys, std::string>>
    read(db::OpenConn conn, std::string table, std::string target, ReferencedKeys referenced,
         std::vector<ReferencedRead> reads);

    const std::vector<ReferencedKey>& keys() const { return m_keys; }
    // Keeps the tuples of key `index` for which `keep` holds, in order.
    template <typename Keep> void keep_tuples(std::size_t index, Keep keep) {
        auto& key = m_keys[index];
        std::size_t kept = 0;
        for (std::size_t t = 0; t < key.tuples.size(); ++t) {
            if (!keep(std::as_const(key.tuples[t]))) continue;
            if (kept != t) {
                key.tuples[kept] = std::move(key.tuples[t]);
                if (!key.classes.empty()) key.classes[kept] = std::move(key.classes[t]);
            }
            ++kept;
        }
        key.tuples.resize(kept);
        if (!key.classes.empty()) key.classes.resize(kept);
    }

    // Whether any key's values come with their classes.
    bool has_classes() const;

    // The key that fills the column at `position`, if any.
    std::optional<std::size_t> key_at(std::size_t position) const;
    // Whether the column at `position` is filled by `fill`.
    bool fills(std::size_t position) const { return key_at(position).has_value(); }

    // Sets the columns of every key in `cells`, one row's cells by column
    // position, as fill_key does.
    void fill(std::vector<model::Cell>& cells, std::vector<std::optional<db::ValueClass>>* classes,
              XorShift& generator) const;
    // Sets the columns of key `index`: NULL in about one row of ten for a
    // nullable key (in every row when it has no tuples), otherwise a tuple
    // drawn from the key's; and, with `classes`, the class of each value
    // there by column position, where the key has them.
    void fill_key(std::size_t index, std::vector<model::Cell>& cells,
                  std::vector<std::optional<db::ValueClass>>* classes, XorShift& generator) const;

private:
    std::vector<ReferencedKey> m_keys;
    // By column position: the key that fills it.
    std::vector<std::optional<std::size_t>> m_filled_by;
};

} // namespace zeradeza_client::tools::generate
