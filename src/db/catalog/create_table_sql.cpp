#include "db/catalog/create_table_sql.hpp"

#include "db/catalog/server_set_columns.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"

namespace zeradeza_client::db::catalog {

namespace {

void append(std::string& list, std::string_view item) {
    if (!list.empty()) list += ", ";
    list += item;
}

bool is_key(const ColumnInfo& column) {
    return support::ascii_iequals(column.key, "PRI");
}

std::string create_head(std::string_view table_ref, bool if_not_exists) {
    return (if_not_exists ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ") + std::string(table_ref) + " (";
}

std::string clickhouse_create(std::string_view table_ref, const std::vector<ColumnInfo>& columns,
                              const std::vector<std::string>& types, bool if_not_exists) {
    std::string clauses;
    std::string order_by;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto name = quote_ident(model::Engine::ClickHouse, columns[i].name);
        append(clauses, name + " " + types[i]);
        if (is_key(columns[i])) append(order_by, name);
    }
    return create_head(table_ref, if_not_exists) + clauses + ") ENGINE = MergeTree ORDER BY " +
           (order_by.empty() ? std::string("tuple()") : "(" + order_by + ")") + ";";
}

// How a column without a type is declared: as TEXT, or on SQLite without a
// type too, so that it keeps each value in the class it was written with.
enum class Untyped { AsText, Kept };

// The MySQL-family and SQLite form, with the text encodings when given and,
// by column, what declares a generated one (empty for the others).
std::string plain_create(std::string_view table_ref, const std::vector<ColumnInfo>& columns,
                         const std::optional<TextStorage>& text, bool if_not_exists, Untyped untyped = Untyped::AsText,
                         const std::vector<std::string>& generation = {}) {
    std::string clauses;
    std::string primary_key;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& column = columns[i];
        std::string clause = quote_ident(column.name);
        if (!column.data_type.empty())
            clause += " " + column.data_type;
        else if (untyped == Untyped::AsText)
            clause += " TEXT";
        if (text) clause += column_encoding_clause(*text, column.name);
        if (i < generation.size() && !generation[i].empty()) clause += " " + generation[i];
        if (!column.nullable) clause += " NOT NULL";
        append(clauses, clause);
        if (is_key(column)) append(primary_key, quote_ident(column.name));
    }
    if (!primary_key.empty()) append(clauses, "PRIMARY KEY (" + primary_key + ")");
    return create_head(table_ref, if_not_exists) + clauses + ")" + (text ? table_encoding_options(*text) : "") + ";";
}

// By column, the clause that declares a generated one on `target` (empty
// for the others), or the refusal of the first that cannot be declared.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
generation_clauses(model::Engine source, const Quoting& target, const std::vector<ColumnInfo>& columns,
                   const GeneratedColumns& generated) {
    std::vector<std::string> clauses(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!is_generated(source, columns[i])) continue;
        auto clause = generated_clause(source, target, columns[i], generated, columns);
        if (!clause) return std::unexpected(std::move(clause.error()));
        clauses[i] = std::move(*clause);
    }
    return clauses;
}

} // namespace

std::string create_table_sql(std::string_view table_ref, const std::vector<ColumnInfo>& columns) {
    return plain_create(table_ref, columns, std::nullopt, true);
}

std::expected<std::string, std::string> create_table_sql(model::Engine source, const Quoting& target,
                                                         std::string_view table_ref,
                                                         const std::vector<ColumnInfo>& columns,
                                                         const CreateTableOptions& options) {
    const bool on_clickhouse = model::engine_family(target.engine()) == model::EngineFamily::ClickHouse;
    // Text encodings are declared on the MySQL-protocol servers only.
    const auto& text = model::is_mysql_wire(target.engine()) ? options.text : std::nullopt;
    auto generation = generation_clauses(source, target, columns, options.generated);
    if (!generation) return std::unexpected(std::move(generation.error()));
    if (keeps_type_text(source, target.engine()) && !on_clickhouse) {
        // The types as the source's catalogue wrote them, their ENUM and SET
        // members written again for the target's session.
        auto declared = columns;
        for (auto& column : declared)
            column.data_type = requote_literals(value_type_of(column), Quoting::default_mode(source), target);
        const bool sqlite = model::engine_family(target.engine()) == model::EngineFamily::Sqlite;
        return plain_create(table_ref, declared, text, options.if_not_exists, sqlite ? Untyped::Kept : Untyped::AsText,
                            *generation);
    }
    std::vector<std::string> types;
    for (const auto& column : columns) {
        auto type = target_column_type(
            source, target,
            SourceColumn{
                .name = column.name, .type = value_type_of(column), .nullable = column.nullable, .key = is_key(column)},
            options.clickhouse);
        if (!type) return std::unexpected(std::move(type.error()));
        types.push_back(std::move(*type));
    }
    if (on_clickhouse) return clickhouse_create(table_ref, columns, types, options.if_not_exists);
    auto declared = columns;
    for (std::size_t i = 0; i < declared.size(); ++i) {
        declared[i].data_type = std::move(types[i]);
        declared[i].nullable = holds_null(source, columns[i].data_type, columns[i].nullable);
    }
    return plain_create(table_ref, declared, text, options.if_not_exists, Untyped::AsText, *generation);
}

} // namespace zeradeza_client::db::catalog
