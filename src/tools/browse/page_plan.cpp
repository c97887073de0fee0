#include "tools/browse/page_plan.hpp"

#include "db/catalog/copy_select.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/clickhouse_values.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/decimal_cell.hpp"
#include "tools/browse/cursor_literal.hpp"
#include "tools/browse/filter_terms.hpp"
#include "tools/browse/sort_terms.hpp"

#include <algorithm>

namespace zeradeza_client::tools::browse {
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

// The columns that order rows without ties after the requested sort: the
// primary key where it is unique and never NULL (ClickHouse's is a sort key,
// and a key of a SQLite rowid table may hold NULLs), else every column, by
// which only rows alike in every cell tie, and those look the same wherever
// they come (see tiebreak_item).
std::vector<const db::catalog::ColumnInfo*> tiebreak_columns(model::Engine engine,
                                                             const std::vector<db::catalog::ColumnInfo>& columns) {
    std::vector<const db::catalog::ColumnInfo*> key;
    bool key_is_unique = engine != model::Engine::ClickHouse;
    for (const auto& column : columns) {
        if (column.key != "PRI") continue;
        key.push_back(&column);
        if (column.nullable) key_is_unique = false;
    }
    if (!key.empty() && key_is_unique) return key;
    std::vector<const db::catalog::ColumnInfo*> all;
    for (const auto& column : columns)
        all.push_back(&column);
    return all;
}

// The ORDER BY item of one tiebreak column. A ClickHouse column whose values
// the server does not order is ordered by a text that tells apart every two
// cells that show differently (db::clickhouse_tiebreak), so that the order
// stays total up to rows that look alike, and a page never starts on a row
// that another order put on the page before.
std::string tiebreak_item(model::Engine engine, const db::catalog::ColumnInfo& column) {
    const std::string ref = db::quote_ident(engine, column.name);
    if (engine != model::Engine::ClickHouse) return ref;
    return db::clickhouse_tiebreak(column.data_type, ref);
}

// The declared length of a CHAR, VARCHAR, BINARY or VARBINARY column, the
// string types whose values an index can hold whole.
std::optional<std::uint64_t> indexable_string_length(std::string_view type) {
    const std::string lower = support::ascii_lower(type);
    for (const std::string_view name : {"varchar(", "char(", "varbinary(", "binary("}) {
        if (!lower.starts_with(name)) continue;
        const auto close = lower.find(')', name.size());
        if (close == std::string::npos) return std::nullopt;
        return support::parse_unsigned_decimal(std::string_view(lower).substr(name.size(), close - name.size()));
    }
    return std::nullopt;
}

// The longest value an InnoDB index holds whole is 3072 bytes; the weights a
// collation sorts a character by take at most about four bytes.
constexpr std::uint64_t LONGEST_INDEXED_CHARACTERS = 3072;
constexpr std::uint64_t SORT_BYTES_PER_CHARACTER = 4;
constexpr std::uint64_t DEFAULT_MAX_SORT_LENGTH = 1024;

// MySQL and MariaDB sort by only the first max_sort_length bytes (1024 by
// default) of a value when they sort, while an index orders whole values; a
// statement may read the rows in index order for one offset and sort them
// for another, so values that differ only further on come in two orders.
// For ORDER BY columns an index can hold whole and longer than that, the
// prefix that has MariaDB compare them whole for this statement (inside a
// MariaDB-only comment; other servers skip it).
std::string whole_value_sort_prefix(model::Engine engine, const std::vector<db::catalog::ColumnInfo>& columns,
                                    const std::vector<std::string>& order_columns) {
    if (!model::is_mysql_wire(engine)) return {};
    std::uint64_t needed = 0;
    for (const auto& column : columns) {
        if (std::find(order_columns.begin(), order_columns.end(), column.name) == order_columns.end()) continue;
        const auto length = indexable_string_length(column.data_type);
        if (length && *length <= LONGEST_INDEXED_CHARACTERS)
            needed = std::max(needed, *length * SORT_BYTES_PER_CHARACTER);
    }
    if (needed <= DEFAULT_MAX_SORT_LENGTH) return {};
    return "/*M!100102 SET STATEMENT max_sort_length = " + std::to_string(needed) + " FOR */ ";
}

// The number of columns SELECT * returns.
std::uint64_t star_width(model::Engine engine, const std::vector<db::catalog::ColumnInfo>& columns) {
    return static_cast<std::uint64_t>(std::count_if(columns.begin(), columns.end(), [engine](const auto& column) {
        return db::catalog::in_select_star(engine, column);
    }));
}

// What a keyset page selects after SELECT *, and how it walks the key.
struct KeysetColumns {
    KeyOrder order;
    bool key_selected = false;
    std::optional<std::string> cursor_value;
};

// The columns a keyset page over `key` adds, within `room`; nothing when
// they do not fit and the key's cell cannot carry the cursor, and the table
// pages by offset instead.
std::optional<KeysetColumns> keyset_columns(model::Engine engine, const db::catalog::ColumnInfo& key,
                                            const std::vector<db::catalog::ColumnInfo>& columns,
                                            const ResultRoom& room) {
    KeysetColumns chosen{.order = *key_order(engine, key, columns),
                         .key_selected = !db::catalog::in_select_star(engine, key),
                         .cursor_value = std::nullopt};
    chosen.cursor_value = cursor_select(chosen.order);
    const std::uint64_t width = star_width(engine, columns);
    const std::uint64_t added = (chosen.key_selected ? 1 : 0) + (chosen.cursor_value ? 1 : 0);
    if (!room.max_columns || width + added <= *room.max_columns) return chosen;
    // The row id's cell is the integer it holds, so it is the cursor and
    // each row's key as it stands.
    if (!room.key_is_row_id || chosen.key_selected || width > *room.max_columns) return std::nullopt;
    chosen.order.form = CursorForm::Cell;
    chosen.order.row_id_ref.clear();
    chosen.cursor_value.reset();
    return chosen;
}

} // namespace

bool at_column_limit(model::Engine engine, const std::vector<db::catalog::ColumnInfo>& columns,
                     std::optional<std::uint64_t> max_columns) {
    return max_columns && star_width(engine, columns) + 1 > *max_columns;
}

std::optional<db::catalog::ColumnInfo> single_pk_column(const std::vector<db::catalog::ColumnInfo>& columns) {
    const db::catalog::ColumnInfo* found = nullptr;
    for (const auto& column : columns) {
        if (column.key != "PRI") continue;
        if (found) return std::nullopt;
        found = &column;
    }
    if (!found) return std::nullopt;
    return *found;
}

std::optional<db::catalog::ColumnInfo> keyset_column(model::Engine engine,
                                                     const std::vector<db::catalog::ColumnInfo>& columns) {
    if (engine == model::Engine::ClickHouse) return std::nullopt;
    auto key = single_pk_column(columns);
    if (key && (db::is_binary_type(key->data_type) || !key_order(engine, *key, columns))) return std::nullopt;
    return key;
}

std::uint32_t page_size(std::uint32_t limit) {
    return std::clamp<std::uint32_t>(limit, 1, MAX_PAGE_SIZE);
}

std::optional<std::string> row_estimate_sql(const db::Quoting& quoting, std::string_view database,
                                            std::string_view table, db::catalog::SystemTables tables) {
    const model::Engine engine = quoting.engine();
    if (engine == model::Engine::Sqlite) return std::nullopt;
    if (engine == model::Engine::ClickHouse && tables == db::catalog::SystemTables::Older)
        return "SELECT " + db::catalog::parts_row_count_sql(quoting, database, table);
    return "SELECT TABLE_ROWS FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = " +
           db::sql_literal(quoting, database) + " AND TABLE_NAME = " + db::sql_literal(quoting, table);
}

std::uint64_t offset_from_cursor(const std::optional<std::string>& cursor) {
    if (!cursor) return 0;
    return support::parse_unsigned_decimal(*cursor).value_or(0);
}

std::expected<PagePlan, std::string> plan_page(const db::Quoting& quoting, const PageRequest& request,
                                               const std::vector<db::catalog::ColumnInfo>& columns,
                                               db::catalog::SystemTables tables, const ResultRoom& room,
                                               db::JsonText json) {
    const model::Engine engine = quoting.engine();
    PagePlan plan;
    plan.page_size = page_size(request.limit);
    for (const auto& column : columns) {
        if (!db::catalog::in_select_star(engine, column)) continue;
        plan.table_columns.push_back(column.name);
        plan.table_types.push_back(column.data_type);
    }
    const std::uint64_t fetch_size = std::uint64_t{plan.page_size} + 1;
    if (auto refused = unsortable(engine, request.sort, columns)) return std::unexpected(std::move(*refused));
    const auto sorts = sort_terms(engine, request.sort);
    const auto key = keyset_column(engine, columns);
    const std::string table = db::qualified_name(engine, request.database, request.table);
    auto terms = engine == model::Engine::ClickHouse && tables == db::catalog::SystemTables::Older
                     ? older_clickhouse_filter_terms(quoting, request.filters, columns, json)
                     : filter_terms(quoting, request.filters, columns, json);
    if (!terms) return std::unexpected(std::move(terms.error()));
    auto conditions = std::move(*terms);

    const auto keyset = sorts.empty() && key ? keyset_columns(engine, *key, columns, room) : std::nullopt;
    if (keyset) {
        const KeyOrder& order = keyset->order;
        if (request.cursor) conditions.push_back(cursor_condition(quoting, order, *request.cursor));
        plan.key_column = key->name;
        plan.key_selected = keyset->key_selected;
        plan.cursor_column = keyset->cursor_value.has_value();
        plan.row_key_column = order.form == CursorForm::StoredValue;
        plan.null_key_cursor = !order.row_id_ref.empty();
        std::string added;
        if (keyset->key_selected) added += ", " + order.key_ref;
        if (keyset->cursor_value) added += ", " + *keyset->cursor_value;
        plan.statement = "SELECT *" + added + " FROM " + table + where_clause(conditions) + " ORDER BY " +
                         order_items(order) + " LIMIT " + std::to_string(fetch_size);
        return plan;
    }

    plan.offset = offset_from_cursor(request.cursor);
    std::vector<std::string> items = sorts;
    std::vector<std::string> order_columns;
    for (const auto& sort : request.sort)
        if (!sort.column.empty()) order_columns.push_back(sort.column);
    for (const auto* column : tiebreak_columns(engine, columns)) {
        if (std::find(order_columns.begin(), order_columns.end(), column->name) != order_columns.end()) continue;
        order_columns.push_back(column->name);
        items.push_back(tiebreak_item(engine, *column));
    }
    const std::string order = items.empty() ? std::string() : " ORDER BY " + joined(items, ", ");
    plan.statement = whole_value_sort_prefix(engine, columns, order_columns) + "SELECT * FROM " + table +
                     where_clause(conditions) + order + " LIMIT " + std::to_string(fetch_size) + " OFFSET " +
                     std::to_string(plan.offset);
    return plan;
}

BrowsePage page_from_rows(const PagePlan& plan, model::QueryRows answer, std::optional<std::int64_t> total_estimate,
                          std::vector<db::catalog::ForeignKey> foreign_keys) {
    BrowsePage page;
    page.has_more = answer.rows.size() > plan.page_size;
    if (page.has_more) answer.rows.resize(plan.page_size);
    // The columns the statement selected after the table's, last in the result.
    const std::size_t width = answer.columns.size();
    const std::size_t added = (plan.key_selected ? 1 : 0) + (plan.cursor_column ? 1 : 0);
    const bool has_added = added > 0 && width >= added;
    const std::size_t own = has_added ? width - added : width;
    // A position past every row's end names no cell. (A plain index rather
    // than an optional one: GCC 12 at -O2 warns that the optional's value may
    // be read unset where it cannot be.)
    constexpr std::size_t no_cell = SIZE_MAX;
    auto cell_at = [&](const model::Row& row, std::size_t at) {
        return at < width && row.size() == width ? row[at] : std::optional<std::string>();
    };
    const std::size_t cursor_at = plan.cursor_column && has_added ? width - 1 : no_cell;
    if (plan.key_column) {
        std::size_t key_at = no_cell;
        if (plan.key_selected) {
            if (has_added) key_at = own;
        } else {
            const auto found = std::find(answer.columns.begin(), answer.columns.begin() + own, *plan.key_column);
            if (found != answer.columns.begin() + own)
                key_at = static_cast<std::size_t>(found - answer.columns.begin());
        }
        page.row_keys.reserve(answer.rows.size());
        for (const auto& row : answer.rows) {
            // A row whose key is NULL cannot be named by it.
            auto cell = cell_at(row, key_at);
            page.row_keys.push_back(cell && plan.row_key_column ? cell_at(row, cursor_at) : std::move(cell));
        }
        if (page.has_more) {
            const model::Row& last = answer.rows.back();
            auto cell = cell_at(last, key_at);
            if (cell || plan.null_key_cursor)
                page.next_cursor = plan.cursor_column ? cell_at(last, cursor_at) : std::move(cell);
        }
    } else if (page.has_more) {
        // Offsets beyond 64 bits cannot be asked for, so the count stops there.
        const std::uint64_t next = plan.offset + plan.page_size;
        page.next_cursor = std::to_string(next < plan.offset ? UINT64_MAX : next);
    }
    if (answer.columns.empty() && answer.rows.empty()) {
        answer.columns = plan.table_columns;
        answer.column_types = plan.table_types;
    } else if (has_added) {
        answer.columns.resize(own);
        if (answer.column_types.size() > own) answer.column_types.resize(own);
        for (auto& row : answer.rows)
            if (row.size() > own) row.resize(own);
    }
    page.columns = std::move(answer.columns);
    page.column_types = std::move(answer.column_types);
    page.rows = std::move(answer.rows);
    page.total_estimate = total_estimate;
    page.keyset_column = plan.key_column;
    page.foreign_keys = std::move(foreign_keys);
    return page;
}

} // namespace zeradeza_client::tools::browse
