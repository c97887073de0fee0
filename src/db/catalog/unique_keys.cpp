/*
 * Builds one catalogue statement per engine family and folds its answer, one row per key part,
 * into keys that own their parts in order. The SELECT lists and the row readers are tied by
 * position, so a column added or moved in one must be matched in the other. The ORDER BY matters
 * as well, since the folding relies on the rows of an index being adjacent. The fetch runs these
 * steps in turn and hands over the caller's column list, which only the SQLite path consults.
 */
#include "db/catalog/unique_keys.hpp"

#include "db/connection/broker.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"
#include "support/decimal_cell.hpp"

#include <algorithm>

namespace zeradeza_client::db::catalog {

namespace {

// A row of the MySQL-protocol answer: INDEX_NAME, COLUMN_NAME, COLLATION,
// SUB_PART, NULLABLE, INDEX_TYPE.
UniqueKeyPart mysql_part(const model::Row& row) {
    const auto order = cell_text(row, 2);
    std::optional<std::size_t> prefix;
    // A NULL SUB_PART, or one that does not parse, leaves the prefix empty, which means the whole
    // value is compared; "10" gives a prefix of 10.
    if (auto sub_part = cell_value(row, 3))
        if (auto length = support::parse_unsigned_decimal(*sub_part)) prefix = static_cast<std::size_t>(*length);
    // Ordering needs both a BTREE index and a direction: BTREE with "D" is ordered and descending,
    // while a HASH index or a NULL collation is not ordered.
    return UniqueKeyPart{.column = cell_value(row, 1),
                         .prefix = prefix,
                         .descending = order == "D",
                         .ordered =
                             support::ascii_iequals(cell_text(row, 5), "btree") && (order == "A" || order == "D"),
                         .nullable = support::ascii_iequals(cell_text(row, 4), "yes")};
}

// A row of the SQLite answer: index name, origin, cid, column name, desc,
// partial.
UniqueKeyPart sqlite_part(const model::Row& row) {
    // A negative cid is an expression (-2) or the rowid (-1).
    auto column = cell_text(row, 2).starts_with('-') ? std::nullopt : cell_value(row, 3);
    return UniqueKeyPart{
        .column = std::move(column), .prefix = std::nullopt, .descending = cell_is(row, 4, "1"), .ordered = true};
}

} // namespace

std::optional<std::string> unique_keys_sql(const Quoting& quoting, std::string_view database, std::string_view table) {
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

std::vector<UniqueKey> unique_keys_from_rows(model::Engine engine, const model::QueryRows& answer,
                                             const std::vector<ColumnInfo>& columns) {
    const bool sqlite = model::engine_family(engine) == model::EngineFamily::Sqlite;
    std::vector<UniqueKey> found;
    for (const auto& row : answer.rows) {
        const auto index = cell_text(row, 0);
        // A key starts whenever the index name changes from the previous row: rows a, a, b give a
        // with two parts and b with one. Unsorted rows would split one index into several keys.
        if (found.empty() || found.back().index != index)
            found.push_back(UniqueKey{.index = index,
                                      .primary = sqlite ? cell_is(row, 1, "pk") : index == "PRIMARY",
                                      .partial = sqlite && !cell_is(row, 5, "0"),
                                      .parts = {}});
        found.back().parts.push_back(sqlite ? sqlite_part(row) : mysql_part(row));
    }
    if (!sqlite) return found;
    // A rowid table's INTEGER PRIMARY KEY is the rowid itself: it has no
    // index of its own, and is never NULL.
    const bool pk_index = std::any_of(found.begin(), found.end(), [](const UniqueKey& key) { return key.primary; });
    const auto is_pk = [](const ColumnInfo& column) { return support::ascii_iequals(column.key, "PRI"); };
    // Exactly one primary-key column is required: a primary key over two columns is never the
    // rowid, and a table without one has nothing to add.
    if (!pk_index && std::count_if(columns.begin(), columns.end(), is_pk) == 1) {
        const auto column = std::find_if(columns.begin(), columns.end(), is_pk);
        // The part's defaults suit the rowid: ordered, ascending and not nullable.
        found.insert(found.begin(),
                     UniqueKey{.index = {},
                               .primary = true,
                               .partial = false,
                               .parts = {UniqueKeyPart{.column = column->name, .prefix = std::nullopt}}});
    }
    return found;
}

asio::awaitable<std::expected<std::vector<UniqueKey>, std::string>>
fetch_unique_keys(OpenConn conn, std::string database, std::string table, std::vector<ColumnInfo> columns) {
    // Taken before conn is moved into the fetch, because the engine is needed again to read the
    // answer.
    const Quoting quoting = conn.quoting();
    auto sql = unique_keys_sql(quoting, database, table);
    // No statement means no unique keys, so the result is an empty list without a round trip, not
    // an error.
    if (!sql) co_return std::vector<UniqueKey>{};
    ZC_CO_TRY(answer, Broker::fetch(std::move(conn), std::move(*sql)));
    co_return unique_keys_from_rows(quoting.engine(), *answer, columns);
}

} // namespace zeradeza_client::db::catalog
