#include "tools/sync/data_sync.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/copy_select.hpp"
#include "db/catalog/file_quoting.hpp"
#include "db/catalog/kept_changes.hpp"
#include "db/catalog/server_set_columns.hpp"
#include "db/catalog/value_classes.hpp"
#include "db/connection/transaction.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

namespace zeradeza_client::tools::sync {

using db::catalog::KeyValue;
using db::catalog::KeyValueHash;

// Named rather than anonymous: the sync's frame keeps these types, which a
// file compiled in one batch with others may only do for types with linkage,
// and the other file of this folder has helpers of some of these names.
namespace data_sync_detail {

constexpr std::string_view DATA_SYNC = "Data synchronisation";
constexpr std::string_view IN_SYNC = "-- data is already in sync";

// One side read whole by `select_list` (copy_select_list: every column,
// those SELECT * leaves out too, so a row that differs only in an INVISIBLE
// column is found and written) with one row more than allowed, so an
// oversized table shows itself.
asio::awaitable<std::expected<model::QueryRows, std::string>>
fetch_sync_rows(db::OpenConn conn, std::string database, std::string table, std::string select_list) {
    const auto name = db::qualified_name(conn.config.engine, database, table);
    ZC_CO_TRY(rows, db::Broker::query(std::move(conn),
                                      fmt::format("SELECT {} FROM {} LIMIT {}", select_list, name, MAX_SYNC_ROWS + 1),
                                      db::CellForm::Stored));
    if (rows->rows.size() > MAX_SYNC_ROWS)
        co_return std::unexpected(
            fmt::format("`{}` has more than {} rows — too large for data sync", table, MAX_SYNC_ROWS));
    co_return std::move(*rows);
}

std::optional<std::size_t> position_of(const std::vector<std::string>& columns, const std::string& name) {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return i;
    return std::nullopt;
}

// The first of `columns` named `name` (exact bytes), as its writer is found.
const db::catalog::ColumnInfo* column_named(const std::vector<db::catalog::ColumnInfo>& columns,
                                            const std::string& name) {
    for (const auto& column : columns)
        if (column.name == name) return &column;
    return nullptr;
}

const model::Cell* key_cell(const model::Row& row, std::size_t key) {
    if (key >= row.size() || !row[key]) return nullptr;
    return &row[key];
}

model::Cell cell_at(const model::Row& row, std::size_t index) {
    return index < row.size() ? row[index] : model::Cell{};
}

struct Script {
    std::vector<std::string> statements;
    // By position in `statements`: the key of the row each one writes.
    std::vector<std::string> keys;
    std::int64_t inserts = 0;
    std::int64_t updates = 0;
    std::int64_t deletes = 0;
};

struct Sides {
    model::QueryRows source;
    model::QueryRows target;
    std::string key;
    std::size_t source_key = 0;
    std::size_t target_key = 0;
    // By position in `source.columns`: the writer of the target's column of
    // that name.
    std::vector<db::ColumnWriter> writers;
    // The class each cell is held in, where it is part of the value.
    db::catalog::CellClasses source_classes;
    db::catalog::CellClasses target_classes;
    // By position in `source.columns`: the target's column of that name is
    // generated, so no statement writes it; or the target's server stamps
    // it on UPDATE, so every UPDATE assigns it the source's value, and the
    // row ends as the source's rather than with the time of the sync.
    std::vector<bool> generated;
    std::vector<bool> stamped;
};

// `refusal` of a value of `row`, one of the rows of `rows`, told by the row's
// key at `key`.
std::string in_row(const model::QueryRows& rows, const model::Row& row, std::size_t key, std::string refusal) {
    const std::size_t positions[] = {key};
    return db::in_row_by_key(rows.columns, row, positions, std::move(refusal), rows.text_encoding);
}

// The refusal of a value held as bytes among the cells of source row `r`
// (a blob, or a text that is not UTF-8) that a statement may write into a
// target column that cannot hold it, before any statement is made. Such a
// value is never compared with the target's as a match first: bytes that
// are not UTF-8 and code units that are not UTF-16 may be spelled alike.
std::optional<std::string> refused_bytes(const Sides& sides, std::size_t r) {
    const auto& row = sides.source.rows[r];
    for (std::size_t i = 0; i < row.size() && i < sides.writers.size(); ++i) {
        if (sides.generated[i] || !row[i]) continue;
        const auto held = sides.source_classes.of(r, i);
        if (held != db::ValueClass::Blob && support::is_valid_utf8(*row[i])) continue;
        auto written = sides.writers[i].literal(row[i], db::ValueUse::Store, held, sides.source.text_encoding);
        if (!written) return in_row(sides.source, row, sides.source_key, std::move(written.error()));
    }
    return std::nullopt;
}

// The positions in `source.columns` that an INSERT writes.
std::vector<std::size_t> inserted_positions(const Sides& sides) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < sides.source.columns.size(); ++i)
        if (!sides.generated[i]) positions.push_back(i);
    return positions;
}

[[nodiscard]] std::expected<Script, std::string>
build_script(const db::Quoting& quoting, const std::string& target_name, const Sides& sides, bool include_deletes) {
    // The first value a column refuses, told by the row it is in.
    std::optional<std::string> refused;
    const auto literal = [&](const model::Cell& cell, std::size_t column, db::ValueUse use,
                             std::optional<db::ValueClass> held_as, const model::QueryRows& rows, const model::Row& row,
                             std::size_t key) {
        auto written = sides.writers.at(column).literal(cell, use, held_as, rows.text_encoding);
        if (written) return std::move(*written);
        if (!refused) refused = in_row(rows, row, key, std::move(written.error()));
        return std::string();
    };
    std::unordered_map<std::string, std::size_t> target_columns;
    for (std::size_t i = 0; i < sides.target.columns.size(); ++i)
        target_columns[sides.target.columns[i]] = i;
    // Where the target's key keeps classes, the integer 10 and the text '10'
    // are two rows there: each key is matched with the class it is held in
    // on the target (a source key, with the class it will be written in).
    // Elsewhere the text alone names the row, as the target compares it,
    // save a blob on a SQLite target, which keeps it a blob in a column of
    // any type, where it compares equal to no text. Any other target
    // converts every value into its column's type, so there the bytes alone
    // tell a value (a text written into a binary column is its bytes).
    const auto& key_writer = sides.writers.at(sides.source_key);
    const bool classed_keys = key_writer.keeps_classes();
    const bool keeps_blobs = model::engine_family(quoting.engine()) == model::EngineFamily::Sqlite;
    const auto only_blob = [keeps_blobs](std::optional<db::ValueClass> held) {
        return keeps_blobs && held == db::ValueClass::Blob ? held : std::nullopt;
    };
    const auto target_key_of = [&](std::size_t r, const std::string& text) {
        const auto held = sides.target_classes.of(r, sides.target_key);
        return KeyValue(text, classed_keys ? held : only_blob(held));
    };
    // A source value lands in the class it is held in, where the target's
    // column keeps classes: a text '5' of a TEXT column stays a text.
    const auto source_key_of = [&](std::size_t r, const std::string& text) {
        if (!classed_keys) return KeyValue(text, only_blob(sides.source_classes.of(r, sides.source_key)));
        return KeyValue(text, key_writer.stored_class(text, sides.source_classes.held(r, sides.source_key)));
    };
    // Later rows of the same key win, as the map is filled in read order;
    // rows by position in `target.rows`.
    std::unordered_map<KeyValue, std::size_t, KeyValueHash> target_rows;
    std::vector<const KeyValue*> target_keys;
    for (std::size_t r = 0; r < sides.target.rows.size(); ++r)
        if (const auto* key = key_cell(sides.target.rows[r], sides.target_key)) {
            auto [at, inserted] = target_rows.insert_or_assign(target_key_of(r, **key), r);
            if (inserted) target_keys.push_back(&at->first);
        }

    Script script;
    const auto quoted_key = db::quote_ident(sides.key);
    const auto inserted = inserted_positions(sides);
    std::vector<std::string> inserted_names;
    std::vector<db::ColumnWriter> inserted_writers;
    for (auto i : inserted) {
        inserted_names.push_back(sides.source.columns[i]);
        inserted_writers.push_back(sides.writers[i]);
    }
    const auto columns = db::column_list(inserted_names);
    std::unordered_set<KeyValue, KeyValueHash> source_keys;
    for (std::size_t r = 0; r < sides.source.rows.size(); ++r) {
        const auto& row = sides.source.rows[r];
        const auto* key = key_cell(row, sides.source_key);
        if (!key) continue;
        if (auto bytes = refused_bytes(sides, r)) return std::unexpected(std::move(*bytes));
        auto source_key = source_key_of(r, **key);
        // Two source rows told apart only by a class the target's key does
        // not keep would both be written to one row there.
        if (!source_keys.insert(source_key).second)
            return std::unexpected(fmt::format("Two source rows have keys that the target's `{}` holds as one "
                                               "value, {}, so the target cannot hold both rows.",
                                               sides.key,
                                               db::message_value(**key, std::nullopt, sides.source.text_encoding)));
        auto found = target_rows.find(source_key);
        const auto held = sides.source_classes.held_row(r, row.size());
        if (found == target_rows.end()) {
            auto tuple = db::value_tuple_at(quoting, inserted_writers, row, inserted, held, sides.source.text_encoding);
            if (!tuple) return std::unexpected(in_row(sides.source, row, sides.source_key, std::move(tuple.error())));
            script.statements.push_back(fmt::format("INSERT INTO {} ({}) VALUES {};", target_name, columns, *tuple));
            script.keys.push_back(**key);
            ++script.inserts;
            continue;
        }
        // The columns to assign, by position; a stamped column is assigned
        // even when equal, but only a difference makes a statement.
        std::vector<std::size_t> assigned;
        bool differs = false;
        const auto target_row = found->second;
        for (std::size_t i = 0; i < sides.source.columns.size(); ++i) {
            const auto& name = sides.source.columns[i];
            if (name == sides.key || sides.generated[i]) continue;
            auto at = target_columns.find(name);
            const bool present = at != target_columns.end();
            const auto target_value = present ? cell_at(sides.target.rows[target_row], at->second) : model::Cell{};
            // One value is the same bytes, in a class SQLite finds equal;
            // where the target's column keeps classes, the source value's
            // is the one it would be written in.
            const auto target_class = present ? sides.target_classes.of(target_row, at->second) : std::nullopt;
            const auto& writer = sides.writers[i];
            const auto source_class = writer.keeps_classes() && cell_at(row, i)
                                          ? writer.stored_class(*cell_at(row, i), held[i])
                                          : sides.source_classes.of(r, i);
            const bool equal = cell_at(row, i) == target_value &&
                               (!keeps_blobs || db::catalog::same_class(source_class, target_class));
            if (equal && !sides.stamped[i]) continue;
            differs = differs || !equal;
            assigned.push_back(i);
        }
        if (!differs) continue;
        std::string assignments;
        for (auto i : assigned) {
            if (!assignments.empty()) assignments += ", ";
            assignments +=
                db::quote_ident(sides.source.columns[i]) + " = " +
                literal(cell_at(row, i), i, db::ValueUse::Store, held[i], sides.source, row, sides.source_key);
        }
        script.statements.push_back(fmt::format("UPDATE {} SET {} WHERE {} = {};", target_name, assignments, quoted_key,
                                                literal(*key, sides.source_key, db::ValueUse::Compare,
                                                        sides.target_classes.of(found->second, sides.target_key),
                                                        sides.source, row, sides.source_key)));
        script.keys.push_back(**key);
        ++script.updates;
        if (refused) return std::unexpected(std::move(*refused));
    }
    if (include_deletes)
        for (const auto* key : target_keys)
            if (!source_keys.contains(*key)) {
                const auto target_row = target_rows.at(*key);
                const auto key_class = sides.target_classes.of(target_row, sides.target_key);
                script.statements.push_back(
                    fmt::format("DELETE FROM {} WHERE {} = {};", target_name, quoted_key,
                                literal(key->text, sides.source_key, db::ValueUse::Compare, key_class, sides.target,
                                        sides.target.rows[target_row], sides.target_key)));
                script.keys.push_back(key->text);
                ++script.deletes;
                if (refused) return std::unexpected(std::move(*refused));
            }
    if (script.statements.empty()) {
        script.statements.emplace_back(IN_SYNC);
        script.keys.emplace_back();
    }
    return script;
}

// What apply_script needs besides the statements.
struct Applying {
    const Script* script = nullptr;
    std::string table;
    std::string key_column;
    // The target table when its engine cannot roll back.
    std::optional<db::catalog::KeptTable> kept;
};

// The refusal of the first statement longer than the target session takes,
// before any is sent.
std::optional<std::string> oversized_statement(const Applying& applying, const db::StatementLimit& limit) {
    const auto bound = db::InsertBound::for_session(1, limit);
    const auto& statements = applying.script->statements;
    for (std::size_t i = 0; i < statements.size(); ++i)
        if (statements[i].size() > bound.bytes)
            return db::oversized_row_text(applying.table,
                                          db::row_with_key(applying.key_column, applying.script->keys[i]),
                                          statements[i].size(), limit);
    return std::nullopt;
}

// The text of a statement that failed after `ran` others, with what the
// target kept of them where its rollback did not undo everything.
std::string kept_failure(std::string failure, db::Undone undone, const Applying& applying, std::uint64_t ran) {
    if (!db::catalog::changes_stayed(undone, applying.kept)) return failure;
    if (applying.kept && ran != 0)
        return db::catalog::with_kept(failure, db::catalog::kept_statements_text(*applying.kept, ran));
    if (undone == db::Undone::AllButKept) return db::catalog::with_kept(failure, db::catalog::kept_somewhere_text());
    return failure;
}

// Every statement in one transaction; comment lines are skipped. A row too
// long for the target session is refused before anything is sent.
asio::awaitable<std::expected<void, std::string>> apply_script(db::OpenConn target, Applying applying,
                                                               DataSyncResult* result) {
    ZC_CO_TRY(transaction, db::Broker::begin(std::move(target)));
    const auto limit = co_await transaction->statement_limit();
    if (auto refused = oversized_statement(applying, limit)) {
        co_await db::Transaction::rollback(std::move(*transaction));
        result->applied = 0;
        result->errors.push_back(std::move(*refused));
        co_return std::expected<void, std::string>{};
    }
    for (const auto& statement : applying.script->statements) {
        if (support::trim_white_space(statement).starts_with("--")) continue;
        auto executing = transaction->execute(statement);
        auto done = co_await std::move(executing);
        if (!done) {
            auto rolling_back = db::Transaction::rollback(std::move(*transaction));
            const auto undone = co_await std::move(rolling_back);
            result->errors.push_back(kept_failure(std::move(done.error()), undone, applying, result->applied));
            // Each statement writes one row of the target table, so those
            // that ran are what it kept when it cannot roll back.
            if (!applying.kept || !db::catalog::changes_stayed(undone, applying.kept)) result->applied = 0;
            co_return std::expected<void, std::string>{};
        }
        ++result->applied;
    }
    ZC_CO_TRY(committed, db::Transaction::commit(std::move(*transaction)));
    co_return std::expected<void, std::string>{};
}

// The refusal of a side whose columns changed between the listing of its
// columns and the reading of its rows; none when they match or the side
// brought no names.
std::optional<std::string> changed_side(const std::string& table, const std::vector<db::catalog::ColumnInfo>& listed,
                                        const model::QueryRows& rows) {
    if (rows.columns.empty()) return std::nullopt;
    auto text = db::catalog::changed_columns(table, db::catalog::copy_select_names(listed), rows.columns);
    if (!text) return std::nullopt;
    return *text + " Nothing was synchronised; run the sync again.";
}

} // namespace data_sync_detail

asio::awaitable<std::expected<DataSyncResult, std::string>> run_data_sync(db::Broker& broker, DataSyncRequest request) {
    db::GuardRequest guard{.clickhouse_label = data_sync_detail::DATA_SYNC,
                           .writes = request.apply,
                           .confirm_production = request.confirm_production};
    ZC_CO_TRY(ends, db::guarded_ends(broker, request.source_id, request.target_id, guard));
    const db::OpenConn& source = ends->source;
    const db::OpenConn& target = ends->target;

    ZC_CO_TRY(columns, db::catalog::fetch_columns(source, request.source_db, request.table));
    for (const auto& column : *columns)
        if (const auto kind = db::textless_kind(source.config.engine, column.data_type))
            co_return std::unexpected(fmt::format("`{}` has a {} column (`{}` {}), which this sync cannot compare or "
                                                  "carry without corrupting it.",
                                                  request.table, *kind, column.name, column.data_type));
    // MariaDB puts a system-versioned table's ROW END column into its
    // primary key, so that the versions of a row differ in it; every
    // current row, which is all a read brings, holds the same ROW END, so
    // the key declared without it names one row.
    std::vector<const db::catalog::ColumnInfo*> keys;
    for (const auto& column : *columns)
        if (support::ascii_iequals(column.key, "PRI") && column.system_time != db::catalog::SystemTime::RowEnd)
            keys.push_back(&column);
    if (keys.size() != 1)
        co_return std::unexpected(std::string("Data sync needs a single-column primary key on the table."));

    data_sync_detail::Sides sides;
    sides.key = keys.front()->name;
    ZC_CO_TRY(target_columns, db::catalog::fetch_columns(target, request.target_db, request.table));
    // Where a SQLite column keeps each value's class, the class is read with
    // the rows: the integer 5 and the text '5' show alike but differ, as do
    // a blob and the text of the same bytes in a column of any type.
    const auto source_classed = db::catalog::classed_columns(source.config.engine, *columns);
    const auto target_classed = db::catalog::classed_columns(target.config.engine, *target_columns);
    ZC_CO_TRY(source_rows,
              data_sync_detail::fetch_sync_rows(source, request.source_db, request.table,
                                                db::catalog::copy_select_list(source.config.engine, *columns)));
    sides.source = std::move(*source_rows);
    sides.source_classes = db::catalog::take_classes(sides.source, source_classed);
    ZC_CO_TRY(target_rows,
              data_sync_detail::fetch_sync_rows(target, request.target_db, request.table,
                                                db::catalog::copy_select_list(target.config.engine, *target_columns)));
    sides.target = std::move(*target_rows);
    sides.target_classes = db::catalog::take_classes(sides.target, target_classed);
    // The key, the refusals and the writers follow the column lists read
    // before the rows; a side changed in between would have its values
    // compared with, and written into, other columns. A side without rows
    // may bring no names to check.
    if (auto refused = data_sync_detail::changed_side(request.table, *columns, sides.source))
        co_return std::unexpected(std::move(*refused));
    if (auto refused = data_sync_detail::changed_side(request.table, *target_columns, sides.target))
        co_return std::unexpected(std::move(*refused));
    // A side without rows brings no column names with it; the catalogue
    // gives them, so an empty table is synced rather than refused.
    if (sides.source.rows.empty() && sides.source.columns.empty())
        for (const auto& column : *columns)
            sides.source.columns.push_back(column.name);
    if (sides.target.rows.empty() && sides.target.columns.empty())
        for (const auto& column : *target_columns)
            sides.target.columns.push_back(column.name);
    // A text is written as the target's file holds text.
    ZC_CO_TRY(target_quoting, db::catalog::fetch_quoting(target));
    sides.writers = db::column_writers(*target_quoting, sides.source.columns, *target_columns);
    sides.generated = db::catalog::generated_by_name(target.config.engine, sides.source.columns, *target_columns);
    for (const auto& name : sides.source.columns) {
        const auto* column = data_sync_detail::column_named(*target_columns, name);
        sides.stamped.push_back(column && db::catalog::is_stamped_on_update(target.config.engine, *column));
    }
    auto source_key = data_sync_detail::position_of(sides.source.columns, sides.key);
    if (!source_key) co_return std::unexpected(std::string("primary key not found in source result"));
    // The later of two equal names wins, as in the target's column map.
    std::optional<std::size_t> target_key;
    for (std::size_t i = 0; i < sides.target.columns.size(); ++i)
        if (sides.target.columns[i] == sides.key) target_key = i;
    if (!target_key) co_return std::unexpected(std::string("primary key not found in target"));
    sides.source_key = *source_key;
    sides.target_key = *target_key;

    const auto engine = target.config.engine;
    auto built = data_sync_detail::build_script(
        *target_quoting, db::qualified_name(engine, request.target_db, request.table), sides, request.include_deletes);
    if (!built) co_return std::unexpected(std::move(built.error()));
    auto& script = *built;
    DataSyncResult result;
    result.statement_count = static_cast<std::int64_t>(script.statements.size());
    result.inserts = script.inserts;
    result.updates = script.updates;
    result.deletes = script.deletes;
    if (request.apply) {
        // A catalogue that cannot say leaves the ROLLBACK's warning to tell.
        auto reading = db::catalog::fetch_kept_table(target, request.target_db, request.table);
        auto kept = co_await std::move(reading);
        ZC_CO_TRY(applied, data_sync_detail::apply_script(
                               target,
                               data_sync_detail::Applying{.script = &script,
                                                          .table = request.table,
                                                          .key_column = sides.key,
                                                          .kept = kept ? std::move(*kept) : std::nullopt},
                               &result));
    }
    if (script.statements.size() > PREVIEW_LIMIT) script.statements.resize(PREVIEW_LIMIT);
    result.statements = std::move(script.statements);
    co_return result;
}

} // namespace zeradeza_client::tools::sync
