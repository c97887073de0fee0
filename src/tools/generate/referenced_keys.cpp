/*
 * Fills foreign key columns with values that rows of the referenced tables hold. assign decides
 * which key fills which columns, read loads a bounded set of tuples for each of those keys, and
 * fill or fill_key then writes a drawn tuple into a row's cells. They must run in that order, and
 * the list of reads is matched to the keys by index. A tuple is drawn and written whole, so a key
 * over several columns gets a combination that exists in its referenced table.
 */
#include "tools/generate/referenced_keys.hpp"

#include "db/connection/broker.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace zeradeza_client::tools::generate {

namespace {

// One NULL key in about this many rows, where a key may be NULL.
constexpr std::uint64_t NULL_KEY_ONE_IN = 10;

// Names are compared exactly, case included. A key may name a column that is not in the list, such
// as a generated column that generate_data has removed, and then there is no position.
std::optional<std::size_t> position_of(const std::vector<db::catalog::ColumnInfo>& columns, const std::string& name) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name) return i;
    return std::nullopt;
}

// "`a`", or "(`a`, `b`)" for a key over several columns.
std::string column_names(const std::vector<std::string>& names) {
    const auto list = db::column_list(names);
    return names.size() == 1 ? list : "(" + list + ")";
}

// The filter that keeps the referenced rows (`p`) whose key columns hold
// no NULL.
std::string present_sql(model::Engine engine, const db::catalog::ForeignKeyConstraint& key) {
    std::string present;
    // A tuple with a NULL in one of its parts is left out whole.
    for (const auto& column : key.ref_columns) {
        if (!present.empty()) present += " AND ";
        present += "p." + db::quote_ident(engine, column) + " IS NOT NULL";
    }
    return present;
}

// The statement that reads up to `read.limit` distinct tuples of the key's
// referenced columns, none NULL, and none that a row of `target` already
// holds on one of the column sets of `read.unused`.
std::string referenced_tuples_sql(model::Engine engine, const db::catalog::ForeignKeyConstraint& key,
                                  const std::string& target, const ReferencedRead& read) {
    std::string columns;
    // The columns are selected in the key's own order, because read pairs answer column i with the
    // position of key.columns[i].
    for (const auto& column : key.ref_columns) {
        if (!columns.empty()) columns += ", ";
        columns += "p." + db::quote_ident(engine, column);
    }
    auto filter = present_sql(engine, key);
    // Each set lists parts of the key by index and adds one condition. For a key on a that
    // references id, the set {0} adds NOT EXISTS over rows with c.a = p.id. The aliases c and p
    // keep the two sides apart when a table references itself. A set needs at least one part, or
    // its WHERE would have no condition.
    for (const auto& unused : read.unused) {
        std::string match;
        for (auto part : unused) {
            if (!match.empty()) match += " AND ";
            match += "c." + db::quote_ident(engine, key.columns[part]) + " = p." +
                     db::quote_ident(engine, key.ref_columns[part]);
        }
        filter += fmt::format(" AND NOT EXISTS (SELECT 1 FROM {} c WHERE {})", target, match);
    }
    // DISTINCT makes each tuple count once toward the limit. There is no ordering, so the server
    // decides which tuples a limited read returns.
    return fmt::format("SELECT DISTINCT {} FROM {} p WHERE {} LIMIT {}", columns,
                       db::qualified_name(engine, key.ref_database, key.ref_table), filter, read.limit);
}

} // namespace

ReferencedKeys ReferencedKeys::assign(const std::string& database, const std::string& table,
                                      const std::vector<db::catalog::ColumnInfo>& columns,
                                      std::vector<db::catalog::ForeignKeyConstraint> keys) {
    ReferencedKeys referenced;
    referenced.m_filled_by.assign(columns.size(), std::nullopt);
    for (auto& key : keys) {
        // Constraints that belong to another table or database are passed over.
        if (key.database != database || key.table != table) continue;
        // nullable starts true and is narrowed by each column: a NULL key writes NULL into all its
        // columns, so one NOT NULL column rules it out.
        ReferencedKey entry{
            .constraint = {}, .positions = {}, .nullable = true, .tuples = {}, .classes = {}, .limit = 0, .cut = false};
        bool usable = true;
        for (const auto& name : key.columns) {
            const auto position = position_of(columns, name);
            // A column belongs to one key at most, the first that claims it. With (a, b) taken, a
            // later key (b, c) is dropped whole, as filling only c would break up its tuple.
            if (!position || referenced.m_filled_by[*position]) {
                usable = false;
                break;
            }
            entry.positions.push_back(*position);
            entry.nullable = entry.nullable && columns[*position].nullable;
        }
        if (!usable) continue;
        // Columns are claimed only once the whole key is known to be usable, so a dropped key
        // leaves none marked. The size before the push is the index the entry is about to get.
        for (auto position : entry.positions)
            referenced.m_filled_by[position] = referenced.m_keys.size();
        entry.constraint = std::move(key);
        referenced.m_keys.push_back(std::move(entry));
    }
    return referenced;
}

asio::awaitable<std::expected<ReferencedKeys, std::string>> ReferencedKeys::read(db::OpenConn conn, std::string table,
                                                                                 std::string target,
                                                                                 ReferencedKeys referenced,
                                                                                 std::vector<ReferencedRead> reads) {
    const auto engine = conn.config.engine;
    for (std::size_t k = 0; k < referenced.m_keys.size(); ++k) {
        auto& entry = referenced.m_keys[k];
        const auto& key = entry.constraint;
        // A key without an entry in reads gets the default limit and no unused sets.
        const auto read = k < reads.size() ? reads[k] : ReferencedRead{};
        entry.limit = read.limit;
        // As stored: a key a SQLite table holds as a blob, or as a text that
        // is not UTF-8, is referenced by its bytes, never by the text it
        // shows, which no row holds.
        ZC_CO_TRY(answer,
                  db::Broker::query(conn, referenced_tuples_sql(engine, key, target, read), db::CellForm::Stored));
        // Reaching the limit counts as cut even if the table holds exactly that many tuples, since
        // the answer cannot show whether more follow.
        entry.cut = answer->rows.size() >= read.limit;
        const bool classed = !answer->classes.empty();
        for (std::size_t r = 0; r < answer->rows.size(); ++r) {
            auto& row = answer->rows[r];
            std::vector<std::string> tuple;
            std::vector<std::optional<db::ValueClass>> classes;
            for (std::size_t i = 0; i < entry.positions.size(); ++i) {
                // A missing or NULL cell becomes an empty text, so that the tuple stays as long as
                // positions, which fill_key relies on when it indexes both.
                tuple.push_back(i < row.size() && row[i] ? std::move(*row[i]) : std::string());
                if (classed) classes.push_back(answer->class_at(r, i));
            }
            entry.tuples.push_back(std::move(tuple));
            if (classed) entry.classes.push_back(std::move(classes));
        }
        // A nullable key without tuples is no obstacle: fill_key writes NULL for it in each row.
        if (!entry.tuples.empty() || entry.nullable) continue;
        // Without unused sets the first query filtered on nothing but NULLs, so a second look at
        // the table would add nothing.
        if (!read.unused.empty()) {
            // Every referenced row may be held already, which the unique
            // key's refusal tells; only a table with no rows at all is told
            // as such.
            ZC_CO_TRY(any, db::Broker::fetch_first_row(
                               conn, fmt::format("SELECT 1 FROM {} p WHERE {} LIMIT 1",
                                                 db::qualified_name(engine, key.ref_database, key.ref_table),
                                                 present_sql(engine, key))));
            // The key stays without tuples here. generate_data checks the room on the unique keys
            // after this read and before it fills a row, as fill_key would write NULL into these
            // columns.
            if (*any) continue;
        }
        co_return std::unexpected(
            fmt::format("`{}` has no rows for `{}`.{} to reference, so no rows were generated. Add rows to `{}` "
                        "first.",
                        key.ref_table, table, column_names(key.columns), key.ref_table));
    }
    co_return referenced;
}

std::optional<std::size_t> ReferencedKeys::key_at(std::size_t position) const {
    return position < m_filled_by.size() ? m_filled_by[position] : std::nullopt;
}

// True as soon as one key has classes; the caller then passes a class slot for each column, and
// keys without classes leave theirs empty.
bool ReferencedKeys::has_classes() const {
    return std::any_of(m_keys.begin(), m_keys.end(), [](const ReferencedKey& key) { return !key.classes.empty(); });
}

void ReferencedKeys::fill(std::vector<model::Cell>& cells, std::vector<std::optional<db::ValueClass>>* classes,
                          XorShift& generator) const {
    // No two keys share a column, so the order of the keys affects only which draws each one gets.
    for (std::size_t k = 0; k < m_keys.size(); ++k)
        fill_key(k, cells, classes, generator);
}

void ReferencedKeys::fill_key(std::size_t index, std::vector<model::Cell>& cells,
                              std::vector<std::optional<db::ValueClass>>* classes, XorShift& generator) const {
    const auto& key = m_keys[index];
    // An empty key is NULL without using a draw. A nullable key spends one draw on the choice: 40
    // gives NULL, while 37 goes on to a second draw that picks the tuple.
    const bool null = key.tuples.empty() || (key.nullable && generator.next() % NULL_KEY_ONE_IN == 0);
    // For NULL the index is set past the end, which also avoids a modulo by zero when there are no
    // tuples.
    const auto drawn = null ? key.tuples.size() : generator.next() % key.tuples.size();
    const auto* tuple = null ? nullptr : &key.tuples[drawn];
    const auto* held = tuple && drawn < key.classes.size() ? &key.classes[drawn] : nullptr;
    for (std::size_t i = 0; i < key.positions.size(); ++i) {
        cells[key.positions[i]] = tuple ? model::Cell((*tuple)[i]) : model::Cell();
        // The slot is written even when there is no class, because generate_data reuses the vector
        // from row to row and an earlier row's class would otherwise remain.
        if (classes) (*classes)[key.positions[i]] = held && i < held->size() ? (*held)[i] : std::nullopt;
    }
}

} // namespace zeradeza_client::tools::generate
