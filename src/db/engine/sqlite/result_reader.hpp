// Reads an SQLite result into text cells row by row, as the rows arrive, so
// a result never sits in memory twice.
#pragma once

#include "db/engine/cell_form.hpp"
#include "db/engine/db_error.hpp"
#include "db/engine/sqlite/session.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>

namespace zeradeza_client::db::sqlite {

class SqliteResultReader {
public:
    // `limit` only sizes the first reservation; `form` says which text each
    // cell gets (Stored also fills the result's classes).
    SqliteResultReader(std::uint64_t limit, CellForm form) : m_limit(limit), m_stored(form == CellForm::Stored) {}

    std::size_t size() const { return m_result.rows.size(); }
    // Converts one row.
    void add(const SqliteRow& row);
    // Names and types from the first row (none without rows) and the cells:
    // what sqlite_result_set makes of the same rows. Read stored, the result's
    // text encoding is that of the first row holding a text.
    model::QueryRows take() { return std::move(m_result); }

private:
    static constexpr std::uint64_t MAX_RESERVED_ROWS = 1 << 16;
    std::uint64_t m_limit;
    bool m_stored;
    bool m_started = false;
    // A row holding a text has given the result its text encoding.
    bool m_text_seen = false;
    model::QueryRows m_result;
};

// Reads rows of `stream` into `reader` until `limit` rows or the end. The
// stream is not finished.
asio::awaitable<std::expected<void, DbError>> read_sqlite_rows(SqliteRowStream* stream, SqliteResultReader* reader,
                                                               std::uint64_t limit);

} // namespace zeradeza_client::db::sqlite
