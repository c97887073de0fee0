#include "tools/generate/referenced_keys.hpp"

#include "db/connection/broker.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

#include <utility>

namespace zeradeza_client::tools::generate {

namespace {

// One NULL key in about this many rows, where a key may be NULL.
constexpr std::uint64_t NULL_KEY_ONE_IN = 10;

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

// The statement that reads up to `limit` distinct tuples of the key's
// referenced columns, none NULL.
std::string referenced_tuples_sql(model::Engine engine, const db::catalog::ForeignKeyConstraint& key,
                                  std::uint32_t limit) {
    std::string columns;
    std::string present;
    for (const auto& column : key.ref_columns) {
        if (!columns.empty()) {
            columns += ", ";
            present += " AND ";
        }
        columns += db::quote_ident(engine, column);
        present += db::quote_ident(engine, column) + " IS NOT NULL";
    }
    return fmt::format("SELECT DISTINCT {} FROM {} WHERE {} LIMIT {}", columns,
                       db::qualified_name(engine, key.ref_database, key.ref_table), present, limit);
}

} // namespace

asio::awaitable<std::expected<ReferencedKeys, std::string>>
ReferencedKeys::read(db::OpenConn conn, std::string database, std::string table,
                     std::vector<db::catalog::ColumnInfo> columns, std::vector<db::catalog::ForeignKeyConstraint> keys,
                     std::optional<std::size_t> numbered, std::uint32_t count) {
    ReferencedKeys referenced;
    referenced.m_filled.assign(columns.size(), false);
    for (const auto& key : keys) {
        if (key.database != database || key.table != table) continue;
        ReferencedKey entry{.positions = {}, .nullable = true, .tuples = {}};
        bool usable = true;
        for (const auto& name : key.columns) {
            const auto position = position_of(columns, name);
            if (!position || position == numbered || referenced.m_filled[*position]) {
                usable = false;
                break;
            }
            entry.positions.push_back(*position);
            entry.nullable = entry.nullable && columns[*position].nullable;
        }
        if (!usable) continue;
        ZC_CO_TRY(answer, db::Broker::fetch(conn, referenced_tuples_sql(conn.config.engine, key, count)));
        for (auto& row : answer->rows) {
            std::vector<std::string> tuple;
            for (std::size_t i = 0; i < entry.positions.size(); ++i)
                tuple.push_back(i < row.size() && row[i] ? std::move(*row[i]) : std::string());
            entry.tuples.push_back(std::move(tuple));
        }
        if (entry.tuples.empty() && !entry.nullable)
            co_return std::unexpected(
                fmt::format("`{}` has no rows for `{}`.{} to reference, so no rows were generated. Add rows to `{}` "
                            "first.",
                            key.ref_table, table, column_names(key.columns), key.ref_table));
        for (auto position : entry.positions)
            referenced.m_filled[position] = true;
        referenced.m_keys.push_back(std::move(entry));
    }
    co_return referenced;
}

bool ReferencedKeys::fills(std::size_t position) const {
    return position < m_filled.size() && m_filled[position];
}

void ReferencedKeys::fill(std::vector<model::Cell>& cells, XorShift& generator) const {
    for (const auto& key : m_keys) {
        const bool null = key.tuples.empty() || (key.nullable && generator.next() % NULL_KEY_ONE_IN == 0);
        const auto* tuple = null ? nullptr : &key.tuples[generator.next() % key.tuples.size()];
        for (std::size_t i = 0; i < key.positions.size(); ++i)
            cells[key.positions[i]] = tuple ? model::Cell((*tuple)[i]) : model::Cell();
    }
}

} // namespace zeradeza_client::tools::generate
