/*
 * Turns the rows of a slice into INSERT statements and joins those of all its tables into one
 * script. For each table the script picks the columns the target accepts, puts the rows in loading
 * order and has the statements built from both. Failures travel up as text, and the first one ends
 * the work. The script is complete in memory before its file is created, so a value that cannot be
 * written leaves no file behind.
 */
#include "tools/subset/slice_script.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/comment_line.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/unicode_text.hpp"
#include "tools/subset/slice_file.hpp"
#include "tools/subset/slice_order.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

namespace zeradeza_client::tools::subset {

namespace {

// The two statements that frame the table blocks. Each brings its own line breaks: `on` starts
// with one, which leaves a blank line after the last INSERT.
struct CheckSwitch {
    std::string_view off;
    std::string_view on;
};

CheckSwitch foreign_key_switch(model::Engine engine) {
    switch (engine) {
    case model::Engine::MySql:
    case model::Engine::MariaDb:
        return {"SET FOREIGN_KEY_CHECKS = 0;\n", "\nSET FOREIGN_KEY_CHECKS = 1;\n"};
    case model::Engine::Sqlite:
        return {"PRAGMA foreign_keys = OFF;\n", "\nPRAGMA foreign_keys = ON;\n"};
    case model::Engine::ZeradEza:
    case model::Engine::ClickHouse:
        break;
    }
    // Both views are empty, so the script can append them without asking whether the engine has a
    // switch.
    return {};
}

} // namespace

// Positions run 0, 1, 2 and so on, so each equals its index and `writers` must follow the order of
// the slice's columns.
SliceColumns every_column(const TableSlice& slice, std::vector<db::ColumnWriter> writers) {
    SliceColumns columns{.positions = std::vector<std::size_t>(slice.columns.size()), .writers = std::move(writers)};
    std::iota(columns.positions.begin(), columns.positions.end(), std::size_t{0});
    return columns;
}

// The writers are looked up from the kept names, not from all columns, so they stay aligned with
// the positions. For columns id, total and note with total generated, the positions are 0 and 2
// and the writers are those of id and note.
SliceColumns script_columns(const db::Quoting& quoting, const TableSlice& slice,
                            const std::vector<db::catalog::ErColumn>& described) {
    SliceColumns columns;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < slice.columns.size(); ++i) {
        const auto& name = slice.columns[i];
        // The first column of the name, as its writer is found.
        const auto column = std::find_if(described.begin(), described.end(),
                                         [&](const db::catalog::ErColumn& each) { return each.name == name; });
        // A column that is not described is kept, since nothing marks it as generated.
        if (column != described.end() && column->generated) continue;
        columns.positions.push_back(i);
        names.push_back(name);
    }
    columns.writers = db::column_writers(quoting, names, described);
    return columns;
}

std::expected<std::vector<std::string>, std::string>
slice_insert_statements(const db::Quoting& quoting, std::string_view table, const TableSlice& slice,
                        std::span<const std::size_t> rows, const SliceColumns& columns, const SliceSizing& sizing,
                        support::UnicodeEncoding read_from) {
    std::vector<std::string> tuples;
    tuples.reserve(rows.size());
    for (auto position : rows) {
        // The classes may cover fewer rows than the slice has; a row past their end gets an empty
        // span instead of a read out of range.
        const auto classes = position < slice.classes.size()
                                 ? std::span<const std::optional<db::ValueClass>>(slice.classes[position])
                                 : std::span<const std::optional<db::ValueClass>>();
        auto tuple =
            db::value_tuple_at(quoting, columns.writers, slice.rows[position], columns.positions, classes, read_from);
        if (!tuple) {
            // The fallback counts from 1 in the slice's own row order, not in writing order:
            // position 4 is reported as "row 5".
            const auto where = db::row_by_key(slice.columns, slice.rows[position], slice.key_positions, read_from)
                                   .value_or(fmt::format("row {}", position + 1));
            return std::unexpected(fmt::format("In `{}`, {}: {}", table, where, tuple.error()));
        }
        tuples.push_back(std::move(*tuple));
    }
    const auto target = db::quote_ident(table);
    // The names follow the same positions as the cells of each tuple, which keeps every value
    // under its column.
    std::vector<std::string> names;
    for (auto position : columns.positions)
        names.push_back(slice.columns.at(position));
    const auto named = db::column_list(names);
    if (!sizing.limit)
        return db::batch_insert_statements(tuples, sizing.bound, target, named, db::TupleLayout::OnePerLine);
    // Tuples are numbered in writing order, so `at` goes through `rows` to reach the slice's row.
    // With rows 2, 0, 1 the first tuple belongs to slice row 2.
    const auto row_of = [&](std::size_t at) {
        return db::row_by_key(slice.columns, slice.rows[rows[at]], slice.key_positions, read_from)
            .value_or(fmt::format("the row at position {} of the slice", at + 1));
    };
    return db::sized_insert_statements(tuples, sizing.bound, *sizing.limit, table, row_of, target, named,
                                       db::TupleLayout::OnePerLine);
}

std::expected<std::string, std::string> slice_script_text(model::Engine engine, std::string_view database,
                                                          std::string_view start_table, std::string_view filter,
                                                          const std::vector<std::string>& tables,
                                                          const SliceState& state) {
    // A filter of nothing but white space counts as none, so the header line then has no WHERE.
    const auto condition = support::trim_white_space(filter);
    const auto where = condition.empty() ? std::string() : fmt::format(" WHERE {}", condition);
    std::string text =
        db::comment_line(fmt::format("-- A slice of `{}`, starting from `{}`{}.", database, start_table, where));
    text += "\n-- Written by ZeradEZA Client. Tables come parents first, so the rows load\n"
            "-- in order into a database that already has this schema.\n";
    // The literals are written with backslash escapes, which the opening
    // lines ask of a server set to read backslashes plainly, and in UTF-8,
    // which they ask the loading session to read whatever its client's
    // character set.
    text += db::loading_session_opening(engine);
    // The switch is nested inside the session's opening and closing lines: off after the opening,
    // on again before the closing.
    const auto checks = foreign_key_switch(engine);
    text += checks.off;
    for (const auto& table : tables) {
        // A listed table that the slice does not hold is skipped without a trace; one held with no
        // rows still gets its comment line, but no INSERT.
        const auto found = state.slice.find(table);
        if (found == state.slice.end()) continue;
        const auto& slice = found->second;
        text += '\n';
        text += db::comment_line(fmt::format("-- {}: {} row(s)", table, slice.rows.size()));
        text += '\n';
        // These are positions into the slice's rows, so the rows themselves are neither moved nor
        // copied.
        const auto order = order_slice_rows(table, slice, state.edges);
        // The script loads into the source's schema, so its columns are the
        // target's, and its texts are written for a file of the source's
        // encoding.
        const auto quoting = db::Quoting::default_mode(engine).with_text_encoding(state.text_encoding);
        const auto model = state.tables.find(table);
        // A table the model does not describe passes an empty list, so all its columns are named.
        const auto columns = script_columns(
            quoting, slice, model == state.tables.end() ? std::vector<db::catalog::ErColumn>{} : model->second.columns);
        auto statements = slice_insert_statements(quoting, table, slice, order, columns, {}, state.text_encoding);
        // One failing table discards the whole text, so a caller never receives a partial script.
        if (!statements) return std::unexpected(std::move(statements.error()));
        for (const auto& statement : *statements) {
            text += statement;
            text += ";\n";
        }
    }
    text += checks.on;
    text += db::loading_session_closing(engine);
    return text;
}

std::expected<void, std::string> write_slice_sql(const std::filesystem::path& path, model::Engine engine,
                                                 std::string_view database, std::string_view start_table,
                                                 std::string_view filter, const std::vector<std::string>& tables,
                                                 const SliceState& state) {
    const auto text = slice_script_text(engine, database, start_table, filter, tables, state);
    if (!text) return std::unexpected(fmt::format("{}, so no slice was written.", text.error()));
    auto file = create_slice_file(path);
    if (!file) return std::unexpected(std::move(file.error()));
    // The file removes itself unless it is finished.
    auto written = file->write(*text);
    if (!written) return std::unexpected(fmt::format("Could not write {}: {}", path_text(path), written.error()));
    // Finishing comes last, after the whole text is written; if it fails, the file still counts as
    // unfinished and the error reads like that of a failed write.
    auto finished = file->finish();
    if (!finished) return std::unexpected(fmt::format("Could not write {}: {}", path_text(path), finished.error()));
    return {};
}

} // namespace zeradeza_client::tools::subset
