#include "tools/export/sql_inserts.hpp"

#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/sql_quote.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::exports {

std::expected<std::string, std::string> insert_statements(const std::string& table,
                                                          const std::vector<std::string>& columns,
                                                          const std::vector<model::Row>& rows,
                                                          const std::vector<std::string>& column_types) {
    std::string prefix = "INSERT INTO " + db::quote_ident(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) prefix += ", ";
        prefix += db::quote_ident(columns[i]);
    }
    prefix += ") VALUES (";

    // The file is meant for the MySQL-protocol servers: literals with
    // backslash escapes, and the lines around them that ask for that reading
    // of a server set to read backslashes plainly.
    constexpr auto ENGINE = model::Engine::ZeradEza;
    const auto quoting = db::Quoting::default_mode(ENGINE);
    std::vector<db::ColumnWriter> writers;
    for (std::size_t i = 0; i < columns.size() && i < column_types.size(); ++i)
        writers.emplace_back(quoting, columns[i], column_types[i]);
    std::string out;
    if (rows.empty()) return out;
    out += db::loading_session_opening(ENGINE);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        auto values = db::value_tuple(quoting, writers, row);
        if (!values) return std::unexpected(fmt::format("In row {}: {}", r + 1, values.error()));
        out += prefix;
        // The tuple's own parentheses are the statement's.
        out.append(*values, 1, values->size() - 2);
        out += ");\n";
    }
    out += db::loading_session_closing(ENGINE);
    return out;
}

} // namespace zeradeza_client::tools::exports
