/*
 * Picks a table's generated columns out of its column list, takes their expressions from its
 * CREATE TABLE text, and writes the clause that declares such a column on another engine.
 * fetch_generated_columns reads the DDL and hands it to generated_columns; generated_clause finds
 * a record through generated_named and carries its expression over. An expression that could not
 * be read travels as an empty string, which generated_clause turns into a refusal.
 */
#include "db/catalog/generated_columns.hpp"

#include "db/catalog/ddl_reader.hpp"
#include "db/catalog/server_set_columns.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/generation_expression.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zeradeza_client::db::catalog {

GeneratedColumns generated_columns(model::Engine engine, const std::vector<ColumnInfo>& columns,
                                   std::string_view create_table) {
    // The servers write their CREATE TABLE text by their default rules,
    // whatever the mode of the session that asks.
    const auto reader = Quoting::default_mode(engine);
    GeneratedColumns generated;
    for (const auto& column : columns) {
        if (!has_generation_expression(engine, column)) continue;
        generated.push_back(GeneratedColumn{
            .name = column.name,
            .expression = declared_generation(reader, create_table, column.name).value_or(std::string()),
        });
    }
    return generated;
}

// The pointer leads into `generated` itself, so it holds only while that vector lives and is not
// changed.
const GeneratedColumn* generated_named(const GeneratedColumns& generated, std::string_view name) {
    for (const auto& column : generated)
        if (column.name == name) return &column;
    return nullptr;
}

asio::awaitable<std::expected<GeneratedColumns, std::string>>
fetch_generated_columns(OpenConn conn, std::string database, std::string table, std::vector<ColumnInfo> columns) {
    // Copied out first, because `conn` is moved into fetch_ddl and the engine is needed again
    // afterwards.
    const auto engine = conn.config.engine;
    if (std::none_of(columns.begin(), columns.end(),
                     [engine](const ColumnInfo& column) { return has_generation_expression(engine, column); }))
        co_return GeneratedColumns{};
    ZC_CO_TRY(ddl, fetch_ddl(std::move(conn), std::move(database), std::move(table)));
    co_return generated_columns(engine, columns, *ddl);
}

std::expected<std::string, std::string> generated_clause(model::Engine source, const Quoting& target,
                                                         const ColumnInfo& column, const GeneratedColumns& generated,
                                                         const std::vector<ColumnInfo>& columns) {
    const auto refused = [&](std::string_view why) {
        return std::unexpected(fmt::format("generated column `{}` has no faithful form on {}: {}", column.name,
                                           family_name(target.engine()), why));
    };
    // Tested before the lookup in `generated`, since the clause of such a column is made from the
    // column alone and needs no expression.
    if (is_system_time(column)) {
        if (declares_system_versioning(target.engine())) return system_time_clause(column);
        return std::unexpected(fmt::format("{} has no faithful form on {}: it keeps no row versions",
                                           system_time_label(column), family_name(target.engine())));
    }
    if (model::engine_family(target.engine()) == model::EngineFamily::ClickHouse)
        return refused("it declares no column computed this way");
    const auto* known = generated_named(generated, column.name);
    if (known == nullptr || known->expression.empty())
        return refused("its expression could not be read from the table's definition");
    // All columns of the table are named here, not just the generated ones, since an expression
    // can refer to plain columns.
    std::vector<std::string> names;
    for (const auto& each : columns)
        names.push_back(each.name);
    // The source side is read by default-mode rules because generated_columns took the text by the
    // same ones; the target side follows its own session's rules.
    auto carried = carried_expression(Quoting::default_mode(source), target, known->expression, names);
    if (!carried)
        return refused(fmt::format("its expression ({}) is not one that both engines read alike", known->expression));
    // For a stored column with the carried text qty * 2 this gives GENERATED ALWAYS AS (qty * 2)
    // STORED.
    return fmt::format("GENERATED ALWAYS AS ({}) {}", *carried,
                       is_stored_generated(source, column) ? "STORED" : "VIRTUAL");
}

} // namespace zeradeza_client::db::catalog
