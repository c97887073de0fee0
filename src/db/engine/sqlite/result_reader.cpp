/*
 * Builds a query result one row at a time: the loop pulls rows from the stream and the reader
 * converts each on arrival. The first row fixes the columns; the cell form then decides whether
 * cells alone are kept, or also value classes and a text encoding.
 */
#include "db/engine/sqlite/result_reader.hpp"

#include "db/engine/sqlite/cells.hpp"
#include "support/co_try.hpp"

#include <algorithm>

namespace zeradeza_client::db::sqlite {
namespace {

bool holds_text(const SqliteRow& row) {
    return std::any_of(row.values.begin(), row.values.end(),
                       [](const SqliteValue& value) { return value.storage == SqliteValue::StorageClass::Text; });
}

} // namespace

void SqliteResultReader::add(const SqliteRow& row) {
    if (!m_started) {
        // Names and types come from the first row, as everywhere else.
        m_started = true;
        // This replaces the whole result, so it has to come before the reservation and the
        // encoding.
        m_result = sqlite_result_head(row);
        // A limit of 65536 is reserved in full, while 65537 reserves nothing and lets the rows
        // grow as they come.
        if (m_limit <= MAX_RESERVED_ROWS) m_result.rows.reserve(m_limit);
    }
    // The rows before a statement's first text cannot tell what its texts
    // come in.
    if (m_stored && !m_text_seen && holds_text(row)) {
        m_text_seen = true;
        m_result.text_encoding = row.text_encoding;
    }
    if (!m_stored) {
        m_result.rows.push_back(sqlite_row_cells(row));
        return;
    }
    model::Row cells;
    cells.reserve(row.values.size());
    for (const auto& value : row.values) {
        cells.push_back(sqlite_stored_value(value, row.text_encoding));
        // One flat list, row after row: with three columns, the class of row 2, column 1 (from 0)
        // is at 2 * 3 + 1 = 7.
        m_result.classes.push_back(sqlite_value_class(value));
    }
    m_result.rows.push_back(std::move(cells));
}

asio::awaitable<std::expected<void, DbError>> read_sqlite_rows(SqliteRowStream* stream, SqliteResultReader* reader,
                                                               std::uint64_t limit) {
    // Rows already in the reader count towards `limit`, and checking first means no row is taken
    // from the stream only to be dropped.
    while (reader->size() < limit) {
        ZC_CO_TRY(next, stream->next());
        if (!*next) co_return std::expected<void, DbError>{};
        reader->add(**next);
    }
    co_return std::expected<void, DbError>{};
}

} // namespace zeradeza_client::db::sqlite
