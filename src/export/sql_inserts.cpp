#include "export/sql_inserts.hpp"

#include "db/sql_quote.hpp"

namespace zeradeza_client::exports {

std::string insert_statements(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<db::Row>& rows) {
    std::string prefix = "INSERT INTO " + db::quote_ident(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) prefix += ", ";
        prefix += db::quote_ident(columns[i]);
    }
    prefix += ") VALUES (";

    std::string out;
    for (const auto& row : rows) {
        out += prefix;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) out += ", ";
            // The MySQL-protocol literal: the file is meant for those servers,
            // where a backslash inside quotes is an escape character.
            out += row[i] ? db::sql_literal(db::Quoting::default_mode(db::config::Engine::ZeradEza), *row[i])
                          : std::string("NULL");
        }
        out += ");\n";
    }
    return out;
}

} // namespace zeradeza_client::exports
