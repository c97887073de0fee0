/*
 * Plans the statement that reads one page of a table, and turns its rows into the page with the
 * cursor for the next one. With no sort asked for and a usable single key column, paging goes on
 * from the last key seen; otherwise the cursor is a row offset. The plan records which way was
 * taken, and page_from_rows must be given that same plan to read the answer rightly. Both ways ask
 * for one row more than the page holds, which shows whether another page follows.
 */
#include "db/browse/page_plan.hpp"

#include "db/browse/cursor_literal.hpp"
#include "db/browse/filter_terms.hpp"
#include "db/browse/sort_terms.hpp"
#include "db/decimal_cell.hpp"
#include "db/sql_quote.hpp"

#include <algorithm>

namespace zeradeza_client::db::browse {
namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string where_clause(const std::vector<std::string>& conditions) {
    return conditions.empty() ? std::string() : " WHERE " + joined(conditions, " AND ");
}

} // namespace

// A key of several columns gives nothing, just like no key at all, since one cursor value cannot
// mark a place in a composite key.
std::optional<introspect::ColumnInfo> single_pk_column(const std::vector<introspect::ColumnInfo>& columns) {
    const introspect::ColumnInfo* found = nullptr;
    for (const auto& column : columns) {
        if (column.key != "PRI") continue;
        if (found) return std::nullopt;
        found = &column;
    }
    if (!found) return std::nullopt;
    return *found;
}

std::optional<introspect::ColumnInfo> keyset_column(config::Engine engine,
                                                    const std::vector<introspect::ColumnInfo>& columns) {
    // A ClickHouse primary key need not be unique, so going on with "greater than the last key"
    // could skip rows that share it.
    if (engine == config::Engine::ClickHouse) return std::nullopt;
    auto key = single_pk_column(columns);
    // Tables with a binary key fall back to paging by offset.
    if (key && is_binary_type(key->data_type)) return std::nullopt;
    return key;
}

// A limit of 0 becomes 1, so a page always has room for a row and the offset always advances.
std::uint32_t page_size(std::uint32_t limit) {
    return std::clamp<std::uint32_t>(limit, 1, MAX_PAGE_SIZE);
}

std::optional<std::string> row_estimate_sql(const Quoting& quoting, std::string_view database, std::string_view table,
                                            introspect::SystemTables tables) {
    const config::Engine engine = quoting.engine();
    // SQLite has no INFORMATION_SCHEMA to ask, so there is no estimate statement for it.
    if (engine == config::Engine::Sqlite) return std::nullopt;
    if (engine == config::Engine::ClickHouse && tables == introspect::SystemTables::Older)
        return "SELECT " + introspect::parts_row_count_sql(quoting, database, table);
    return "SELECT TABLE_ROWS FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = " + sql_literal(quoting, database) +
           " AND TABLE_NAME = " + sql_literal(quoting, table);
}

std::uint64_t offset_from_cursor(const std::optional<std::string>& cursor) {
    if (!cursor) return 0;
    // A cursor that does not parse as an unsigned number starts again at the first row instead of
    // failing.
    return parse_unsigned_decimal(*cursor).value_or(0);
}

PagePlan plan_page(const Quoting& quoting, const PageRequest& request,
                   const std::vector<introspect::ColumnInfo>& columns, introspect::SystemTables tables) {
    const config::Engine engine = quoting.engine();
    PagePlan plan;
    plan.page_size = page_size(request.limit);
    // Widened to 64 bits before the extra row is added. A page size of 50 sends LIMIT 51, and a
    // 51st row in the answer means there is more.
    const std::uint64_t fetch_size = std::uint64_t{plan.page_size} + 1;
    const auto sorts = sort_terms(engine, request.sort);
    const auto key = keyset_column(engine, columns);
    const std::string table = qualified_name(engine, request.database, request.table);
    auto conditions = engine == config::Engine::ClickHouse && tables == introspect::SystemTables::Older
                          ? older_clickhouse_filter_terms(quoting, request.filters, columns)
                          : filter_terms(quoting, request.filters, columns);

    // A sort asked for by the user rules out the key cursor, because the last key says nothing
    // about the place in another order.
    if (sorts.empty() && key) {
        const std::string key_ref = quote_ident(engine, key->name);
        // The same form shapes both the cursor value that is selected and the operand it is
        // compared with, so the two have to stay in step.
        const CursorForm form = cursor_form(engine, key->data_type);
        if (request.cursor)
            conditions.push_back(key_ref + " > " + cursor_operand(quoting, form, key->data_type, *request.cursor));
        // When the form needs its own cursor value, it is selected after *, which makes it the
        // last column. page_from_rows relies on that place to read it and to remove it.
        const auto cursor_value = cursor_select(form, key_ref);
        plan.key_column = key->name;
        plan.cursor_column = cursor_value.has_value();
        plan.statement = "SELECT *" + (cursor_value ? ", " + *cursor_value : std::string()) + " FROM " + table +
                         where_clause(conditions) + " ORDER BY " + key_ref + " ASC LIMIT " + std::to_string(fetch_size);
        return plan;
    }

    // Here the cursor is a row count: with page size 50 and cursor "100" the statement skips 100
    // rows, and the next cursor is "150".
    plan.offset = offset_from_cursor(request.cursor);
    std::string order;
    if (!sorts.empty()) {
        order = " ORDER BY " + joined(sorts, ", ");
    } else if (!columns.empty()) {
        // Without a sort or a key, ordering by all columns keeps rows from moving between pages;
        // only fully equal rows remain interchangeable. With no columns known, the statement goes
        // out unordered.
        std::vector<std::string> all;
        all.reserve(columns.size());
        for (const auto& column : columns)
            all.push_back(quote_ident(engine, column.name));
        order = " ORDER BY " + joined(all, ", ");
    }
    plan.statement = "SELECT * FROM " + table + where_clause(conditions) + order + " LIMIT " +
                     std::to_string(fetch_size) + " OFFSET " + std::to_string(plan.offset);
    return plan;
}

BrowsePage page_from_rows(const PagePlan& plan, QueryRows answer, std::optional<std::int64_t> total_estimate,
                          std::vector<introspect::ForeignKey> foreign_keys) {
    BrowsePage page;
    page.has_more = answer.rows.size() > plan.page_size;
    // The extra row is cut before the cursor is taken, so the next page begins with the row
    // dropped here.
    if (page.has_more) answer.rows.resize(plan.page_size);
    if (page.has_more) {
        if (plan.key_column) {
            // Finds the key by its name in the answer. If the name is absent, the index equals the
            // column count and the test below leaves the cursor unset, although has_more stays
            // true.
            auto column = std::find(answer.columns.begin(), answer.columns.end(), *plan.key_column);
            const auto index = static_cast<std::size_t>(column - answer.columns.begin());
            const Row& last = answer.rows.back();
            // A null key has no place to go on from.
            if (column != answer.columns.end() && index < last.size() && last[index])
                page.next_cursor = plan.cursor_column ? last.back() : last[index];
        } else {
            // Offsets beyond 64 bits cannot be asked for, so the count stops there.
            const std::uint64_t next = plan.offset + plan.page_size;
            // Unsigned addition wraps on overflow, so a sum smaller than the old offset shows that
            // it happened.
            page.next_cursor = std::to_string(next < plan.offset ? UINT64_MAX : next);
        }
    }
    // The added cursor column is removed only now, after its value was read from the last row, and
    // also on the final page, so it never reaches the caller.
    if (plan.cursor_column && !answer.columns.empty()) {
        answer.columns.pop_back();
        // The columns are already one shorter here, so a type list that had an entry for the
        // cursor column is longer by one and loses it; a shorter list stays as it is.
        if (answer.column_types.size() > answer.columns.size()) answer.column_types.pop_back();
        for (auto& row : answer.rows)
            if (row.size() > answer.columns.size()) row.pop_back();
    }
    page.columns = std::move(answer.columns);
    page.column_types = std::move(answer.column_types);
    page.rows = std::move(answer.rows);
    page.total_estimate = total_estimate;
    page.keyset_column = plan.key_column;
    page.foreign_keys = std::move(foreign_keys);
    return page;
}

} // namespace zeradeza_client::db::browse
