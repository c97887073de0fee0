#include "db/introspect/create_table_sql.hpp"

#include "db/introspect/catalogue_text.hpp"
#include "db/sql_quote.hpp"

namespace zeradeza_client::db::introspect {

std::string create_table_sql(std::string_view table_ref, const std::vector<ColumnInfo>& columns) {
    std::string clauses;
    std::string primary_key;
    auto append = [](std::string& list, std::string_view item) {
        if (!list.empty()) list += ", ";
        list += item;
    };
    for (const auto& column : columns) {
        std::string clause = quote_ident(column.name);
        clause += ' ';
        clause += column.data_type.empty() ? std::string_view("TEXT") : std::string_view(column.data_type);
        if (!column.nullable) clause += " NOT NULL";
        append(clauses, clause);
        if (ascii_iequals(column.key, "PRI")) append(primary_key, quote_ident(column.name));
    }
    if (!primary_key.empty()) append(clauses, "PRIMARY KEY (" + primary_key + ")");
    return "CREATE TABLE IF NOT EXISTS " + std::string(table_ref) + " (" + clauses + ");";
}

} // namespace zeradeza_client::db::introspect
