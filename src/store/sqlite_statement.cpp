// Prepared statements for the local store over the sqlite3 C API.
#include "store/sqlite_statement.hpp"

#include <fmt/format.h>

namespace zeradeza_client::store {

std::string sqlite_error_text(sqlite3* db) {
    // SQLite leaves the handle null when it cannot allocate one, so there is no connection to ask
    // for a message.
    if (db == nullptr) return "out of memory";
    return sqlite3_errmsg(db);
}

std::expected<SqliteStatement, std::string> SqliteStatement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed because a string_view need not end in a zero byte.
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::unexpected(sqlite_error_text(db));
    }
    return SqliteStatement(db, stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_bind_error(std::move(other.m_bind_error)) {
    // Finalizing a null statement does nothing, so only the new owner releases it.
    other.m_stmt = nullptr;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::note_bind(int rc) {
    // Only the first failure is kept, and its text is copied at once because later calls on the
    // connection replace SQLite's message.
    if (rc != SQLITE_OK && !m_bind_error) m_bind_error = sqlite_error_text(m_db);
}

void SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so `text` need not outlive
    // this call.
    note_bind(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bind(int index, std::int64_t value) {
    note_bind(sqlite3_bind_int64(m_stmt, index, value));
}

void SqliteStatement::bind(int index, const std::optional<std::string>& text) {
    if (text) {
        // A plain std::string would convert equally well to the string_view and the optional
        // overload; the explicit view settles the choice.
        bind(index, std::string_view(*text));
    } else {
        note_bind(sqlite3_bind_null(m_stmt, index));
    }
}

std::expected<bool, std::string> SqliteStatement::step() {
    // Nothing clears a bind error, so the statement never runs with a parameter missing and every
    // later step fails alike.
    if (m_bind_error) return std::unexpected(*m_bind_error);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(sqlite_error_text(m_db));
}

std::expected<void, std::string> SqliteStatement::run() {
    while (true) {
        auto more = step();
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
    }
}

std::string SqliteStatement::wrong_type(int column, std::string_view expected) const {
    const char* name = sqlite3_column_name(m_stmt, column);
    return fmt::format("meta.db holds a value that is not {} in column {}", expected, name ? name : "?");
}

std::expected<std::string, std::string> SqliteStatement::text(int column) const {
    // Checked before reading, since sqlite3_column_text would convert a number to text and give a
    // null pointer for NULL.
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT) return std::unexpected(wrong_type(column, "text"));
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The byte count, asked for after the text, keeps any zero byte inside the value.
    return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::expected<std::optional<std::string>, std::string> SqliteStatement::optional_text(int column) const {
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) return std::optional<std::string>{};
    return text(column);
}

std::expected<std::int64_t, std::string> SqliteStatement::integer(int column) const {
    if (sqlite3_column_type(m_stmt, column) != SQLITE_INTEGER) return std::unexpected(wrong_type(column, "an integer"));
    return sqlite3_column_int64(m_stmt, column);
}

std::expected<void, std::string> SqliteStatement::texts(int first, std::initializer_list<std::string*> out) const {
    int column = first;
    for (std::string* target : out) {
        // Columns count from 0, unlike parameters: texts(2, {&a, &b}) reads column 2 into a and 3
        // into b. If column 3 fails, a has already been overwritten.
        auto value = text(column++);
        if (!value) return std::unexpected(value.error());
        *target = std::move(*value);
    }
    return {};
}

} // namespace zeradeza_client::store
