// Reads a MySQL-protocol result into text cells row by row, as the rows
// arrive, so a result never sits in memory twice and the column rules are
// worked out once per result.
#pragma once

#include "db/engine/db_error.hpp"
#include "db/engine/mysql/cells.hpp"
#include "db/engine/mysql/session.hpp"
#include "model/query_rows.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

namespace zeradeza_client::db::mysql {

class MySqlResultReader {
public:
    // `limit` only sizes the first reservation; `form` as in mysql_cell_text.
    MySqlResultReader(std::uint64_t limit, CellForm form) : m_limit(limit), m_form(form) {}

    std::size_t size() const { return m_result.rows.size(); }
    // Converts one row; its values are left ready to be written over.
    void add(MySqlRow& row);
    // Names and types from the first row (none without rows) and the cells.
    model::QueryRows take() { return std::move(m_result); }

private:
    static constexpr std::uint64_t MAX_RESERVED_ROWS = 1 << 16;
    std::uint64_t m_limit;
    CellForm m_form;
    model::QueryRows m_result;
    std::shared_ptr<const std::vector<MySqlColumn>> m_columns;
    std::vector<MySqlCellPlan> m_plans;
};

// Reads rows of `stream` into `reader` until `limit` rows or the end, with
// one row object whose buffers serve every row. The stream is not finished.
asio::awaitable<std::expected<void, DbError>> read_mysql_rows(MySqlRowStream* stream, MySqlResultReader* reader,
                                                              std::uint64_t limit);

} // namespace zeradeza_client::db::mysql
