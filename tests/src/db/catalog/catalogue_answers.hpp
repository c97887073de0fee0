// Runs catalogue statements on the real test services and hands back their
// answers as the text grids the catalogue mappings read: MariaDB through the
// engines' MySQL-protocol session, SQLite through its C API, ClickHouse
// through the HTTP client.
#pragma once

#include "db/engine/db_error.hpp"
#include "db/engine/mysql/cells.hpp"
#include "db/engine/mysql/session.hpp"
#include "model/query_rows.hpp"
#include "zc_test/async_run.hpp"

#include <sqlite3.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zc_schema_test {

using zeradeza_client::model::QueryRows;
using zeradeza_client::model::Row;
using Answer = std::expected<QueryRows, std::string>;

// The first row of an answer, as a first-row read gives it; none on failure.
inline std::optional<Row> first_row(const Answer& answer) {
    if (!answer || answer->rows.empty()) return std::nullopt;
    return answer->rows.front();
}

// An answer read for its first row only, as a first-row runner gives it.
inline std::expected<std::optional<Row>, std::string> first_row_answer(const Answer& answer) {
    if (!answer) return std::unexpected(answer.error());
    return first_row(answer);
}

inline asio::awaitable<std::vector<Answer>>
mariadb_session_answers(zeradeza_client::db::mysql::MySqlConnectOptions options, std::vector<std::string> statements) {
    using namespace zeradeza_client::db;
    std::vector<Answer> answers;
    auto session = co_await mysql::MySqlSession::open(std::move(options));
    if (!session) {
        answers.assign(statements.size(), std::unexpected("could not connect: " + db_error_text(session.error())));
        co_return answers;
    }
    for (auto& sql : statements) {
        auto rows = co_await (*session)->fetch_all(std::move(sql));
        if (rows)
            answers.emplace_back(mysql::mysql_result_set(*rows, CellForm::ShownText));
        else
            answers.emplace_back(std::unexpected(db_error_text(rows.error())));
    }
    co_await (*session)->close();
    co_return answers;
}

// Every statement in order on one session; one answer per statement.
inline std::vector<Answer> mariadb_answers(zeradeza_client::db::mysql::MySqlConnectOptions options,
                                           std::vector<std::string> statements) {
    return zc_test::run_async(mariadb_session_answers(std::move(options), std::move(statements)));
}

inline Answer mariadb_answer(zeradeza_client::db::mysql::MySqlConnectOptions options, std::string sql) {
    return mariadb_answers(std::move(options), {std::move(sql)}).front();
}

// One statement on an open SQLite database; every cell as its text or NULL.
inline Answer sqlite_answer(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        return std::unexpected(message);
    }
    QueryRows answer;
    int status = SQLITE_OK;
    while ((status = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
            }
        }
        answer.rows.push_back(std::move(row));
    }
    std::optional<std::string> failure;
    if (status != SQLITE_DONE) failure = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (failure) return std::unexpected(*failure);
    return answer;
}

} // namespace zc_schema_test
