#include "db/catalog/create_table_sql.hpp"

#include "db/catalog/server_set_columns.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_writer.hpp"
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

// What the declarations hold beyond each column's name, type, encoding and
// nullability: by column (empty for none) how it is generated, written
// before NOT NULL, and its further attributes, after it; then the table's
// own clauses after the primary key, and what follows the table options.
struct Declarations {
    std::vector<std::string> generation;
    std::vector<std::string> attributes;
    std::string table_clauses;
    std::string table_tail;
};

// The MySQL-family and SQLite form, with the text encodings when given.
std::string plain_create(std::string_view table_ref, const std::vector<ColumnInfo>& columns,
                         const std::optional<TextStorage>& text, bool if_not_exists, Untyped untyped = Untyped::AsText,
                         const Declarations& declared = {}) {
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
        if (i < declared.generation.size() && !declared.generation[i].empty()) clause += " " + declared.generation[i];
        if (!column.nullable) clause += " NOT NULL";
        if (i < declared.attributes.size()) clause += declared.attributes[i];
        append(clauses, clause);
        if (is_key(column)) append(primary_key, quote_ident(column.name));
    }
    if (!primary_key.empty()) append(clauses, "PRIMARY KEY (" + primary_key + ")");
    if (!declared.table_clauses.empty()) append(clauses, declared.table_clauses);
    return create_head(table_ref, if_not_exists) + clauses + ")" + (text ? table_encoding_options(*text) : "") +
           declared.table_tail + ";";
}

// By column, the clause that declares a generated one on `target` (empty
// for the others), or the refusal of the first that cannot be declared. A
// system-versioning column is an ordinary one where the target keeps no
// row versions.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
generation_clauses(model::Engine source, const Quoting& target, const std::vector<ColumnInfo>& columns,
                   const GeneratedColumns& generated) {
    std::vector<std::string> clauses(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!is_generated(source, columns[i])) continue;
        if (is_system_time(columns[i]) && !declares_system_versioning(target.engine())) continue;
        auto clause = generated_clause(source, target, columns[i], generated, columns);
        if (!clause) return std::unexpected(std::move(clause.error()));
        clauses[i] = std::move(*clause);
    }
    return clauses;
}

// The column with the given system-versioning role, or null.
const ColumnInfo* system_time_column(const std::vector<ColumnInfo>& columns, SystemTime role) {
    for (const auto& column : columns)
        if (column.system_time == role) return &column;
    return nullptr;
}

// What a MySQL-protocol target is told beyond the types: an INVISIBLE
// column stays invisible, with the default and AUTO_INCREMENT that fill it
// when an INSERT leaves it out (MariaDB refuses an invisible NOT NULL
// column without either); and a system-versioned table stays versioned on a
// server that keeps row versions, with its PERIOD over the two columns that
// name them, and its columns left out of versioning left out again. Each
// column's declared type is in `declared`. Fails when a default cannot be
// written for its column.
[[nodiscard]] std::expected<Declarations, std::string>
declarations(model::Engine source, const Quoting& target, const std::vector<ColumnInfo>& columns,
             const std::vector<ColumnInfo>& declared, std::vector<std::string> generation, bool system_versioned) {
    Declarations out{.generation = std::move(generation), .attributes = {}, .table_clauses = {}, .table_tail = {}};
    if (!model::is_mysql_wire(target.engine())) return out;
    const auto* row_start = system_time_column(columns, SystemTime::RowStart);
    const auto* row_end = system_time_column(columns, SystemTime::RowEnd);
    const bool versioned =
        declares_system_versioning(target.engine()) && (system_versioned || row_start != nullptr || row_end != nullptr);
    out.attributes.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& column = columns[i];
        auto& attributes = out.attributes[i];
        if (is_invisible(source, column.extra)) {
            if (!is_generated(source, column)) {
                auto clause = default_clause(source, target, column, declared[i].data_type);
                if (!clause) return std::unexpected(std::move(clause.error()));
                attributes += *clause;
            }
            if (is_auto_increment(source, column)) attributes += " AUTO_INCREMENT";
            attributes += " INVISIBLE";
        }
        if (versioned && excluded_from_versioning(source, column)) attributes += " WITHOUT SYSTEM VERSIONING";
    }
    if (versioned && row_start != nullptr && row_end != nullptr)
        out.table_clauses =
            "PERIOD FOR SYSTEM_TIME (" + quote_ident(row_start->name) + ", " + quote_ident(row_end->name) + ")";
    if (versioned) out.table_tail = " WITH SYSTEM VERSIONING";
    return out;
}

} // namespace

std::expected<std::string, std::string> default_clause(model::Engine source, const Quoting& target,
                                                       const ColumnInfo& column, std::string_view type) {
    if (!column.default_value) return std::string();
    const auto& value = *column.default_value;
    const ColumnWriter writer(target, column.name, type);
    if (!keeps_type_text(source, target.engine())) {
        auto portable = portable_default(source, writer, value);
        if (!portable) return std::unexpected(std::move(portable.error()));
        return *portable ? " DEFAULT " + **portable : std::string();
    }
    if (source == model::Engine::MySql && !support::ascii_icontains(column.extra, "default_generated")) {
        auto literal = writer.literal(value, ValueUse::Store);
        if (!literal) return std::unexpected(std::move(literal.error()));
        return " DEFAULT " + *literal;
    }
    return " DEFAULT " + requote_literals(value, Quoting::default_mode(source), target);
}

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
        auto declarations_made =
            declarations(source, target, columns, declared, std::move(*generation), options.system_versioned);
        if (!declarations_made) return std::unexpected(std::move(declarations_made.error()));
        const bool sqlite = model::engine_family(target.engine()) == model::EngineFamily::Sqlite;
        return plain_create(table_ref, declared, text, options.if_not_exists, sqlite ? Untyped::Kept : Untyped::AsText,
                            *declarations_made);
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
    auto declarations_made =
        declarations(source, target, columns, declared, std::move(*generation), options.system_versioned);
    if (!declarations_made) return std::unexpected(std::move(declarations_made.error()));
    return plain_create(table_ref, declared, text, options.if_not_exists, Untyped::AsText, *declarations_made);
}

} // namespace zeradeza_client::db::catalog
