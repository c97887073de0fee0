/*
 * Collects streamed rows into one text result, the first row fixing the columns and cell plans for
 * the rest.
 */
#include "db/engine/mysql/result_reader.hpp"

#include "support/co_try.hpp"

namespace zeradeza_client::db::mysql {

void MySqlResultReader::add(MySqlRow& row) {
    if (!m_columns) {
        // Names and types come from the first row, as everywhere else.
        m_columns = row.columns;
        m_result = mysql_result_head(*m_columns);
        // The plans point into the list that m_columns keeps alive once the row is reused.
        m_plans = mysql_cell_plans(*m_columns);
        if (m_limit <= MAX_RESERVED_ROWS) m_result.rows.reserve(m_limit);
    }
    m_result.rows.push_back(take_mysql_row_cells(m_plans, row, m_form));
}

asio::awaitable<std::expected<void, DbError>> read_mysql_rows(MySqlRowStream* stream, MySqlResultReader* reader,
                                                              std::uint64_t limit) {
    MySqlRow row;
    // Rows already in the reader count: with 30 held and limit 100, at most 70 more are read.
    while (reader->size() < limit) {
        ZC_CO_TRY(more, stream->next_into(row));
        if (!*more) co_return std::expected<void, DbError>{};
        reader->add(row);
    }
    co_return std::expected<void, DbError>{};
}

} // namespace zeradeza_client::db::mysql
