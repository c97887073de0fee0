// One table at a time: optional CREATE (committed on its own), then one
// transaction on the target that optionally clears the table and receives
// every page as one multi-row INSERT. A table this copy created and then
// could not fill is dropped again, so a failed table leaves the target as it
// was; when that drop fails too, the table's error says the table is left.
#include "tools/transfer/transfer.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/copy_select.hpp"
#include "db/catalog/create_table_sql.hpp"
#include "db/catalog/object_reader.hpp"
#include "db/catalog/text_storage.hpp"
#include "db/catalog/value_classes.hpp"
#include "db/connection/transaction.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zeradeza_client::tools::transfer {

namespace {

using db::catalog::ColumnInfo;

// How the pages of one table are read: by a single-column primary key when
// there is one, otherwise by offset over a full ordering.
struct Paging {
    std::optional<ColumnInfo> key;
    std::string order_by;
    // "*", or the columns by name where SELECT * would leave some out; then
    // the classes of the values of SQLite columns that keep them.
    std::string select_list;
    db::catalog::ClassedColumns classed;
    // The primary key's columns, which name a row in a message.
    std::vector<std::string> key_names;
};

Paging paging_of(model::Engine engine, const std::vector<ColumnInfo>& columns) {
    Paging paging;
    paging.classed = db::catalog::classed_columns(engine, columns);
    paging.select_list = db::catalog::copy_select_list(engine, columns) + db::catalog::class_select(paging.classed);
    std::vector<const ColumnInfo*> keys;
    for (const auto& column : columns)
        if (support::ascii_iequals(column.key, "PRI")) {
            keys.push_back(&column);
            paging.key_names.push_back(column.name);
        }
    if (keys.size() == 1) {
        paging.key = *keys.front();
        paging.order_by = " ORDER BY " + db::quote_ident(engine, keys.front()->name);
        return paging;
    }
    std::string names;
    for (const auto& column : columns) {
        if (!names.empty()) names += ", ";
        names += db::quote_ident(engine, column.name);
    }
    if (!names.empty()) paging.order_by = " ORDER BY " + names;
    return paging;
}

// The page statement. The last key enters the next page's condition as the
// key column compares it (db::ColumnWriter), in the class it is held in, so
// a number key seeks by its number; the value comes from the source's data
// and is never read as SQL.
[[nodiscard]] std::expected<std::string, std::string> page_query(const db::Quoting& quoting,
                                                                 const std::string& source_name, const Paging& paging,
                                                                 const std::optional<std::string>& last_key,
                                                                 std::optional<db::ValueClass> last_key_class,
                                                                 std::uint64_t offset) {
    const auto& select = paging.select_list;
    if (!paging.key)
        return fmt::format("SELECT {} FROM {}{} LIMIT {} OFFSET {}", select, source_name, paging.order_by, PAGE_ROWS,
                           offset);
    if (!last_key) return fmt::format("SELECT {} FROM {}{} LIMIT {}", select, source_name, paging.order_by, PAGE_ROWS);
    auto key = db::ColumnWriter(quoting, paging.key->name, paging.key->data_type)
                   .literal(last_key, db::ValueUse::Compare, last_key_class);
    if (!key) return std::unexpected(std::move(key.error()));
    return fmt::format("SELECT {} FROM {} WHERE {} > {}{} LIMIT {}", select, source_name,
                       db::quote_ident(quoting.engine(), paging.key->name), *key, paging.order_by, PAGE_ROWS);
}

// Where the rows of one page sit, for a message about one of them.
struct PageRows {
    const std::vector<std::string>& names;
    // The primary key's positions among `names`; empty without a key.
    std::vector<std::size_t> key_positions;
    // Rows copied before this page.
    std::uint64_t before = 0;
};

// One page as one INSERT statement, each value written by the writer of the
// target's column at its position, in the class `classes` gives it. A value
// the target cannot take fails naming its row by the key, or by its place in
// the copy's order when the table has no key.
[[nodiscard]] std::expected<std::string, std::string>
insert_statement(const db::Quoting& quoting, const std::string& target_name, const std::string& columns,
                 const std::vector<db::ColumnWriter>& writers, const std::vector<model::Row>& rows,
                 const db::catalog::CellClasses& classes, const PageRows& page) {
    std::vector<std::string> tuples;
    tuples.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        auto tuple = db::value_tuple(quoting, writers, row, classes.row(r, row.size()));
        if (!tuple) {
            const auto where = db::row_by_key(page.names, row, page.key_positions)
                                   .value_or(fmt::format("row {} of the copy", page.before + r + 1));
            return std::unexpected(fmt::format("In {}: {}", where, tuple.error()));
        }
        tuples.push_back(std::move(*tuple));
    }
    auto statements = db::batch_insert_statements(tuples, tuples.size(), target_name, columns);
    return std::move(statements.front());
}

struct TableCopy {
    db::OpenConn source;
    db::OpenConn target;
    std::string source_db;
    std::string target_db;
    std::string table;
    bool create_tables = false;
    bool truncate_target = false;
    // What a ClickHouse target's catalogue offers for the created tables.
    db::ClickHouseTypes clickhouse_types;
    // The text encodings found on the target so far, shared by the tables
    // of one transfer.
    db::catalog::EncodingProbes* encodings = nullptr;
};

// What the CREATE step did to the target.
enum class Creation {
    // The table was there already and is left as it is.
    Existing,
    // This copy created it; it is dropped again if the copy fails.
    Created,
};

// The CREATE statement for the target, from the source's columns; it is
// committed on its own, outside the copy's transaction. It is sent without
// IF NOT EXISTS, only when the target has no table of that name, so a table
// reported as created is this copy's own. A column with no faithful type on
// the target fails the table before anything is sent.
asio::awaitable<std::expected<Creation, std::string>> create_target(TableCopy copy, std::string target_name,
                                                                    std::vector<ColumnInfo> columns) {
    if (columns.empty()) co_return std::unexpected(fmt::format("no columns found for `{}`", copy.table));
    ZC_CO_TRY(existing, db::catalog::fetch_columns(copy.target, copy.target_db, copy.table));
    if (!existing->empty()) co_return Creation::Existing;
    ZC_CO_TRY(text,
              db::catalog::created_text_storage(copy.source, copy.source_db, copy.table, copy.target, copy.encodings));
    auto statement = db::catalog::create_table_sql(
        copy.source.config.engine, copy.target.quoting(), target_name, columns,
        {.clickhouse = copy.clickhouse_types, .text = std::move(*text), .if_not_exists = false});
    if (!statement)
        co_return std::unexpected(fmt::format("{}, so nothing of `{}` was written.", statement.error(), copy.table));
    auto sql = std::move(*statement);
    if (sql.ends_with(';')) sql.pop_back();
    ZC_CO_TRY(created, db::Broker::execute(copy.target, std::move(sql)));
    co_return Creation::Created;
}

// The pages of the table inside `transaction`: the rows copied, or the
// failure after which the caller rolls back. `target_columns` are the
// target table's, as its catalogue has them.
asio::awaitable<std::expected<std::uint64_t, std::string>> copy_pages(TableCopy copy, db::Transaction& transaction,
                                                                      std::string source_name, std::string target_name,
                                                                      Paging paging,
                                                                      std::vector<ColumnInfo> target_columns) {
    const db::Quoting source_quoting = copy.source.quoting();
    const db::Quoting target_quoting = copy.target.quoting();
    std::uint64_t copied = 0;
    std::uint64_t offset = 0;
    std::optional<std::string> last_key;
    std::optional<db::ValueClass> last_key_class;
    std::string columns;
    std::vector<db::ColumnWriter> writers;
    for (;;) {
        auto query = page_query(source_quoting, source_name, paging, last_key, last_key_class, offset);
        if (!query) co_return std::unexpected(std::move(query.error()));
        ZC_CO_TRY(page, db::Broker::query(copy.source, std::move(*query)));
        if (page->rows.empty()) break;
        const auto classes = db::catalog::take_classes(*page, paging.classed);
        if (columns.empty()) {
            columns = db::column_list(page->columns);
            writers = db::column_writers(target_quoting, page->columns, target_columns);
        }
        PageRows where{.names = page->columns, .key_positions = {}, .before = copied};
        for (const auto& key : paging.key_names) {
            const auto found = std::find(page->columns.begin(), page->columns.end(), key);
            if (found == page->columns.end()) {
                where.key_positions.clear();
                break;
            }
            where.key_positions.push_back(static_cast<std::size_t>(found - page->columns.begin()));
        }
        auto insert = insert_statement(target_quoting, target_name, columns, writers, page->rows, classes, where);
        if (!insert) co_return std::unexpected(std::move(insert.error()));
        ZC_CO_TRY(inserted, transaction.execute(std::move(*insert)));
        copied += page->rows.size();
        offset += PAGE_ROWS;
        if (paging.key) {
            std::optional<std::string> next_key;
            for (std::size_t i = 0; i < page->columns.size(); ++i)
                if (page->columns[i] == paging.key->name) {
                    next_key = db::cell_value(page->rows.back(), i);
                    last_key_class = classes.of(page->rows.size() - 1, i);
                    break;
                }
            if (!next_key) co_return std::unexpected(fmt::format("could not read the key column of `{}`", copy.table));
            last_key = std::move(next_key);
        }
        if (page->rows.size() < PAGE_ROWS) break;
    }
    co_return copied;
}

// The rows of one table, inside one transaction on the target: the rows
// copied, or the failure after which nothing of them stays.
asio::awaitable<std::expected<std::uint64_t, std::string>> fill_target(TableCopy copy, std::string source_name,
                                                                       std::string target_name, Paging paging,
                                                                       std::vector<ColumnInfo> target_columns) {
    ZC_CO_TRY(transaction, db::Broker::begin(copy.target));
    if (copy.truncate_target) {
        auto clearing = transaction->execute("DELETE FROM " + target_name);
        auto cleared = co_await std::move(clearing);
        if (!cleared) {
            co_await db::Transaction::rollback(std::move(*transaction));
            co_return std::unexpected(
                fmt::format("could not clear `{}` before copying: {}", copy.table, cleared.error()));
        }
    }
    auto copying =
        copy_pages(copy, *transaction, source_name, target_name, std::move(paging), std::move(target_columns));
    auto copied = co_await std::move(copying);
    if (!copied) {
        co_await db::Transaction::rollback(std::move(*transaction));
        co_return std::unexpected(std::move(copied.error()));
    }
    ZC_CO_TRY(committed, db::Transaction::commit(std::move(*transaction)));
    co_return *copied;
}

asio::awaitable<TableResult> copy_table(TableCopy copy) {
    TableResult failed{.table = copy.table, .rows = 0, .created = false, .error = std::nullopt};
    auto fail = [&failed](std::string error) {
        failed.error = std::move(error);
        return failed;
    };
    const auto source_name = db::qualified_name(copy.source.config.engine, copy.source_db, copy.table);
    const auto target_name = db::qualified_name(copy.target.config.engine, copy.target_db, copy.table);
    auto fetching = db::catalog::fetch_columns(copy.source, copy.source_db, copy.table);
    auto columns = co_await std::move(fetching);
    if (!columns) co_return fail(std::move(columns.error()));
    // Refused before anything is created: the copy could not finish.
    for (const auto& column : *columns)
        if (const auto kind = db::textless_kind(copy.source.config.engine, column.data_type))
            co_return fail(fmt::format("`{}` has a {} column (`{}` {}), which this copy cannot carry without "
                                       "corrupting it. Transfer the other tables, and move this one with a dump.",
                                       copy.table, *kind, column.name, column.data_type));
    std::optional<Creation> creation;
    if (copy.create_tables) {
        auto creating = create_target(copy, target_name, *columns);
        auto done = co_await std::move(creating);
        if (!done) co_return fail(std::move(done.error()));
        creation = *done;
    }
    // How each value is written depends on the column receiving it;
    // ClickHouse takes every value as text, and no rows either (it has no
    // transactions).
    std::expected<std::vector<ColumnInfo>, std::string> target_columns;
    if (model::engine_family(copy.target.config.engine) != model::EngineFamily::ClickHouse) {
        auto reading = db::catalog::fetch_columns(copy.target, copy.target_db, copy.table);
        target_columns = co_await std::move(reading);
    }
    std::expected<std::uint64_t, std::string> copied = std::unexpected(std::string());
    if (target_columns) {
        auto filling = fill_target(copy, source_name, target_name, paging_of(copy.source.config.engine, *columns),
                                   std::move(*target_columns));
        copied = co_await std::move(filling);
    } else {
        copied = std::unexpected(std::move(target_columns.error()));
    }
    if (!copied) {
        if (creation == Creation::Created) {
            auto dropping = db::Broker::execute(copy.target, "DROP TABLE " + target_name);
            auto dropped = co_await std::move(dropping);
            // The user must know the table is there, empty, with the
            // reason it could not be removed.
            if (!dropped)
                co_return fail(fmt::format("{} — and the table {} this copy created is still on the target, "
                                           "because removing it failed: {}",
                                           copied.error(), target_name, dropped.error()));
        }
        co_return fail(std::move(copied.error()));
    }
    co_return TableResult{.table = copy.table, .rows = *copied, .created = creation.has_value(), .error = std::nullopt};
}

// Which of the newer types a ClickHouse target has; none when its catalogue
// cannot say, so a created table never names a type the server lacks.
asio::awaitable<db::ClickHouseTypes> target_clickhouse_types(db::OpenConn target) {
    if (model::engine_family(target.config.engine) != model::EngineFamily::ClickHouse) co_return db::ClickHouseTypes{};
    auto reading = db::Broker::fetch(std::move(target), db::clickhouse_types_sql());
    auto answer = co_await std::move(reading);
    std::vector<std::string> families;
    if (answer)
        for (const auto& row : answer->rows)
            families.push_back(db::cell_text(row, 0));
    co_return db::clickhouse_types(families);
}

asio::awaitable<std::expected<std::vector<std::string>, std::string>> base_tables(db::OpenConn source,
                                                                                  std::string database) {
    ZC_CO_TRY(objects, db::catalog::fetch_objects(std::move(source), std::move(database)));
    std::vector<std::string> tables;
    for (auto& object : *objects)
        if (object.kind == "table") tables.push_back(std::move(object.name));
    co_return tables;
}

} // namespace

void PrintTo(const TableResult& result, std::ostream* out) {
    *out << "{" << result.table << ", rows " << result.rows << ", created " << result.created << ", error "
         << result.error.value_or("none") << "}";
}

asio::awaitable<std::expected<TransferReport, std::string>> transfer_data(db::Broker& broker, TransferRequest request) {
    ZC_CO_TRY(source, broker.get(request.source_id));
    ZC_CO_TRY(target, db::guarded_connection(broker, request.target_id,
                                             {.clickhouse_label = std::nullopt,
                                              .writes = true,
                                              .confirm_production = request.confirm_production}));

    auto tables = std::move(request.tables);
    if (tables.empty()) {
        ZC_CO_TRY(listed, base_tables(*source, request.source_db));
        tables = std::move(*listed);
    }
    db::ClickHouseTypes clickhouse{};
    if (request.create_tables) {
        auto probing = target_clickhouse_types(*target);
        clickhouse = co_await std::move(probing);
    }
    TransferReport report;
    db::catalog::EncodingProbes encodings;
    for (auto& table : tables) {
        TableCopy copy{.source = *source,
                       .target = *target,
                       .source_db = request.source_db,
                       .target_db = request.target_db,
                       .table = std::move(table),
                       .create_tables = request.create_tables,
                       .truncate_target = request.truncate_target,
                       .clickhouse_types = clickhouse,
                       .encodings = &encodings};
        auto copying = copy_table(std::move(copy));
        auto result = co_await std::move(copying);
        if (!result.error) report.total_rows += result.rows;
        report.tables.push_back(std::move(result));
    }
    co_return report;
}

} // namespace zeradeza_client::tools::transfer
