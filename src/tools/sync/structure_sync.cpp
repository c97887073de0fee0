#include "tools/sync/structure_sync.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/create_table_sql.hpp"
#include "db/catalog/generated_columns.hpp"
#include "db/catalog/object_reader.hpp"
#include "db/catalog/sequences.hpp"
#include "db/catalog/server_set_columns.hpp"
#include "db/catalog/text_storage.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/comment_line.hpp"
#include "db/sqltext/generation_expression.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <map>
#include <set>

namespace zeradeza_client::tools::sync {

namespace {

using db::catalog::ColumnInfo;

constexpr std::string_view STRUCTURE_SYNC = "Structure synchronisation";

// The type a message names: an ANY column of a STRICT table says so, as it
// differs from the ANY of an ordinary table.
std::string type_or_text(const ColumnInfo& column) {
    if (db::value_type_of(column) != column.data_type) return column.data_type + " (STRICT)";
    return column.data_type.empty() ? std::string("TEXT") : column.data_type;
}

// The type for comparison: lower case, and an integer type's display width
// dropped, since int(11) and int hold the same values.
std::string comparable_type(std::string_view type) {
    auto lower = support::ascii_lower(type);
    for (std::string_view base : {"tinyint", "smallint", "mediumint", "integer", "bigint", "int"}) {
        if (!lower.starts_with(base) || lower.size() <= base.size() || lower[base.size()] != '(') continue;
        const auto close = lower.find(')', base.size());
        if (close == std::string::npos) break;
        return lower.substr(0, base.size()) + lower.substr(close + 1);
    }
    return lower;
}

// " INVISIBLE" for a column SELECT * is to leave out on the target: one
// the source declares so, on a target that has the mark.
std::string invisible_mark(model::Engine source_engine, model::Engine target_engine, const ColumnInfo& column) {
    return model::is_mysql_wire(target_engine) && db::catalog::is_invisible(source_engine, column.extra) ? " INVISIBLE"
                                                                                                         : "";
}

// The MODIFY COLUMN that gives the target's column the source's type,
// nullability, default, AUTO_INCREMENT and INVISIBLE mark and, for a
// generated column, its `generation`.
[[nodiscard]] std::expected<std::string, std::string>
modify_column(model::Engine source_engine, const db::Quoting& target, std::string_view target_name,
              const ColumnInfo& column, std::string_view type, std::string_view generation) {
    auto line = fmt::format("ALTER TABLE {} MODIFY COLUMN {} {}", target_name, db::quote_ident(column.name), type);
    if (!generation.empty()) line += fmt::format(" {}", generation);
    if (!column.nullable) line += " NOT NULL";
    auto clause = db::catalog::default_clause(source_engine, target, column, type);
    if (!clause) return std::unexpected(std::move(clause.error()));
    line += *clause;
    if (db::catalog::is_auto_increment(source_engine, column)) line += " AUTO_INCREMENT";
    line += invisible_mark(source_engine, target.engine(), column);
    return line + ";";
}

// The role a source column's system versioning has on the target: its own
// where the target keeps row versions (a MariaDB target, or a target
// column that is itself a ROW START or ROW END one), and none elsewhere,
// where it is an ordinary column holding the values.
db::catalog::SystemTime system_time_on_target(model::Engine target_engine, const ColumnInfo& column,
                                              const ColumnInfo* target_column) {
    if (db::catalog::declares_system_versioning(target_engine) ||
        (target_column != nullptr && db::catalog::is_system_time(*target_column)))
        return column.system_time;
    return db::catalog::SystemTime::None;
}

// How a message names a column's system versioning role: its label, or
// "an ordinary column" for one without.
std::string system_time_role(const ColumnInfo& column) {
    return db::catalog::is_system_time(column) ? "the " + db::catalog::system_time_label(column)
                                               : fmt::format("the ordinary column `{}`", column.name);
}

// The column's type as the target declares it (within one family, the
// source's value type, which may be empty).
[[nodiscard]] std::expected<std::string, std::string>
declared_type(model::Engine source_engine, const db::Quoting& target, const ColumnInfo& column) {
    return db::target_column_type(source_engine, target,
                                  db::SourceColumn{.name = column.name,
                                                   .type = db::value_type_of(column),
                                                   .nullable = column.nullable,
                                                   .key = support::ascii_iequals(column.key, "PRI")});
}

std::string or_text(std::string type) {
    return type.empty() ? std::string("TEXT") : type;
}

// A column's type for a message, with how it is generated as its own
// engine writes it.
std::string described(model::Engine engine, const ColumnInfo& column, const db::catalog::GeneratedColumns& generated) {
    auto text = type_or_text(column);
    if (db::catalog::is_system_time(column)) return text + " " + db::catalog::system_time_clause(column);
    if (!db::catalog::is_generated(engine, column)) return text;
    const auto* known = db::catalog::generated_named(generated, column.name);
    return fmt::format("{} GENERATED ALWAYS AS ({}) {}", text, known ? known->expression : std::string("?"),
                       db::catalog::is_stored_generated(engine, column) ? "STORED" : "VIRTUAL");
}

asio::awaitable<std::expected<std::vector<std::string>, std::string>> table_names(db::OpenConn conn,
                                                                                  std::string database) {
    ZC_CO_TRY(objects, db::catalog::fetch_objects(std::move(conn), std::move(database)));
    std::vector<std::string> names;
    for (auto& object : *objects)
        if (object.kind == "table") names.push_back(std::move(object.name));
    co_return names;
}

void append(ScriptLines& script, ScriptLines more) {
    script.lines.insert(script.lines.end(), std::make_move_iterator(more.lines.begin()),
                        std::make_move_iterator(more.lines.end()));
    script.refusals.insert(script.refusals.end(), std::make_move_iterator(more.refusals.begin()),
                           std::make_move_iterator(more.refusals.end()));
}

// What the script does about `table` when a sequence, which MariaDB lists
// among the tables, is on either side: nothing when both have it as a
// sequence (a sequence has no columns to change); a new one made as a
// sequence where the target's engine has them, else a refusal; and a
// refusal where a sequence on one side meets a table on the other.
ScriptLines sequence_lines(const db::OpenConn& target, std::string_view table, std::string_view target_name,
                           bool source_sequence, bool target_sequence, bool on_target,
                           const std::optional<db::catalog::SequenceState>& state) {
    ScriptLines script;
    const auto refuse = [&](std::string what) {
        script.lines.push_back(db::comment_line("-- " + what));
        script.refusals.push_back(std::move(what));
    };
    if (source_sequence && target_sequence) return script;
    if (!source_sequence) {
        refuse(fmt::format("`{}` not compared — a table on the source, but a sequence on the target", table));
        return script;
    }
    if (on_target) {
        refuse(fmt::format("`{}` not compared — a sequence on the source, but a table on the target", table));
        return script;
    }
    const auto engine = target.config.engine;
    if (!db::catalog::holds_sequences(engine) || !state) {
        refuse(fmt::format("`{}` not created — a sequence, which a {} database cannot hold", table,
                           model::engine_display_name(engine)));
        return script;
    }
    script.lines.push_back(db::comment_line(fmt::format("-- new sequence: {}", table)));
    script.lines.push_back(db::catalog::create_sequence_sql(target_name, *state) + ";");
    return script;
}

asio::awaitable<std::expected<ScriptLines, std::string>> build_script(db::OpenConn source, db::OpenConn target,
                                                                      SyncRequest request) {
    ZC_CO_TRY(source_tables, table_names(source, request.source_db));
    ZC_CO_TRY(target_list, table_names(target, request.target_db));
    const std::set<std::string> target_tables(target_list->begin(), target_list->end());
    ZC_CO_TRY(source_sequences, db::catalog::fetch_sequences(source, request.source_db));
    ZC_CO_TRY(target_sequences, db::catalog::fetch_sequences(target, request.target_db));

    const auto source_engine = source.config.engine;
    const auto target_engine = target.config.engine;
    const db::Quoting target_quoting = target.quoting();
    ScriptLines script;
    db::catalog::EncodingProbes encodings;
    for (const auto& table : *source_tables) {
        const bool source_sequence = source_sequences->contains(table);
        const bool target_sequence = target_sequences->contains(table);
        if (source_sequence || target_sequence) {
            std::optional<db::catalog::SequenceState> state;
            if (source_sequence && !target_tables.contains(table) && db::catalog::holds_sequences(target_engine)) {
                ZC_CO_TRY(read, db::catalog::fetch_sequence_state(source, request.source_db, table));
                state = std::move(*read);
            }
            auto lines = sequence_lines(target, table, db::qualified_name(target_engine, request.target_db, table),
                                        source_sequence, target_sequence, target_tables.contains(table), state);
            append(script, std::move(lines));
            continue;
        }
        ZC_CO_TRY(source_columns, db::catalog::fetch_columns(source, request.source_db, table));
        ZC_CO_TRY(source_generated,
                  db::catalog::fetch_generated_columns(source, request.source_db, table, *source_columns));
        const auto target_name = db::qualified_name(target_engine, request.target_db, table);
        if (!target_tables.contains(table)) {
            script.lines.push_back(db::comment_line("-- new table: " + table));
            // A new table stores its text as the source's does, not in the
            // target database's default, which may not hold it.
            ZC_CO_TRY(text, db::catalog::created_text_storage(source, request.source_db, table, target, &encodings));
            ZC_CO_TRY(versioned, db::catalog::fetch_system_versioned(source, request.source_db, table));
            auto create = db::catalog::create_table_sql(
                source_engine, target_quoting, target_name, *source_columns,
                {.text = std::move(*text), .generated = *source_generated, .system_versioned = *versioned});
            if (create) {
                script.lines.push_back(std::move(*create));
            } else {
                script.lines.push_back(
                    db::comment_line(fmt::format("-- `{}` not created — {}", table, create.error())));
                script.refusals.push_back(fmt::format("`{}` not created — {}", table, create.error()));
            }
            continue;
        }
        ZC_CO_TRY(target_columns, db::catalog::fetch_columns(target, request.target_db, table));
        ZC_CO_TRY(target_generated,
                  db::catalog::fetch_generated_columns(target, request.target_db, table, *target_columns));
        auto lines =
            shared_table_lines(source_engine, target_quoting, table, target_name,
                               {.columns = std::move(*source_columns), .generated = std::move(*source_generated)},
                               {.columns = std::move(*target_columns), .generated = std::move(*target_generated)});
        append(script, std::move(lines));
    }
    if (script.lines.empty()) script.lines.emplace_back("-- schemas are already in sync");
    co_return script;
}

// Each executable line on its own, outside any transaction; a failure is
// recorded and the next line runs all the same.
asio::awaitable<void> apply_script(db::OpenConn target, SyncResult* result) {
    for (const auto& line : result->statements) {
        if (support::trim_white_space(line).starts_with("--")) continue;
        auto executing = db::Broker::execute(target, line);
        auto done = co_await std::move(executing);
        if (done)
            ++result->applied;
        else
            result->errors.push_back(fmt::format("{} — {}", line, done.error()));
    }
}

} // namespace

ScriptLines shared_table_lines(model::Engine source_engine, const db::Quoting& target_quoting, std::string_view table,
                               std::string_view target_name, const TableColumns& source_table,
                               const TableColumns& target_table) {
    const auto& source = source_table.columns;
    const auto& target = target_table.columns;
    const auto target_engine = target_quoting.engine();
    std::map<std::string, const ColumnInfo*> target_by_name;
    for (const auto& column : target)
        target_by_name[support::ascii_lower(column.name)] = &column;
    std::set<std::string> source_names;
    ScriptLines script;
    auto& lines = script.lines;
    auto refuse = [&](std::string what) {
        lines.push_back(db::comment_line("-- " + what));
        script.refusals.push_back(std::move(what));
    };
    for (const auto& column : source) {
        auto lower = support::ascii_lower(column.name);
        source_names.insert(lower);
        auto found = target_by_name.find(lower);
        const ColumnInfo* other_column = found == target_by_name.end() ? nullptr : found->second;
        auto type = declared_type(source_engine, target_quoting, column);
        const auto system_time = system_time_on_target(target_engine, column, other_column);
        // How the column is generated on the target; empty for a column
        // that is not, or is a system-versioning column where the target
        // keeps no row versions.
        std::expected<std::string, std::string> generation;
        if (db::catalog::has_generation_expression(source_engine, column) ||
            system_time != db::catalog::SystemTime::None)
            generation =
                db::catalog::generated_clause(source_engine, target_quoting, column, source_table.generated, source);
        if (other_column == nullptr) {
            if (system_time != db::catalog::SystemTime::None) {
                refuse(fmt::format("column `{}`.`{}` not added — the {} comes only with the table's system "
                                   "versioning, which structure sync does not add to a table the target holds",
                                   table, column.name, db::catalog::system_time_label(column)));
                continue;
            }
            if (!type || !generation) {
                refuse(fmt::format("column `{}`.`{}` not added — {}", table, column.name,
                                   !type ? type.error() : generation.error()));
                continue;
            }
            if (target_engine == model::Engine::Sqlite && db::catalog::is_stored_generated(source_engine, column) &&
                !generation->empty()) {
                refuse(fmt::format("column `{}`.`{}` not added — SQLite adds no STORED generated column to a table "
                                   "it holds; the table must be created again with it",
                                   table, column.name));
                continue;
            }
            // SQLite keeps a column without a type as one: it converts
            // nothing, where TEXT would make every number a text.
            const bool untyped = type->empty() && target_engine == model::Engine::Sqlite;
            lines.push_back(fmt::format("ALTER TABLE {} ADD COLUMN {}{}{}{};", target_name,
                                        db::quote_ident(column.name), untyped ? std::string() : " " + or_text(*type),
                                        generation->empty() ? std::string() : " " + *generation,
                                        invisible_mark(source_engine, target_engine, column)));
            continue;
        }
        const auto& other = *other_column;
        if (system_time != other.system_time) {
            // A column takes or loses its part in system versioning only
            // with the table's, which no MODIFY changes.
            refuse(fmt::format("column `{}`.`{}` not changed — the source has {} where the target has {}, and "
                               "structure sync does not change a table's system versioning",
                               table, column.name, system_time_role(column), system_time_role(other)));
            continue;
        }
        auto source_column = column;
        source_column.nullable = db::holds_null(source_engine, column.data_type, column.nullable);
        // Compared by what the columns do with their values (the ANY column
        // of a STRICT table keeps classes as one without a type does), and
        // both plain, or both generated alike: the source's expression
        // carried and the target's own, as the target's session reads them.
        bool same_generation = !db::catalog::has_generation_expression(source_engine, column) &&
                               !db::catalog::has_generation_expression(target_engine, other);
        if (generation && db::catalog::has_generation_expression(source_engine, column) &&
            db::catalog::has_generation_expression(target_engine, other)) {
            const auto present =
                db::catalog::generated_clause(target_engine, target_quoting, other, target_table.generated, target);
            const auto carried_form = db::expression_form(target_quoting, *generation);
            same_generation = present && carried_form && carried_form == db::expression_form(target_quoting, *present);
        }
        // SELECT * shows the column on one side and not on the other.
        const bool same_visibility =
            !model::is_mysql_wire(target_engine) || db::catalog::is_invisible(source_engine, column.extra) ==
                                                        db::catalog::is_invisible(target_engine, other.extra);
        if (type && same_generation && same_visibility &&
            comparable_type(*type) == comparable_type(db::value_type_of(other)) &&
            source_column.nullable == other.nullable)
            continue;
        if (target_engine == model::Engine::Sqlite)
            lines.push_back(db::comment_line(fmt::format(
                "-- column `{}`.`{}` differs (source {} nullable={}, target {} nullable={}) — SQLite can't MODIFY "
                "COLUMN",
                table, column.name, described(source_engine, column, source_table.generated), source_column.nullable,
                described(target_engine, other, target_table.generated), other.nullable)));
        else if (!type || !generation)
            refuse(fmt::format("column `{}`.`{}` not changed — {}", table, column.name,
                               !type ? type.error() : generation.error()));
        else if (auto line = modify_column(source_engine, target_quoting, target_name, source_column, or_text(*type),
                                           *generation))
            lines.push_back(std::move(*line));
        else
            refuse(fmt::format("column `{}`.`{}` not changed — {}", table, column.name, line.error()));
    }
    for (const auto& column : target)
        if (!source_names.contains(support::ascii_lower(column.name)))
            lines.push_back(
                db::comment_line(fmt::format("-- target-only column (not dropped): `{}`.`{}`", table, column.name)));
    return script;
}

asio::awaitable<std::expected<SyncResult, std::string>> structure_sync(db::Broker& broker, SyncRequest request) {
    db::GuardRequest guard{
        .clickhouse_label = STRUCTURE_SYNC, .writes = request.apply, .confirm_production = request.confirm_production};
    ZC_CO_TRY(ends, db::guarded_ends(broker, request.source_id, request.target_id, guard));
    const db::OpenConn& source = ends->source;
    const db::OpenConn& target = ends->target;

    ZC_CO_TRY(script, build_script(source, target, request));
    SyncResult result{.statements = std::move(script->lines), .applied = 0, .errors = {}};
    if (request.apply) {
        auto applying = apply_script(target, &result);
        co_await std::move(applying);
        // What could not be written is as much a failure of the apply.
        for (auto& refusal : script->refusals)
            result.errors.push_back(std::move(refusal));
    }
    co_return result;
}

} // namespace zeradeza_client::tools::sync
