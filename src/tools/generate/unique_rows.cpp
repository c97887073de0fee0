/*
 * Keeps generated rows distinct on a table's unique keys by drawing a row's values again until no
 * key repeats. The steps build on each other: plan picks the keys to watch, reads shapes how
 * referenced tuples are fetched, count_values thins those tuples and sets each key's capacity, and
 * read_existing adds the values the table already holds. With that state check_room refuses a run
 * that cannot fit before a row is made, and settle then accepts rows one at a time, recording what
 * each one takes. Refusals name the key and, where some rows fit, how many.
 */
#include "tools/generate/unique_rows.hpp"

#include "db/connection/broker.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zeradeza_client::tools::generate {

namespace {

// Doubles as the mark for "no limit": a source or capacity with this value is skipped by the room
// check and the draw bound.
constexpr std::uint64_t UNBOUNDED = std::numeric_limits<std::uint64_t>::max();

// A row's draws stop at this many times the number a fresh value is
// expected within, so a run that can be generated fails with a chance
// below e^-64 per row; never fewer than MIN_DRAWS (a key that may be NULL
// finds NULL about once in ten draws), never more than MAX_DRAWS, which
// bounds the time a run that cannot be generated takes to say so.
constexpr double EXPECTED_DRAWS_FACTOR = 64;
constexpr std::uint64_t MIN_DRAWS = 1000;
constexpr std::uint64_t MAX_DRAWS = std::uint64_t{1} << 20;

// Tests by division before multiplying, so the product cannot wrap: 2^40 times 2^40 gives
// UNBOUNDED rather than 0. The early return for 0 also keeps the division from dividing by zero.
std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > UNBOUNDED / b ? UNBOUNDED : a * b;
}

std::optional<std::size_t> column_position(const std::vector<db::catalog::ColumnInfo>& columns,
                                           const std::string& name) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name) return i;
    return std::nullopt;
}

// "`a`", "`a` and `b`", "`a`, `b` and `c`".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += "`" + names[i] + "`";
    }
    return text;
}

} // namespace

// Splits each unique key's columns into those a foreign key fills and those a value rule fills,
// and keeps the key only if repeats are possible. Each kept key gets its sources, the independent
// draws its value is made of, and a way of treating values existing rows hold. The column and
// reference lists gathered here are what a redraw has to change.
UniqueRows UniqueRows::plan(model::Engine engine, std::string table,
                            const std::vector<db::catalog::ColumnInfo>& columns,
                            const std::vector<db::catalog::UniqueKey>& keys, const ReferencedKeys& references,
                            std::optional<std::size_t> numbered) {
    UniqueRows rows;
    rows.m_table = std::move(table);
    struct Part {
        std::size_t position = 0;
        std::optional<std::size_t> prefix;
        std::optional<std::size_t> reference;
        std::uint64_t count = 0;
    };
    for (const auto& key : keys) {
        std::vector<Part> referenced;
        std::vector<Part> ruled;
        bool apart = false;
        for (const auto& part : key.parts) {
            const auto position = part.column ? column_position(columns, *part.column) : std::nullopt;
            // A part without a column, or with one not among `columns`, is passed over; the key is
            // then not whole, which matters for the choice of `existing` below.
            if (!position) continue;
            // One part that differs in every row makes the whole key differ, so the key needs no
            // watching.
            if (position == numbered) {
                apart = true;
                break;
            }
            if (auto reference = references.key_at(*position)) {
                referenced.push_back({*position, part.prefix, reference, 0});
                continue;
            }
            // A rule without a count of its values sets the key apart as well; only counted rules
            // can enter the capacity product.
            const auto count = ValueRule(engine, columns[*position]).value_count();
            if (!count) {
                apart = true;
                break;
            }
            ruled.push_back({*position, part.prefix, std::nullopt, *count});
        }
        // Where a foreign key fills any part, only the referenced parts are watched. Rows distinct
        // on some parts of a key are distinct on all of it, so this is stricter than the key asks
        // but sufficient.
        const auto& chosen = referenced.empty() ? ruled : referenced;
        if (apart || chosen.empty()) continue;

        Kept kept;
        kept.label = key.primary ? fmt::format("The primary key of `{}`", rows.m_table)
                                 : fmt::format("The unique key `{}` of `{}`", key.index, rows.m_table);
        // Parts filled by the same foreign key share one source, since they come from one tuple
        // and cannot vary apart. A ruled column has no reference, so the search never matches and
        // it gets a source of its own. Foreign key 0 filling two parts and foreign key 2 filling a
        // third make two sources.
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            kept.every_part.push_back(i);
            kept.names.push_back(columns[chosen[i].position].name);
            kept.positions.push_back(chosen[i].position);
            kept.prefixes.push_back(chosen[i].prefix);
            auto source = std::find_if(kept.sources.begin(), kept.sources.end(), [&](const Source& s) {
                return chosen[i].reference && s.reference == chosen[i].reference;
            });
            if (source == kept.sources.end())
                kept.sources.push_back(
                    Source{.reference = chosen[i].reference, .parts = {i}, .count = chosen[i].count, .values = {}});
            else
                source->parts.push_back(i);
        }
        const bool whole = chosen.size() == key.parts.size();
        kept.held_known = !referenced.empty();
        // Ruled keys exclude existing values outright. A key watched on only some of its parts
        // merely avoids them, because the remaining parts can still tell two rows apart. A key
        // wholly filled by one foreign key has held tuples dropped when the tuples are read; with
        // several foreign keys no single read can judge the combination, so it is excluded here.
        if (referenced.empty())
            kept.existing = Existing::Excluded;
        else if (!whole)
            kept.existing = Existing::Avoided;
        else
            kept.existing = kept.sources.size() == 1 ? Existing::LeftAtSource : Existing::Excluded;
        // Several unique keys can share a column or a foreign key; each is listed once so that a
        // redraw does not draw it twice.
        for (const auto& source : kept.sources) {
            auto& redrawn = source.reference ? rows.m_redrawn_references : rows.m_redrawn_columns;
            const auto item = source.reference ? *source.reference : kept.positions[source.parts.front()];
            if (std::find(redrawn.begin(), redrawn.end(), item) == redrawn.end()) redrawn.push_back(item);
        }
        rows.m_kept.push_back(std::move(kept));
    }
    std::sort(rows.m_redrawn_columns.begin(), rows.m_redrawn_columns.end());
    std::sort(rows.m_redrawn_references.begin(), rows.m_redrawn_references.end());
    return rows;
}

// Asks for more only where a kept key rests on a single foreign key: with 80000 rows to make, its
// limit rises from 50000 to 80000. Keys combining several sources multiply their values and keep
// the default.
std::vector<ReferencedRead> UniqueRows::reads(const ReferencedKeys& references, std::uint32_t count) const {
    std::vector<ReferencedRead> reads(references.keys().size());
    for (const auto& kept : m_kept) {
        if (kept.sources.size() != 1 || !kept.sources.front().reference) continue;
        const auto k = *kept.sources.front().reference;
        // Alone it must give every row a value of its own.
        reads[k].limit = std::max<std::size_t>(REFERENCED_ROWS_READ, count);
        if (kept.existing != Existing::LeftAtSource) continue;
        const auto& positions = references.keys()[k].positions;
        std::vector<std::size_t> unused;
        for (auto position : kept.positions)
            unused.push_back(
                static_cast<std::size_t>(std::find(positions.begin(), positions.end(), position) - positions.begin()));
        // The indexes are positions within the foreign key, not the table. Two unique keys over
        // the same foreign key each add a set, and a tuple must be unused on every one.
        reads[k].unused.push_back(std::move(unused));
    }
    return reads;
}

// Writes the listed parts into `value` as one comparable text, cutting each to its prefix length
// first, as the unique key compares it. The texts "ab" and "c" give "2:ab1:c", while "a" and "bc"
// give "1:a2:bc". Returns false at the first NULL, since such a row repeats nothing; `value` is
// then incomplete and must not be used.
bool UniqueRows::project(const Kept& kept, const std::vector<std::size_t>& parts,
                         const std::function<std::optional<std::string_view>(std::size_t)>& part_value,
                         std::string& value) {
    value.clear();
    for (auto part : parts) {
        auto text = part_value(part);
        if (!text) return false;
        if (kept.prefixes[part]) text = support::first_scalars(*text, *kept.prefixes[part]);
        // Each text is preceded by its length, so no two lists of texts
        // read alike.
        value += std::to_string(text->size());
        value += ':';
        value += *text;
    }
    return true;
}

// Drops tuples until each remaining one gives every kept key that draws from it a value no other
// tuple gives, then derives the capacities. It needs the tuples already read, and has to run
// before read_existing, which looks values up in the sets filled here.
void UniqueRows::count_values(ReferencedKeys& references) {
    for (std::size_t k = 0; k < references.keys().size(); ++k) {
        // These pointers go into m_kept and its sources, neither of which changes size while they
        // are in use.
        std::vector<std::pair<Kept*, Source*>> takers;
        for (auto& kept : m_kept)
            for (auto& source : kept.sources)
                if (source.reference == k) takers.emplace_back(&kept, &source);
        if (takers.empty()) continue;
        const auto& positions = references.keys()[k].positions;
        // The tuple's value for a part of a kept key, by where that part's
        // column stands in the foreign key.
        references.keep_tuples(k, [&](const std::vector<std::string>& tuple) {
            std::vector<std::string> values;
            for (const auto& [kept, source] : takers) {
                std::string value;
                project(
                    *kept, source->parts,
                    [&](std::size_t part) -> std::optional<std::string_view> {
                        const auto at = std::find(positions.begin(), positions.end(), kept->positions[part]);
                        return std::string_view(tuple[static_cast<std::size_t>(at - positions.begin())]);
                    },
                    value);
                // One repeated value rejects the whole tuple. With a key on the first column
                // alone, the tuples (1, x) and (1, y) keep only the first.
                if (source->values.contains(value)) return false;
                values.push_back(std::move(value));
            }
            // Inserted only after every taker has passed; otherwise a rejected tuple would leave
            // values behind that no kept tuple gives, and the count would be too high.
            for (std::size_t i = 0; i < takers.size(); ++i)
                takers[i].second->values.insert(std::move(values[i]));
            return true;
        });
        // A nullable key counts as unbounded because any number of rows may hold NULL there
        // without repeating each other.
        for (const auto& [kept, source] : takers)
            source->count = references.keys()[k].nullable ? UNBOUNDED : source->values.size();
    }
    // Sources draw independently, so their counts multiply: 20 tuples of one foreign key and 30 of
    // another give 600 combinations.
    for (auto& kept : m_kept) {
        kept.capacity = 1;
        for (const auto& source : kept.sources)
            kept.capacity = source.count == UNBOUNDED || kept.capacity == UNBOUNDED
                                ? UNBOUNDED
                                : saturating_product(kept.capacity, source.count);
    }
}

// Adds the values the table holds to each kept key, reading its watched columns only. Rows with a
// NULL among them are filtered out in the query, as they block nothing.
asio::awaitable<std::expected<UniqueRows, std::string>> UniqueRows::read_existing(db::OpenConn conn, std::string target,
                                                                                  UniqueRows rows) {
    const auto engine = conn.config.engine;
    for (auto& kept : rows.m_kept) {
        // The tuples this key draws from were already read without those that existing rows hold.
        if (kept.existing == Existing::LeftAtSource) continue;
        std::string names;
        std::string present;
        for (const auto& name : kept.names) {
            if (!names.empty()) {
                names += ", ";
                present += " AND ";
            }
            names += db::quote_ident(engine, name);
            present += db::quote_ident(engine, name) + " IS NOT NULL";
        }
        ZC_CO_TRY(answer, db::Broker::fetch(conn, fmt::format("SELECT DISTINCT {} FROM {} WHERE {} LIMIT {}", names,
                                                              target, present, REFERENCED_ROWS_READ)));
        for (const auto& row : answer->rows) {
            // Held as a std::function: a closure's type has no linkage, and a frame in
            // a file compiled in one batch with others holds only types with linkage.
            const std::function<std::optional<std::string_view>(std::size_t)> cell =
                [&](std::size_t part) -> std::optional<std::string_view> {
                if (part >= row.size() || !row[part]) return std::nullopt;
                return std::string_view(*row[part]);
            };
            std::string value;
            if (!project(kept, kept.every_part, cell, value)) continue;
            // A value no source can give is never drawn, so it takes no room.
            const bool drawable = std::all_of(kept.sources.begin(), kept.sources.end(), [&](const Source& source) {
                if (!source.reference) return true;
                std::string part_value;
                return project(kept, source.parts, cell, part_value) && source.values.contains(part_value);
            });
            if (!drawable) continue;
            // Excluded values join the set of generated ones and are refused for good. Avoided
            // ones stay apart, so that avoiding can stop applying them.
            auto& into = kept.existing == Existing::Avoided ? kept.avoided : kept.used;
            // Counts only new marks: with a prefix of 3, 'abcd' and 'abce' are two rows of the
            // answer but one held value.
            if (into.insert(mark(value)).second) ++kept.held;
        }
    }
    co_return rows;
}

// Tells whether existing values are still to be shunned, which lasts while unheld ones remain.
// With a capacity of 10 and 7 held, the first three rows avoid them; from the fourth on they may
// be reused. The first comparison keeps the unsigned subtraction from wrapping.
bool UniqueRows::avoiding(const Kept& kept) {
    if (kept.existing != Existing::Avoided) return false;
    if (kept.capacity == UNBOUNDED) return true;
    return kept.capacity > kept.held && kept.capacity - kept.held > kept.generated;
}

std::string UniqueRows::givers(const Kept& kept, const ReferencedKeys& references) const {
    const auto tables = referenced_tables(kept, references);
    if (tables.empty()) return "the generator's rules give";
    // When several reads were cut short, the text quotes the largest of their limits.
    std::size_t cut = 0;
    for (const auto& source : kept.sources) {
        if (!source.reference) continue;
        const auto& key = references.keys()[*source.reference];
        if (key.cut) cut = std::max(cut, key.limit);
    }
    auto text = listed(tables);
    if (cut > 0) text += fmt::format(" (of the first {} rows read from each)", cut);
    return text + (tables.size() == 1 ? " gives" : " give");
}

// Two foreign keys to the same table name it once; ruled sources add nothing, so an empty list
// means the values come from rules alone.
std::vector<std::string> UniqueRows::referenced_tables(const Kept& kept, const ReferencedKeys& references) {
    std::vector<std::string> tables;
    for (const auto& source : kept.sources) {
        if (!source.reference) continue;
        const auto& table = references.keys()[*source.reference].constraint.ref_table;
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    }
    return tables;
}

std::string UniqueRows::refusal(const Kept& kept, std::uint64_t room, const ReferencedKeys& references) const {
    const bool several = kept.names.size() > 1;
    const auto columns = db::column_list(kept.names);
    // Avoided values do not narrow the room, so the message leaves existing rows out for them.
    const bool held = kept.existing == Existing::LeftAtSource || (kept.existing == Existing::Excluded && kept.held > 0);
    const auto unheld = held ? fmt::format(" that no row of `{}` holds yet", m_table) : std::string();
    // Only referenced rows run out: a rule gives at least two values.
    if (room == 0)
        return fmt::format("{} can take no new rows here: {} no {} of {}{}, so no rows were generated. Add rows to {} "
                           "first.",
                           kept.label, givers(kept, references), several ? "combination" : "value", columns, unheld,
                           listed(referenced_tables(kept, references)));
    return fmt::format("{} can take at most {} new rows here: {} only {} {} of {}{}, so no rows were generated. Ask "
                       "for {} rows or fewer.",
                       kept.label, room, givers(kept, references), room, several ? "combinations" : "values", columns,
                       unheld, room);
}

// `row` counts from 0, so it is also the number of rows already settled, and thereby the largest
// run known to have fitted.
std::string UniqueRows::exhausted(const Kept& kept, std::size_t row, std::uint32_t count, std::uint64_t draws) const {
    const auto columns = db::column_list(kept.names);
    const auto what = kept.names.size() > 1 ? "combination" : "value";
    const auto unheld = kept.held > 0 ? fmt::format(" that no row of `{}` holds", m_table) : std::string();
    if (row == 0)
        return fmt::format("{} can take no new rows here: {} draws found no {} of {}{}, so no rows were generated.",
                           kept.label, draws, what, columns, unheld);
    return fmt::format("{} took only {} of the {} new rows here: {} draws found no other {} of {}{}, so no rows were "
                       "generated. Ask for {} rows or fewer.",
                       kept.label, row, count, draws, what, columns, unheld, row);
}

// Compares the run with each key on its own and reports the first that is too small. A capacity of
// 600 with 100 combinations held leaves room for 500, so a run of 501 is refused.
std::expected<void, std::string> UniqueRows::check_room(std::uint32_t count, const ReferencedKeys& references) const {
    for (const auto& kept : m_kept) {
        if (kept.capacity == UNBOUNDED) continue;
        // Existing values a rule could give are not known one by one, so
        // only the values the key's sources give bound it here; drawing
        // tells the rest.
        const auto taken = kept.existing == Existing::Excluded && kept.held_known ? kept.held : 0;
        const auto room = kept.capacity > taken ? kept.capacity - taken : 0;
        if (count > room) return std::unexpected(refusal(kept, room, references));
    }
    return {};
}

// Sizes the number of tries to how full the keys are. With 99 of 100 values taken the chance is
// 0.01 and the bound 6400; with 90 taken it comes to 640 and is raised to MIN_DRAWS.
std::uint64_t UniqueRows::draw_bound() const {
    // The chance that one draw gives every kept key a value it can take,
    // as if the keys drew apart.
    double fresh = 1;
    for (const auto& kept : m_kept) {
        if (kept.capacity == UNBOUNDED) continue;
        auto taken = kept.generated;
        if (kept.existing == Existing::Excluded || avoiding(kept)) taken += kept.held;
        // Falls back to 1 when nothing seems free, so the chance stays above zero for the division
        // below.
        const auto free = kept.capacity > taken ? kept.capacity - taken : 1;
        fresh *= static_cast<double>(free) / static_cast<double>(kept.capacity);
    }
    const double draws = std::ceil(EXPECTED_DRAWS_FACTOR / fresh);
    // Written as a negation so that an infinite or NaN result also ends at MAX_DRAWS, before a
    // conversion to an integer that could not hold it.
    if (!(draws < static_cast<double>(MAX_DRAWS))) return MAX_DRAWS;
    return std::max(MIN_DRAWS, static_cast<std::uint64_t>(draws));
}

// Accepts the row in `cells` as it stands or calls `redraw` until every kept key has a value it
// can take. On success the row's values are recorded, so each row must be settled before the next
// and used once accepted. On failure nothing of this row is recorded.
std::expected<void, std::string> UniqueRows::settle(std::vector<model::Cell>& cells, std::size_t row,
                                                    std::uint32_t count,
                                                    const std::function<void(std::vector<model::Cell>&)>& redraw) {
    if (m_kept.empty()) return {};
    // The sets grow to their size at once rather than rehashing as the
    // rows come.
    if (row == 0)
        for (auto& kept : m_kept)
            kept.used.reserve(kept.used.size() + std::min<std::uint64_t>(count, kept.capacity));
    const auto bound = draw_bound();
    m_repeats.assign(m_kept.size(), 0);
    m_marks.assign(m_kept.size(), std::nullopt);
    for (std::uint64_t draw = 1;; ++draw) {
        bool fresh = true;
        // Every key is tested even after one has failed, so that m_repeats shows which key stood
        // in the way most often.
        for (std::size_t i = 0; i < m_kept.size(); ++i) {
            const auto& kept = m_kept[i];
            const auto cell = [&](std::size_t part) -> std::optional<std::string_view> {
                const auto& value = cells[kept.positions[part]];
                if (!value) return std::nullopt;
                return std::string_view(*value);
            };
            // A key with a NULL part has no mark: it cannot clash and takes nothing from the
            // capacity.
            m_marks[i] = project(kept, kept.every_part, cell, m_value) ? std::optional(mark(m_value)) : std::nullopt;
            if (m_marks[i] &&
                (kept.used.contains(*m_marks[i]) || (avoiding(kept) && kept.avoided.contains(*m_marks[i])))) {
                fresh = false;
                ++m_repeats[i];
            }
        }
        if (fresh) break;
        // The first draw is the row as passed in, so `redraw` runs at most bound - 1 times.
        if (draw >= bound) {
            const auto worst = std::max_element(m_repeats.begin(), m_repeats.end()) - m_repeats.begin();
            return std::unexpected(exhausted(m_kept[static_cast<std::size_t>(worst)], row, count, bound));
        }
        redraw(cells);
    }
    // Recorded only once all keys agree; marks from a rejected draw would block values that no row
    // holds.
    for (std::size_t i = 0; i < m_kept.size(); ++i) {
        if (!m_marks[i]) continue;
        m_kept[i].used.insert(*m_marks[i]);
        ++m_kept[i].generated;
    }
    return {};
}

} // namespace zeradeza_client::tools::generate
