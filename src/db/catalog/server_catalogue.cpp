#include "db/catalog/server_catalogue.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/unicode_text.hpp"

namespace zeradeza_client::db::catalog {
namespace {

using model::EngineFamily;

// Cell `cell` of the first row of statement `index`, as text or absent.
std::optional<std::string> first_row_cell(const std::vector<std::optional<model::Row>>& first_rows, std::size_t index,
                                          std::size_t cell = 0) {
    if (index >= first_rows.size() || !first_rows[index]) return std::nullopt;
    return cell_value(*first_rows[index], cell);
}

} // namespace

std::vector<std::string> server_info_sql(model::Engine engine) {
    switch (model::engine_family(engine)) {
    case EngineFamily::ClickHouse:
        return {"SELECT version()"};
    case EngineFamily::Sqlite:
        return {"SELECT sqlite_version()"};
    case EngineFamily::MySqlWire:
        // @@ssl_cipher is the server's configured cipher list, the same for
        // every session and usually empty; the session's status names the
        // cipher this connection really negotiated, and is empty on a plain
        // connection.
        return {"SELECT VERSION()", "SELECT DATABASE()", "SHOW SESSION STATUS LIKE 'Ssl_cipher'"};
    }
    return {};
}

ServerInfo server_info_from_rows(const model::ConnConfig& config,
                                 const std::vector<std::optional<model::Row>>& first_rows) {
    const std::string version = first_row_cell(first_rows, 0).value_or("");
    ServerInfo info;
    switch (model::engine_family(config.engine)) {
    case EngineFamily::ClickHouse:
        info.version = "ClickHouse " + version;
        if (!config.database.empty()) info.current_database = config.database;
        // The endpoint speaks HTTPS exactly when TLS is required, so the
        // setting is the transport's truth here.
        info.encrypted = config.require_tls;
        info.local = model::is_local_host(config.host);
        break;
    case EngineFamily::Sqlite:
        info.version = "SQLite " + version;
        info.current_database = sqlite_file_database(config.path);
        info.encrypted = false;
        info.local = true;
        break;
    case EngineFamily::MySqlWire: {
        info.version = version;
        if (auto database = first_row_cell(first_rows, 1); database && !database->empty())
            info.current_database = std::move(database);
        // Encryption is what the server reports for this session (a status
        // row of name and value), never what the settings asked for.
        const auto cipher = first_row_cell(first_rows, 2, 1);
        info.encrypted = cipher && !support::trim_white_space(*cipher).empty();
        // The configured host, not the driver's: a tunnel's loopback end
        // still carries the traffic across the network.
        info.local = model::is_local_host(config.host);
        break;
    }
    }
    return info;
}

std::expected<ServerInfo, std::string> server_info_from_answers(const model::ConnConfig& config,
                                                                const std::vector<FirstRowAnswer>& answers) {
    if (!answers.empty() && !answers.front()) return std::unexpected(answers.front().error());
    std::vector<std::optional<model::Row>> first_rows;
    first_rows.reserve(answers.size());
    for (const auto& answer : answers)
        first_rows.push_back(answer ? *answer : std::nullopt);
    return server_info_from_rows(config, first_rows);
}

std::optional<std::string> sqlite_file_database(std::string_view path) {
    // Like a path library's file name: empty and "." components do not
    // count, so "dir/file.db/" and "dir/file.db/." name file.db.
    std::string_view last;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        if (!component.empty() && component != ".") last = component;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    if (last.empty() || last == "..") return std::nullopt;
    return support::utf8_lossy(last);
}

std::expected<ServerVarsSql, std::string> server_vars_sql(model::Engine engine) {
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        return std::unexpected("Server status & variables need a server connection, not a SQLite file.");
    case EngineFamily::ClickHouse:
        return ServerVarsSql{.status = "SELECT metric, toString(value) FROM system.metrics ORDER BY metric",
                             .variables = "SELECT name, value FROM system.settings ORDER BY name"};
    case EngineFamily::MySqlWire:
        return ServerVarsSql{.status = "SHOW STATUS", .variables = "SHOW VARIABLES"};
    }
    return std::unexpected(std::string());
}

std::vector<KeyVal> key_vals_from_rows(const model::QueryRows& answer) {
    std::vector<KeyVal> pairs;
    pairs.reserve(answer.rows.size());
    for (const auto& row : answer.rows)
        pairs.push_back(KeyVal{.name = cell_text(row, 0), .value = cell_text(row, 1)});
    return pairs;
}

ServerVars server_vars_from_answers(const std::expected<model::QueryRows, std::string>& status,
                                    const std::expected<model::QueryRows, std::string>& variables) {
    ServerVars vars;
    if (status) vars.status = key_vals_from_rows(*status);
    if (variables) vars.variables = key_vals_from_rows(*variables);
    return vars;
}

std::string ddl_sql(const Quoting& quoting, std::string_view database, std::string_view table) {
    const model::Engine engine = quoting.engine();
    switch (model::engine_family(engine)) {
    case EngineFamily::Sqlite:
        return "SELECT sql FROM sqlite_master WHERE name = " + sql_literal(quoting, table);
    case EngineFamily::ClickHouse:
    case EngineFamily::MySqlWire:
        return "SHOW CREATE TABLE " + qualified_name(engine, database, table);
    }
    return {};
}

std::expected<std::string, std::string> ddl_from_row(model::Engine engine, const std::optional<model::Row>& first_row) {
    if (!first_row) return std::unexpected(std::string(NO_DDL_ERROR));
    // MySQL's answer names the table first; SQLite and ClickHouse give the DDL alone.
    const std::size_t index = model::is_mysql_wire(engine) ? 1 : 0;
    auto ddl = cell_value(*first_row, index);
    if (!ddl) return std::unexpected(std::string(NO_DDL_ERROR));
    return std::move(*ddl);
}

std::expected<std::string, std::string> ddl_from_answer(model::Engine engine, const FirstRowAnswer& answer) {
    if (!answer) return std::unexpected(answer.error());
    return ddl_from_row(engine, *answer);
}

} // namespace zeradeza_client::db::catalog
