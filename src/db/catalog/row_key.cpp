/*
 * Picks the key that a table can be paged by. The unique keys are read first, then a key is turned
 * into seekable parts or dropped whole as soon as one part cannot serve, and the best of the
 * survivors is kept. The choice itself is a pure function of the keys and columns, so it needs no
 * connection.
 */
#include "db/catalog/row_key.hpp"

#include "db/sqltext/column_type_map.hpp"
#include "support/co_try.hpp"

namespace zeradeza_client::db::catalog {

namespace {

// Compares names byte for byte. The pointer leads into the caller's vector and is valid only as
// long as that is; null means no such column.
const ColumnInfo* column_named(const std::vector<ColumnInfo>& columns, std::string_view name) {
    for (const auto& column : columns)
        if (column.name == name) return &column;
    return nullptr;
}

// The part as a key part to seek by, or none when it cannot serve.
std::optional<KeysetPart> seek_part(model::Engine engine, const UniqueKey& key, const UniqueKeyPart& part,
                                    const std::vector<ColumnInfo>& columns) {
    if (!part.column || part.prefix || !part.ordered || part.nullable) return std::nullopt;
    const auto* column = column_named(columns, *part.column);
    // SQLite's rowid (the key without an index) is never NULL, whatever
    // its column says.
    if (column == nullptr || (column->nullable && !key.index.empty())) return std::nullopt;
    if (model::engine_family(engine) == model::EngineFamily::MySqlWire) {
        const auto kind = read_column_type(model::Engine::MySql, column->data_type).kind;
        if (kind == ValueKind::Enum || kind == ValueKind::Set) return std::nullopt;
    }
    return KeysetPart{.column = *part.column, .descending = part.descending};
}

// The key's parts to seek by, or none when one of them cannot serve.
std::optional<std::vector<KeysetPart>> seek_parts(model::Engine engine, const UniqueKey& key,
                                                  const std::vector<ColumnInfo>& columns) {
    // A partial index leaves out rows, so paging by it would miss them.
    if (key.partial) return std::nullopt;
    std::vector<KeysetPart> parts;
    for (const auto& part : key.parts) {
        auto usable = seek_part(engine, key, part, columns);
        if (!usable) return std::nullopt;
        parts.push_back(std::move(*usable));
    }
    return parts;
}

} // namespace

std::optional<RowKey> row_key_from_unique_keys(const Quoting& quoting, const std::vector<UniqueKey>& keys,
                                               const std::vector<ColumnInfo>& columns) {
    std::optional<RowKey> best;
    bool best_primary = false;
    for (const auto& key : keys) {
        auto parts = seek_parts(quoting.engine(), key, columns);
        if (!parts || !seeks_keyset(quoting, *parts)) continue;
        // A primary key beats any other whatever its length; within the same rank only a strictly
        // shorter key wins, so the first listed stays on a tie. With unique (a, b), primary (x, y,
        // z) and unique (c), in that order and all usable, (a, b) is taken first, the primary
        // replaces it despite its three parts, and (c) does not displace the primary.
        if (!best || (key.primary && !best_primary) ||
            (key.primary == best_primary && parts->size() < best->parts.size())) {
            best = RowKey{.index = key.index, .parts = std::move(*parts)};
            best_primary = key.primary;
        }
    }
    return best;
}

asio::awaitable<std::expected<std::optional<RowKey>, std::string>>
fetch_row_key(OpenConn conn, std::string database, std::string table, std::vector<ColumnInfo> columns) {
    const Quoting quoting = conn.quoting();
    // The columns are lent, not moved, as the choice below reads them again.
    ZC_CO_TRY(keys, fetch_unique_keys(std::move(conn), std::move(database), std::move(table), columns));
    co_return row_key_from_unique_keys(quoting, *keys, columns);
}

} // namespace zeradeza_client::db::catalog
