// A prepared statement on one SQLite connection, with the few bind and read
// operations the local store needs. Every failure is SQLite's own message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zeradeza_client::store {

class SqliteStatement {
public:
    // Prepares exactly one statement; fails with SQLite's message.
    [[nodiscard]] static std::expected<SqliteStatement, std::string> prepare(sqlite3* db, std::string_view sql);

    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are numbered from 1 as in ?1. A failing bind is reported by
    // the next step, so callers can bind a whole row and check once.
    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t value);
    void bind(int index, const std::optional<std::string>& text);

    // Advances one row: true when a row is ready, false when the statement is
    // done, or SQLite's message.
    [[nodiscard]] std::expected<bool, std::string> step();
    // Steps until done, for statements that return no rows.
    [[nodiscard]] std::expected<void, std::string> run();

    // Readers of the current row. They refuse a stored value of another
    // storage class rather than guess: only other tools can write such rows.
    [[nodiscard]] std::expected<std::string, std::string> text(int column) const;
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text(int column) const;
    [[nodiscard]] std::expected<std::int64_t, std::string> integer(int column) const;
    // Reads consecutive text columns from `first` on into the given strings.
    [[nodiscard]] std::expected<void, std::string> texts(int first, std::initializer_list<std::string*> out) const;

private:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    void note_bind(int rc);
    std::string wrong_type(int column, std::string_view expected) const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    std::optional<std::string> m_bind_error;
};

// Steps through every row and turns each into a value with `read`, which
// answers std::expected<Row, std::string>; the first failure ends the read.
template <typename Read>
[[nodiscard]] auto read_rows(SqliteStatement& statement, Read read)
    -> std::expected<std::vector<typename std::invoke_result_t<Read&, const SqliteStatement&>::value_type>,
                     std::string> {
    std::vector<typename std::invoke_result_t<Read&, const SqliteStatement&>::value_type> rows;
    while (true) {
        auto more = statement.step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return rows;
        auto row = read(std::as_const(statement));
        if (!row) return std::unexpected(row.error());
        rows.push_back(std::move(*row));
    }
}

// SQLite's message for the last failure on this connection.
std::string sqlite_error_text(sqlite3* db);

} // namespace zeradeza_client::store
