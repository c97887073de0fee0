// Keeps generated rows apart on the table's unique keys (its primary key
// included), so that a run never fails by chance on a duplicate entry.
//
// For each unique key the rows keep, the generated rows never repeat among
// themselves the values the generator chooses for it:
// - a key with foreign-key columns keeps those columns apart, and only
//   those: its other columns may be set by the server (a trigger that
//   stamps every row with the same NOW());
// - a key whose columns are otherwise filled by the value rules keeps the
//   combination of those columns apart, drawing a row's values again while
//   they repeat;
// - a key over the column the rows are numbered by, or over an e-mail made
//   of the row number, is apart already and is left alone.
//
// Rows the table already holds: a key made only of foreign-key columns
// takes no values they hold (from a one-key's referenced rows, those no
// existing row uses; for a key over several foreign keys, the combinations
// existing rows hold, read once); a key made of rule-filled columns does not
// take the values existing rows hold either. A key whose other columns the
// generator does not decide takes the foreign-key values existing rows hold
// only when no others remain, as those columns may still tell the rows
// apart. Existing rows are read up to REFERENCED_ROWS_READ values per key.
//
// When the referenced rows or the rules cannot give enough distinct values
// for the rows asked, the run is refused before anything is written, with a
// sentence that names the key and how many rows it can take.
#pragma once

#include "db/catalog/column_info.hpp"
#include "db/catalog/unique_keys.hpp"
#include "db/connection/open_conn.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"
#include "tools/generate/referenced_keys.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zeradeza_client::tools::generate {

class UniqueRows {
public:
    // The keys of `keys` the rows of `table` keep apart, given who fills
    // each of its `columns`: the foreign keys of `references`, the row
    // number at `numbered`, the value rules of `engine` for the rest. A
    // part over an expression or a column the run leaves to the server (a
    // generated column) is not the generator's to keep apart.
    static UniqueRows plan(model::Engine engine, std::string table, const std::vector<db::catalog::ColumnInfo>& columns,
                           const std::vector<db::catalog::UniqueKey>& keys, const ReferencedKeys& references,
                           std::optional<std::size_t> numbered);

    // How each foreign key of `references` is read for a run of `count`
    // rows: a key that alone fills a kept key is read up to `count` rows
    // when that is more than REFERENCED_ROWS_READ, and without the values
    // existing rows hold on a kept key made only of its columns.
    std::vector<ReferencedRead> reads(const ReferencedKeys& references, std::uint32_t count) const;

    // Narrows each foreign key's tuples that a kept key takes to one per
    // value of that kept key's columns, so that a draw finds each value as
    // often as any other; then counts the values each kept key can take.
    void count_values(ReferencedKeys& references);

    // `rows` with the values rows of the table (`target`, qualified) already
    // hold on each kept key that needs them, one statement per key; the
    // error is the statement's.
    [[nodiscard]] static asio::awaitable<std::expected<UniqueRows, std::string>>
    read_existing(db::OpenConn conn, std::string target, UniqueRows rows);

    // The refusal of a run of `count` rows that a kept key cannot take.
    [[nodiscard]] std::expected<void, std::string> check_room(std::uint32_t count,
                                                              const ReferencedKeys& references) const;

    // The rule-filled columns a kept key keeps apart, in column order, and
    // the foreign keys it does: what a row draws again while it repeats.
    const std::vector<std::size_t>& redrawn_columns() const { return m_redrawn_columns; }
    const std::vector<std::size_t>& redrawn_references() const { return m_redrawn_references; }

    // Takes `cells` as row `row` (from 0) of `count`, calling `redraw` on
    // them while they repeat a kept key's values, up to a bound of draws
    // that a row finds a fresh value within but by a chance far below any
    // that matters; past it, the refusal that names the key.
    [[nodiscard]] std::expected<void, std::string> settle(std::vector<model::Cell>& cells, std::size_t row,
                                                          std::uint32_t count,
                                                          const std::function<void(std::vector<model::Cell>&)>& redraw);

private:
    enum class Existing : std::uint8_t {
        // The referenced rows were read without those existing rows hold.
        LeftAtSource,
        // Values existing rows hold are never taken.
        Excluded,
        // Values existing rows hold are taken only when no others remain.
        Avoided,
    };

    // Where some of a kept key's values come from: one foreign key, or one
    // rule-filled column.
    struct Source {
        std::optional<std::size_t> reference;
        // The kept key's parts (indexes into its positions) it fills.
        std::vector<std::size_t> parts;
        // Its distinct values; UNBOUNDED for a key that may be NULL, which
        // never repeats.
        std::uint64_t count = 0;
        // A foreign key's values (as `project` writes them), to tell which
        // values existing rows hold could be drawn.
        std::unordered_set<std::string> values;
    };

    struct Kept {
        // "The unique key `x` of `t`" or "The primary key of `t`".
        std::string label;
        std::vector<std::string> names;
        std::vector<std::size_t> positions;
        std::vector<std::optional<std::size_t>> prefixes;
        // 0, 1, … for each of `positions`.
        std::vector<std::size_t> every_part;
        std::vector<Source> sources;
        Existing existing = Existing::Excluded;
        // The values are all a foreign key's, so which existing values could
        // be drawn is known; a rule's values are not listed, and every
        // existing value counts as one that could.
        bool held_known = true;
        // The values its sources can give together (saturating); UNBOUNDED
        // when one may be NULL.
        std::uint64_t capacity = 0;
        // The marks of the values taken and of those avoided.
        std::unordered_set<std::uint64_t> used;
        std::unordered_set<std::uint64_t> avoided;
        // Existing values counted as taken (Excluded) or avoided (Avoided).
        std::uint64_t held = 0;
        std::uint64_t generated = 0;
    };

    // Writes into `value` the value of `parts` of `kept`, each part's text
    // (`part_value`, none for NULL) cut to its prefix; false when a part is
    // NULL, as NULLs never repeat on a unique key.
    static bool project(const Kept& kept, const std::vector<std::size_t>& parts,
                        const std::function<std::optional<std::string_view>(std::size_t)>& part_value,
                        std::string& value);
    // A kept key holds a 64-bit mark of each value it has, not the value:
    // a million rows' values would take a string each, and two values
    // sharing a mark (a chance near n²/2^65 among n values) only make a row
    // draw once more, or count two existing values as one.
    static std::uint64_t mark(std::string_view value) { return std::hash<std::string_view>{}(value); }
    static bool avoiding(const Kept& kept);
    // How many draws row values may take before the run is refused.
    std::uint64_t draw_bound() const;
    // Who gives the kept key's values, for its refusals: its referenced
    // tables, or the rules.
    static std::vector<std::string> referenced_tables(const Kept& kept, const ReferencedKeys& references);
    std::string givers(const Kept& kept, const ReferencedKeys& references) const;
    std::string refusal(const Kept& kept, std::uint64_t room, const ReferencedKeys& references) const;
    std::string exhausted(const Kept& kept, std::size_t row, std::uint32_t count, std::uint64_t draws) const;

    std::string m_table;
    std::vector<Kept> m_kept;
    std::vector<std::size_t> m_redrawn_columns;
    std::vector<std::size_t> m_redrawn_references;
    // Kept from row to row so that settling a row allocates nothing: the
    // marks of its values on each kept key (none for a NULL), how often
    // each repeated, and the text a value is written into.
    std::vector<std::optional<std::uint64_t>> m_marks;
    std::vector<std::uint64_t> m_repeats;
    std::string m_value;
};

} // namespace zeradeza_client::tools::generate
