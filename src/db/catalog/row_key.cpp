#include "db/catalog/row_key.hpp"

#include "db/connection/broker.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"

#include <algorithm>

namespace zeradeza_client::db::catalog {

namespace {

// One unique key as the catalogue lists it, whether or not it can serve.
struct Candidate {
    std::string index;
    bool primary = false;
    bool usable = true;
    std::vector<KeysetPart> parts;
};

const ColumnInfo* column_named(const std::vector<ColumnInfo>& columns, std::string_view name) {
    for (const auto& column : columns)
        if (column.name == name) return &column;
    return nullptr;
}

// The part of `row` of the MySQL-protocol answer, or none when it cannot
// serve: INDEX_NAME, COLUMN_NAME, COLLATION, SUB_PART, NULLABLE, INDEX_TYPE.
std::optional<KeysetPart> mysql_part(const model::Row& row, const std::vector<ColumnInfo>& columns) {
    const auto name = cell_value(row, 1);
    if (!name) return std::nullopt;
    const auto* column = column_named(columns, *name);
    const auto order = cell_text(row, 2);
    if (column == nullptr || column->nullable || cell_value(row, 3) ||
        support::ascii_iequals(cell_text(row, 4), "yes") || !support::ascii_iequals(cell_text(row, 5), "btree") ||
        (order != "A" && order != "D"))
        return std::nullopt;
    const auto kind = read_column_type(model::Engine::MySql, column->data_type).kind;
    if (kind == ValueKind::Enum || kind == ValueKind::Set) return std::nullopt;
    return KeysetPart{.column = *name, .descending = order == "D"};
}

// The part of `row` of the SQLite answer, or none when it cannot serve:
// index name, origin, cid, column name, desc, partial.
std::optional<KeysetPart> sqlite_part(const model::Row& row, const std::vector<ColumnInfo>& columns) {
    const auto name = cell_value(row, 3);
    // A negative cid is an expression (-2) or the rowid (-1).
    if (!name || cell_text(row, 2).starts_with('-') || !cell_is(row, 5, "0")) return std::nullopt;
    const auto* column = column_named(columns, *name);
    if (column == nullptr || column->nullable) return std::nullopt;
    return KeysetPart{.column = *name, .descending = cell_is(row, 4, "1")};
}

std::vector<Candidate> candidates(model::Engine engine, const model::QueryRows& answer,
                                  const std::vector<ColumnInfo>& columns) {
    const bool sqlite = model::engine_family(engine) == model::EngineFamily::Sqlite;
    std::vector<Candidate> found;
    for (const auto& row : answer.rows) {
        const auto index = cell_text(row, 0);
        if (found.empty() || found.back().index != index)
            found.push_back(Candidate{.index = index,
                                      .primary = sqlite ? cell_is(row, 1, "pk") : index == "PRIMARY",
                                      .usable = true,
                                      .parts = {}});
        auto part = sqlite ? sqlite_part(row, columns) : mysql_part(row, columns);
        if (part)
            found.back().parts.push_back(std::move(*part));
        else
            found.back().usable = false;
    }
    if (!sqlite) return found;
    // A rowid table's INTEGER PRIMARY KEY is the rowid itself: it has no
    // index of its own, and is never NULL.
    const bool pk_index = std::any_of(found.begin(), found.end(), [](const Candidate& c) { return c.primary; });
    const auto pk = std::count_if(columns.begin(), columns.end(),
                                  [](const ColumnInfo& column) { return support::ascii_iequals(column.key, "PRI"); });
    if (!pk_index && pk == 1) {
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [](const ColumnInfo& c) { return support::ascii_iequals(c.key, "PRI"); });
        found.insert(found.begin(), Candidate{.index = {},
                                              .primary = true,
                                              .usable = true,
                                              .parts = {KeysetPart{.column = column->name, .descending = false}}});
    }
    return found;
}

} // namespace

std::optional<std::string> row_key_sql(const Quoting& quoting, std::string_view database, std::string_view table) {
    switch (model::engine_family(quoting.engine())) {
    case model::EngineFamily::MySqlWire:
        return "SELECT INDEX_NAME, COLUMN_NAME, COLLATION, SUB_PART, NULLABLE, INDEX_TYPE FROM "
               "INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = " +
               sql_literal(quoting, database) + " AND TABLE_NAME = " + sql_literal(quoting, table) +
               " AND NON_UNIQUE = 0 ORDER BY INDEX_NAME, SEQ_IN_INDEX";
    case model::EngineFamily::Sqlite:
        return "SELECT il.name, il.origin, x.cid, x.name, x.\"desc\", il.partial FROM pragma_index_list(" +
               sql_literal(quoting, table) +
               ") il JOIN pragma_index_xinfo(il.name) x WHERE il.\"unique\" = 1 AND x.key = 1 ORDER BY il.name, "
               "x.seqno";
    case model::EngineFamily::ClickHouse:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<RowKey> row_key_from_rows(const Quoting& quoting, const model::QueryRows& answer,
                                        const std::vector<ColumnInfo>& columns) {
    const auto listed = candidates(quoting.engine(), answer, columns);
    const Candidate* best = nullptr;
    for (const auto& candidate : listed) {
        if (!candidate.usable || !seeks_keyset(quoting, candidate.parts)) continue;
        if (best == nullptr || (candidate.primary && !best->primary) ||
            (candidate.primary == best->primary && candidate.parts.size() < best->parts.size()))
            best = &candidate;
    }
    if (best == nullptr) return std::nullopt;
    return RowKey{.index = best->index, .parts = best->parts};
}

asio::awaitable<std::expected<std::optional<RowKey>, std::string>>
fetch_row_key(OpenConn conn, std::string database, std::string table, std::vector<ColumnInfo> columns) {
    const Quoting quoting = conn.quoting();
    auto sql = row_key_sql(quoting, database, table);
    if (!sql) co_return std::optional<RowKey>{};
    ZC_CO_TRY(answer, Broker::fetch(std::move(conn), std::move(*sql)));
    co_return row_key_from_rows(quoting, *answer, columns);
}

} // namespace zeradeza_client::db::catalog
