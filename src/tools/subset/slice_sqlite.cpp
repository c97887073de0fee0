#include "tools/subset/slice_sqlite.hpp"

#include "db/connection/broker.hpp"
#include "db/connection/transaction.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"
#include "support/unicode_encoding.hpp"
#include "support/unicode_text.hpp"
#include "tools/subset/slice_file.hpp"
#include "tools/subset/slice_order.hpp"
#include "tools/subset/slice_script.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

namespace zeradeza_client::tools::subset {

namespace {

const db::catalog::ErColumn* find_column(const db::catalog::ErTable* table, std::string_view name) {
    if (table == nullptr) return nullptr;
    for (const auto& column : table->columns)
        if (column.name == name) return &column;
    return nullptr;
}

const db::catalog::ErTable* find_table(const SliceState& state, std::string_view name) {
    const auto found = state.tables.find(name);
    return found == state.tables.end() ? nullptr : &found->second;
}

// What lets a parent column anchor a foreign key in SQLite.
enum class Anchor { None, PrimaryKey, Unique };

Anchor key_anchor(const db::catalog::ErTable* parent, std::string_view column_name) {
    if (parent == nullptr) return Anchor::None;
    const auto keys = std::count_if(parent->columns.begin(), parent->columns.end(), [](const auto& c) { return c.pk; });
    const auto* column = find_column(parent, column_name);
    if (column == nullptr) return Anchor::None;
    if (keys == 1 && column->pk) return Anchor::PrimaryKey;
    return column->unique ? Anchor::Unique : Anchor::None;
}

// The CREATE TABLE and the INSERT statements of one table of the slice.
std::expected<std::vector<std::string>, std::string> table_statements(const db::Quoting& quoting,
                                                                      const std::string& table, const TableSlice& slice,
                                                                      const SliceState& state,
                                                                      const db::StatementLimit& limit) {
    auto create = slice_table_sql(table, slice, state);
    if (!create) return std::unexpected(fmt::format("{}, so no slice was written.", create.error()));
    std::vector<std::string> statements{std::move(*create)};
    const auto order = order_slice_rows(table, slice, state.edges);
    // Each value is written for the column the file declares.
    auto columns = slice_file_columns(table, slice, state);
    if (!columns) return std::unexpected(std::move(columns.error()));
    const SliceSizing sizing{.bound = db::InsertBound::for_session(SLICE_INSERT_ROWS, limit), .limit = limit};
    // Every column, generated ones too: the file holds them as plain
    // columns with the values the source computed.
    auto inserts = slice_insert_statements(quoting, table, slice, order,
                                           every_column(slice, db::column_writers(quoting, slice.columns, *columns)),
                                           sizing, state.text_encoding);
    if (!inserts) return std::unexpected(fmt::format("{}, so no slice was written.", inserts.error()));
    for (auto& insert : *inserts)
        statements.push_back(std::move(insert));
    return statements;
}

// The slice's tables, created and filled in one transaction whose
// foreign-key checks are off, so the order of tables and rows cannot make an
// INSERT fail; a failed table rolls it back. The file stores its text in the
// source's encoding, as a copy of a SQLite file does, so every text of the
// slice, also one that is not valid text there, arrives byte for byte.
asio::awaitable<std::expected<void, std::string>>
fill_slice_file(db::OpenConn conn, const std::vector<std::string>& tables, const SliceState& state) {
    const auto quoting = conn.quoting().with_text_encoding(state.text_encoding);
    ZC_CO_TRY(transaction, db::Broker::begin(std::move(conn), "PRAGMA foreign_keys = OFF"));
    const auto limit = co_await transaction->statement_limit();
    // The file is still empty, so the session that makes its first table
    // gives it its encoding.
    std::optional<std::string> failure;
    if (support::is_utf16(state.text_encoding)) {
        auto encoding =
            transaction->execute(fmt::format("PRAGMA encoding = '{}'", support::encoding_name(state.text_encoding)));
        auto set = co_await std::move(encoding);
        if (!set) failure = std::move(set.error());
    }
    for (const auto& table : tables) {
        if (failure) break;
        const auto found = state.slice.find(table);
        if (found == state.slice.end()) continue;
        auto statements = table_statements(quoting, table, found->second, state, limit);
        if (!statements) failure = std::move(statements.error());
        for (std::size_t i = 0; !failure && i < statements->size(); ++i) {
            auto running = transaction->execute(std::move((*statements)[i]));
            auto ran = co_await std::move(running);
            if (!ran) failure = std::move(ran.error());
        }
    }
    if (failure) {
        auto rolling_back = db::Transaction::rollback(std::move(*transaction));
        co_await std::move(rolling_back);
        co_return std::unexpected(std::move(*failure));
    }
    auto committing = db::Transaction::commit(std::move(*transaction));
    co_return co_await std::move(committing);
}

// Opens the file's connection and writes the slice on one of its sessions;
// the caller removes the connection.
asio::awaitable<std::expected<void, std::string>> write_through_broker(db::Broker& broker, model::ConnConfig record,
                                                                       const std::vector<std::string>& tables,
                                                                       const SliceState& state) {
    const auto id = record.id;
    ZC_CO_TRY(connected, broker.connect(std::move(record)));
    // The file's own connection is writable and not production, so this
    // never refuses; it keeps the rule that every data-tool write is guarded.
    ZC_CO_TRY(conn, db::guarded_connection(broker, id, db::GuardRequest{}));
    auto filling = fill_slice_file(std::move(*conn), tables, state);
    co_return co_await std::move(filling);
}

} // namespace

std::string sqlite_type_family(std::string_view type) {
    const auto trimmed = support::trim_white_space(type);
    // No type: the column keeps the class each value was written with,
    // which TEXT would turn into text.
    if (trimmed.empty()) return {};
    if (db::sqlite_takes_type_name(trimmed)) return std::string(trimmed);
    const auto upper = support::ascii_upper(trimmed);
    const auto has = [&](std::string_view part) { return upper.find(part) != std::string::npos; };
    if (has("INT")) return "INTEGER";
    if (has("CHAR") || has("TEXT") || has("CLOB") || has("STRING") || upper.starts_with("ENUM") ||
        upper.starts_with("SET"))
        return "TEXT";
    if (has("REAL") || has("FLOA") || has("DOUB")) return "REAL";
    if (has("DEC") || has("NUM")) return "NUMERIC";
    return "TEXT";
}

model::ConnConfig slice_file_record(const std::filesystem::path& path) {
    model::ConnConfig record;
    record.id = "__slice__:" + path_text(path);
    record.name = "slice";
    record.engine = model::Engine::Sqlite;
    record.path = path_text(path);
    record.environment = model::Environment::Dev;
    return record;
}

std::expected<std::vector<db::catalog::ColumnInfo>, std::string>
slice_file_columns(std::string_view table, const TableSlice& slice, const SliceState& state) {
    const auto* er_table = find_table(state, table);
    const auto source_engine = state.source.config.engine;
    std::vector<db::catalog::ColumnInfo> columns;
    for (const auto& name : slice.columns) {
        const auto* column = find_column(er_table, name);
        db::catalog::ColumnInfo declared{
            .name = name, .data_type = "TEXT", .nullable = true, .key = {}, .default_value = {}, .extra = {}};
        if (column == nullptr) {
            columns.push_back(std::move(declared));
            continue;
        }
        declared.nullable = column->nullable;
        if (source_engine == model::Engine::Sqlite) {
            declared.data_type = sqlite_type_family(db::value_type_of(*column));
        } else {
            auto type = db::target_column_type(
                source_engine, db::Quoting::default_mode(model::Engine::Sqlite),
                db::SourceColumn{
                    .name = name, .type = column->data_type, .nullable = column->nullable, .key = column->pk});
            if (!type) return std::unexpected(std::move(type.error()));
            declared.data_type = std::move(*type);
        }
        columns.push_back(std::move(declared));
    }
    return columns;
}

std::expected<std::string, std::string> slice_table_sql(std::string_view table, const TableSlice& slice,
                                                        const SliceState& state) {
    const auto* er_table = find_table(state, table);
    auto columns = slice_file_columns(table, slice, state);
    if (!columns) return std::unexpected(std::move(columns.error()));
    std::vector<std::string> definitions;
    for (const auto& column : *columns)
        definitions.push_back(fmt::format("{}{}{}{}", db::quote_ident(column.name), column.data_type.empty() ? "" : " ",
                                          column.data_type, column.nullable ? "" : " NOT NULL"));
    if (!slice.key_positions.empty()) {
        std::vector<std::string> keys;
        for (auto position : slice.key_positions)
            keys.push_back(db::quote_ident(slice.columns[position]));
        definitions.push_back(fmt::format("PRIMARY KEY ({})", fmt::join(keys, ", ")));
    }
    // A parent column that anchors a foreign key through a unique index of
    // the source must be unique here too, or SQLite refuses every later
    // change of the child's rows with "foreign key mismatch".
    std::vector<std::string> unique;
    for (const auto& edge : state.edges) {
        if (edge.ref_table != table || !state.slice.contains(edge.table)) continue;
        if (key_anchor(er_table, edge.ref_column) != Anchor::Unique) continue;
        if (!column_position(slice.columns, edge.ref_column)) continue;
        auto clause = fmt::format("UNIQUE ({})", db::quote_ident(edge.ref_column));
        if (std::find(unique.begin(), unique.end(), clause) == unique.end()) unique.push_back(std::move(clause));
    }
    definitions.insert(definitions.end(), unique.begin(), unique.end());
    for (const auto& edge : state.edges) {
        if (edge.table != table || !state.slice.contains(edge.ref_table)) continue;
        if (key_anchor(find_table(state, edge.ref_table), edge.ref_column) == Anchor::None) continue;
        definitions.push_back(fmt::format("FOREIGN KEY ({}) REFERENCES {} ({})", db::quote_ident(edge.column),
                                          db::quote_ident(edge.ref_table), db::quote_ident(edge.ref_column)));
    }
    return fmt::format("CREATE TABLE {} ({})", db::quote_ident(table), fmt::join(definitions, ", "));
}

asio::awaitable<std::expected<void, std::string>> write_slice_sqlite(db::Broker& broker, std::filesystem::path path,
                                                                     const std::vector<std::string>& tables,
                                                                     const SliceState& state) {
    {
        // Taken at once and left empty, so the path is ours and SQLite finds
        // an existing database file.
        auto file = create_slice_file(path);
        if (!file) co_return std::unexpected(std::move(file.error()));
        auto closed = file->finish();
        if (!closed) co_return std::unexpected(fmt::format("Could not create {}: {}", path_text(path), closed.error()));
    }
    auto record = slice_file_record(path);
    const auto id = record.id;
    auto writing = write_through_broker(broker, std::move(record), tables, state);
    auto written = co_await std::move(writing);
    auto disconnecting = broker.disconnect(id);
    co_await std::move(disconnecting);
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        co_return std::unexpected(std::move(written.error()));
    }
    co_return std::expected<void, std::string>{};
}

} // namespace zeradeza_client::tools::subset
