/*
 * Checks, one update at a time, whether an edited SQLite cell is shown as something other than its
 * stored value. The key and the edited cells are selected by the row's key in stored form, and the
 * first cell that db::sqlite_shows_other_text reports ends the check with the text refusal builds.
 * The code only reads, so it has to run before the change set's statements to hold them back.
 */
#include "tools/edit/shown_cells.hpp"

#include "db/sqltext/cell_placeholder.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"
#include "support/unicode_encoding.hpp"
#include "tools/browse/row_key.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::edit {
namespace {

using db::catalog::ColumnInfo;

// The result points into `columns`, so it is valid only while that vector lives unchanged. Names
// are compared byte for byte, and null means no column has the name.
const ColumnInfo* column_named(const std::vector<ColumnInfo>& columns, const std::string& name) {
    for (const auto& column : columns)
        if (column.name == name) return &column;
    return nullptr;
}

// Why the cell of `column` holding `stored`, held as `held` and read from a
// file of `encoding`, cannot be edited in the grid.
std::string refusal(const ColumnInfo& column, std::optional<db::ValueClass> held, const std::string& stored,
                    support::UnicodeEncoding encoding) {
    // A column `c` of type TEXT is named as `c` (TEXT); with no known type the parentheses are
    // left out too.
    const auto named =
        fmt::format("`{}`{}", column.name, column.data_type.empty() ? std::string() : " (" + column.data_type + ")");
    if (held == db::ValueClass::Blob)
        return fmt::format("{} holds a blob, {}, which the grid shows only as the text its bytes would read as, not as "
                           "the value; change it with a statement in the editor.",
                           named, db::message_value(stored, held));
    return fmt::format("{} holds a text that is not {}, {}, which the grid shows with U+FFFD in place of the bytes "
                       "that are not; change it with a statement in the editor.",
                       named, support::encoding_name(encoding), db::message_value(stored, std::nullopt, encoding));
}

} // namespace

asio::awaitable<std::expected<void, std::string>>
refuse_edits_of_other_text(db::OpenConn conn, db::Quoting quoting, ChangeSet changes, std::vector<ColumnInfo> columns) {
    const model::Engine engine = conn.config.engine;
    // Other engines pass at once, without a query.
    if (model::engine_family(engine) != model::EngineFamily::Sqlite) co_return std::expected<void, std::string>{};
    // `key` and the pointers in `edited` point into `columns`, which is a by-value parameter and
    // so lives in the coroutine frame across the awaits below.
    const auto* key = column_named(columns, changes.pk_column);
    if (key == nullptr) co_return std::expected<void, std::string>{};
    const std::string table = db::qualified_name(engine, changes.database, changes.table);
    const std::string key_ref = db::quote_ident(engine, key->name);
    for (const auto& update : changes.updates) {
        std::vector<const ColumnInfo*> edited;
        // The key is selected first, which puts the cell of edited[i] at position i + 1 of the
        // row; the loop over the cells below relies on this shift.
        std::string select = key_ref;
        for (const auto& [name, value] : update.set)
            if (const auto* column = column_named(columns, name)) {
                edited.push_back(column);
                select += ", " + db::quote_ident(engine, column->name);
            }
        // With no known column among the set ones there is no cell to check, so no query is sent.
        if (edited.empty()) continue;
        // A key the statements cannot compare is refused by them.
        auto operand = browse::row_key_operand(quoting, key->name, key->data_type, update.pk);
        if (!operand) continue;
        ZC_CO_TRY(read, db::Broker::query(
                            conn, fmt::format("SELECT {} FROM {} WHERE {} = {}", select, table, key_ref, *operand),
                            db::CellForm::Stored));
        if (read->rows.empty()) continue;
        const model::Row& row = read->rows.front();
        // The row must hold the key and one cell per edited column, or the indexing below would
        // not match.
        if (row.size() != edited.size() + 1) continue;
        for (std::size_t i = 0; i < edited.size(); ++i) {
            const auto& cell = row[i + 1];
            const auto held = read->class_at(0, i + 1);
            // A null cell has no text that could be shown differently, so it is tested before it
            // is dereferenced.
            if (!cell || !db::sqlite_shows_other_text(db::value_type_of(*edited[i]), held, *cell)) continue;
            // The key stands at position 0 of the select list, and the message names the row by
            // it.
            const std::size_t key_position[] = {0};
            co_return std::unexpected(db::in_row_by_key(read->columns, row, key_position,
                                                        refusal(*edited[i], held, *cell, read->text_encoding),
                                                        read->text_encoding));
        }
    }
    co_return std::expected<void, std::string>{};
}

} // namespace zeradeza_client::tools::edit
