/*
 * Turns a column list into a one-line CREATE TABLE statement, either with the types as given or
 * translated for another engine. The overload with a target picks one of three routes: source
 * types with requoted literals, translated types in the general form, or translated types in the
 * MergeTree form that ClickHouse needs. The first two routes work on a copy of the columns and end
 * in the simpler overload.
 */
#include "db/introspect/create_table_sql.hpp"

#include "db/introspect/catalogue_text.hpp"
#include "db/sql_quote.hpp"

namespace zeradeza_client::db::introspect {

namespace {

void append(std::string& list, std::string_view item) {
    if (!list.empty()) list += ", ";
    list += item;
}

bool is_key(const ColumnInfo& column) {
    return ascii_iequals(column.key, "PRI");
}

// `types` must hold one entry per column, in the same order, because both are read by the same
// index. No NOT NULL is written here, so nullability has to be part of the type text already.
std::string clickhouse_create(std::string_view table_ref, const std::vector<ColumnInfo>& columns,
                              const std::vector<std::string>& types) {
    std::string clauses;
    std::string order_by;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto name = quote_ident(config::Engine::ClickHouse, columns[i].name);
        append(clauses, name + " " + types[i]);
        if (is_key(columns[i])) append(order_by, name);
    }
    // MergeTree requires an ORDER BY: a key column id gives "ORDER BY (`id`)", and a table without
    // a key gets the empty "tuple()".
    return "CREATE TABLE IF NOT EXISTS " + std::string(table_ref) + " (" + clauses + ") ENGINE = MergeTree ORDER BY " +
           (order_by.empty() ? std::string("tuple()") : "(" + order_by + ")") + ";";
}

} // namespace

std::string create_table_sql(std::string_view table_ref, const std::vector<ColumnInfo>& columns) {
    std::string clauses;
    std::string primary_key;
    for (const auto& column : columns) {
        std::string clause = quote_ident(column.name);
        clause += ' ';
        clause += column.data_type.empty() ? std::string_view("TEXT") : std::string_view(column.data_type);
        if (!column.nullable) clause += " NOT NULL";
        append(clauses, clause);
        // Key columns are listed in column order, so keys a and b give "PRIMARY KEY (`a`, `b`)"
        // whatever their order in the source's key.
        if (is_key(column)) append(primary_key, quote_ident(column.name));
    }
    if (!primary_key.empty()) append(clauses, "PRIMARY KEY (" + primary_key + ")");
    return "CREATE TABLE IF NOT EXISTS " + std::string(table_ref) + " (" + clauses + ");";
}

std::expected<std::string, std::string> create_table_sql(config::Engine source, const Quoting& target,
                                                         std::string_view table_ref,
                                                         const std::vector<ColumnInfo>& columns,
                                                         const ClickHouseTypes& clickhouse) {
    const bool on_clickhouse = config::engine_family(target.engine()) == config::EngineFamily::ClickHouse;
    // A ClickHouse target skips this shortcut even when the type text could stay, since the
    // general form has no ENGINE or ORDER BY clause.
    if (keeps_type_text(source, target.engine()) && !on_clickhouse) {
        // The types as the source's catalogue wrote them, their ENUM and SET
        // members written again for the target's session.
        auto declared = columns;
        for (auto& column : declared)
            column.data_type = requote_literals(column.data_type, Quoting::default_mode(source), target);
        return create_table_sql(table_ref, declared);
    }
    std::vector<std::string> types;
    for (const auto& column : columns) {
        auto type = target_column_type(
            source, target,
            SourceColumn{
                .name = column.name, .type = column.data_type, .nullable = column.nullable, .key = is_key(column)},
            clickhouse);
        // The first column whose type has no translation ends the call, so no partial statement is
        // returned.
        if (!type) return std::unexpected(std::move(type.error()));
        types.push_back(std::move(*type));
    }
    if (on_clickhouse) return clickhouse_create(table_ref, columns, types);
    auto declared = columns;
    for (std::size_t i = 0; i < declared.size(); ++i) {
        declared[i].data_type = std::move(types[i]);
        // Nullability is judged from the source's type, so it reads `columns`; the copy's type was
        // replaced by the line above.
        declared[i].nullable = holds_null(source, columns[i].data_type, columns[i].nullable);
    }
    return create_table_sql(table_ref, declared);
}

} // namespace zeradeza_client::db::introspect
