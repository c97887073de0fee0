// What describes the server behind a connection and one object on it: the
// identity the status bar shows, the status counters and variables, and an
// object's DDL. Split into the statements per engine and the mapping of
// their answers, which are read as text cells.
#pragma once

#include "db/catalog/server_info.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "model/conn_config.hpp"
#include "model/query_rows.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::db::catalog {

// The statements of the server identity, read for their first row each, in
// the order they are sent: the version statement first (its failure is the
// reader's failure), then on the MySQL-protocol engines the selected
// database and the TLS cipher of this session (a status row of name and
// value).
std::vector<std::string> server_info_sql(model::Engine engine);

// The identity from the first rows of server_info_sql's statements, in the
// same order; a missing entry, or none for a failed statement or an empty
// answer, reads as absent or false. The settings of `config` decide what the
// server cannot tell: the selected database on ClickHouse and SQLite, TLS on
// ClickHouse, and whether the configured host is loopback.
ServerInfo server_info_from_rows(const model::ConnConfig& config,
                                 const std::vector<std::optional<model::Row>>& first_rows);

// The identity from the answers of server_info_sql's statements: a failed
// version statement is the failure; any other failure reads as absent.
[[nodiscard]] std::expected<ServerInfo, std::string>
server_info_from_answers(const model::ConnConfig& config, const std::vector<FirstRowAnswer>& answers);

// The file name that stands for a SQLite connection's database: the last
// component of `path` when it is a plain name (invalid UTF-8 replaced);
// absent for an empty path, a root or a path ending in "..".
std::optional<std::string> sqlite_file_database(std::string_view path);

// The two statements of the status and variables lists.
struct ServerVarsSql {
    std::string status;
    std::string variables;
};

// The statements per engine; a SQLite file has no server to ask, which is
// the error.
[[nodiscard]] std::expected<ServerVarsSql, std::string> server_vars_sql(model::Engine engine);

// One pair per row (cell 1, cell 2) in order; no row is dropped.
std::vector<KeyVal> key_vals_from_rows(const model::QueryRows& answer);

// The status and variables lists; a failed statement leaves its list empty.
ServerVars server_vars_from_answers(const std::expected<model::QueryRows, std::string>& status,
                                    const std::expected<model::QueryRows, std::string>& variables);

// The DDL statement of one table or view, read for its first row.
std::string ddl_sql(const Quoting& quoting, std::string_view database, std::string_view table);

// The DDL text from the first row of ddl_sql's answer: cell 1 on SQLite and
// ClickHouse, cell 2 on the MySQL-protocol engines (after the object name).
// No row, a short row or a NULL cell is "no DDL for this object"; an empty
// cell is an empty DDL.
[[nodiscard]] std::expected<std::string, std::string> ddl_from_row(model::Engine engine,
                                                                   const std::optional<model::Row>& first_row);

// ddl_from_row, or the statement's own error text when it failed.
[[nodiscard]] std::expected<std::string, std::string> ddl_from_answer(model::Engine engine,
                                                                      const FirstRowAnswer& answer);

// The failure text when there is no DDL to show.
inline constexpr std::string_view NO_DDL_ERROR = "no DDL for this object";

} // namespace zeradeza_client::db::catalog
