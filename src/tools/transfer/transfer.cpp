// The tables go in the order the target's foreign keys ask for: each table
// is created (optionally, committed on its own), then filled in one
// transaction on the target that receives every page as multi-row INSERTs,
// as many as the target session's statement limit asks, referenced tables
// before the tables that reference them. Tables whose references form a
// cycle (one that references itself included) are filled together in one
// transaction, since no order of their rows is sure to satisfy each
// reference as it is written; their checks are lifted for it and every key
// proved before it commits (key_checks.hpp).
//
// Clearing goes the other way. A table is emptied in its own filling
// transaction, so a table whose copy fails keeps what it held; but a table
// that references another copied table must be empty before that one can
// be, so such tables are emptied first, children before parents, each group
// in a transaction of its own, and a later failure to fill one leaves it
// empty. A table this copy created and then could not fill is dropped
// again; when that drop fails too, the table's error says the table is left.
//
// Each table is read from one snapshot of the source (snapshot_read.hpp), so
// rows written there meanwhile cannot shift the read: by the key that names
// each row when it has one (row_key.hpp), a page at a time, or else in one
// streaming read. Both take time in proportion to the rows and hold at most
// two pages, since the source reads the next page while the target takes one.
#include "tools/transfer/transfer.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/copy_select.hpp"
#include "db/catalog/create_table_sql.hpp"
#include "db/catalog/file_quoting.hpp"
#include "db/catalog/kept_changes.hpp"
#include "db/catalog/object_reader.hpp"
#include "db/catalog/row_key.hpp"
#include "db/catalog/sequences.hpp"
#include "db/catalog/server_set_columns.hpp"
#include "db/catalog/table_order.hpp"
#include "db/catalog/text_storage.hpp"
#include "db/catalog/value_classes.hpp"
#include "db/connection/snapshot_read.hpp"
#include "db/connection/transaction.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/keyset_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"
#include "support/unicode_encoding.hpp"
#include "tools/transfer/key_checks.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace zeradeza_client::tools::transfer {

using db::catalog::ColumnInfo;

// Named rather than anonymous: the transfer's frame keeps these types, which a
// file compiled in one batch with others may only do for types with linkage.
namespace transfer_detail {

// How the rows of one table are read from the source: in the order of a key
// that names each row, page by page, each page seeking past the last row of
// the one before; or, with no such key, in one streaming read of the whole
// table. Either way each row comes once, in time that grows with the rows.
struct Paging {
    std::optional<db::catalog::RowKey> key;
    // "*", or the columns by name where SELECT * would leave some out; and
    // what the columns say of the classes of their values.
    std::string select_list;
    db::catalog::ClassedColumns classed;
    // The columns the rows must come with: those the copy was prepared for.
    std::vector<std::string> names;
    // The key's columns as the catalogue has them, by part.
    std::vector<ColumnInfo> key_columns;
    // The primary key's columns, which name a row in a message.
    std::vector<std::string> key_names;
};

Paging paging_of(model::Engine engine, const std::vector<ColumnInfo>& columns, std::optional<db::catalog::RowKey> key) {
    Paging paging;
    paging.classed = db::catalog::classed_columns(engine, columns);
    paging.select_list = db::catalog::copy_select_list(engine, columns);
    paging.names = db::catalog::copy_select_names(columns);
    for (const auto& column : columns)
        if (support::ascii_iequals(column.key, "PRI")) paging.key_names.push_back(column.name);
    if (key)
        for (const auto& part : key->parts)
            for (const auto& column : columns)
                if (column.name == part.column) paging.key_columns.push_back(column);
    if (key && paging.key_columns.size() == key->parts.size()) paging.key = std::move(key);
    return paging;
}

// Where a keyed read stands: the key of the last row read, by part, with
// the class each value was held in and the encoding of the read's texts.
struct Cursor {
    std::vector<model::Cell> values;
    std::vector<std::optional<db::ValueClass>> classes;
    support::UnicodeEncoding text_encoding = support::UnicodeEncoding::Utf8;
};

// The statement that reads the table: with a key, the page after `cursor`
// (the first page without one); without, the whole table. Each value of the
// cursor enters the condition as its key column compares it
// (db::ColumnWriter), in the class it is held in, so a number seeks by its
// number; the values come from the source's data and are never read as SQL.
[[nodiscard]] std::expected<std::string, std::string> page_query(const db::Quoting& quoting,
                                                                 const std::string& source_name, const Paging& paging,
                                                                 const std::optional<Cursor>& cursor) {
    const auto& select = paging.select_list;
    if (!paging.key) return fmt::format("SELECT {} FROM {}", select, source_name);
    const auto& parts = paging.key->parts;
    std::string where;
    if (cursor) {
        std::vector<std::string> literals;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            auto literal =
                db::ColumnWriter(quoting, paging.key_columns[i].name, db::value_type_of(paging.key_columns[i]))
                    .literal(cursor->values[i], db::ValueUse::Compare, cursor->classes[i], cursor->text_encoding);
            if (!literal) return std::unexpected(std::move(literal.error()));
            literals.push_back(std::move(*literal));
        }
        where = " WHERE " + db::keyset_after(quoting, parts, literals);
    }
    return fmt::format("SELECT {} FROM {}{}{}{} LIMIT {}", select, source_name,
                       db::keyset_index_hint(quoting, paging.key->index), where, db::keyset_order(quoting, parts),
                       PAGE_ROWS);
}

// The cursor after the last row of `page`, or none when a key column is
// missing from the page or a value of it is null.
std::optional<Cursor> cursor_after(const model::QueryRows& page, const db::catalog::CellClasses& classes,
                                   const Paging& paging) {
    Cursor cursor;
    cursor.text_encoding = page.text_encoding;
    const auto last = page.rows.size() - 1;
    for (const auto& part : paging.key->parts) {
        const auto found = std::find(page.columns.begin(), page.columns.end(), part.column);
        if (found == page.columns.end()) return std::nullopt;
        const auto at = static_cast<std::size_t>(found - page.columns.begin());
        auto value = db::cell_value(page.rows[last], at);
        if (!value) return std::nullopt;
        cursor.values.emplace_back(std::move(value));
        cursor.classes.push_back(classes.of(last, at));
    }
    return cursor;
}

// Where the rows of one page sit, for a message about one of them.
struct PageRows {
    const std::vector<std::string>& names;
    // The primary key's positions among `names`; empty without a key.
    std::vector<std::size_t> key_positions;
    // Rows copied before this page.
    std::uint64_t before = 0;
    // The encoding of the source's texts (QueryRows::text_encoding).
    support::UnicodeEncoding text_encoding = support::UnicodeEncoding::Utf8;
};

// The tuples of one page, of the cells at the `written` positions, each
// value written by the writer of the target's column at its place among
// them, in the class the source holds it in (a text of a TEXT column stays
// a text in a column that keeps classes) and as the target's encoding holds
// it. A value the target cannot take fails naming its row by the key, or by
// its place in the copy's order when the table has no key.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
page_tuples(const db::Quoting& quoting, const std::vector<db::ColumnWriter>& writers,
            const std::vector<model::Row>& rows, const std::vector<std::size_t>& written,
            const db::catalog::CellClasses& classes, const PageRows& page) {
    std::vector<std::string> tuples;
    tuples.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        auto tuple =
            db::value_tuple_at(quoting, writers, row, written, classes.held_row(r, row.size()), page.text_encoding);
        if (!tuple) {
            const auto where = db::row_by_key(page.names, row, page.key_positions, page.text_encoding)
                                   .value_or(fmt::format("row {} of the copy", page.before + r + 1));
            return std::unexpected(fmt::format("In {}: {}", where, tuple.error()));
        }
        tuples.push_back(std::move(*tuple));
    }
    return tuples;
}

// Where a read starts, for the text of a read that failed.
std::string page_place(const std::string& table, const Paging& paging, const std::optional<Cursor>& cursor,
                       std::uint64_t copied) {
    if (copied == 0) return fmt::format("reading the first rows of `{}`", table);
    if (paging.key && cursor) {
        std::vector<std::string> names;
        std::vector<std::size_t> positions;
        for (const auto& part : paging.key->parts) {
            positions.push_back(names.size());
            names.push_back(part.column);
        }
        if (auto row = db::row_by_key(names, cursor->values, positions, cursor->text_encoding))
            return fmt::format("reading the rows of `{}` after {}", table, *row);
    }
    return fmt::format("reading the rows of `{}` after the first {}", table, copied);
}

// What every table of one transfer shares.
struct Copy {
    db::OpenConn source;
    db::OpenConn target;
    // How each side's values are written: a key into the source's page
    // statements, every value into the target.
    db::Quoting source_quoting;
    db::Quoting target_quoting;
    std::string source_db;
    std::string target_db;
    bool create_tables = false;
    bool truncate_target = false;
    // What a ClickHouse target's catalogue offers for the created tables.
    db::ClickHouseTypes clickhouse_types;
    // The text encodings found on the target so far, shared by the tables
    // of one transfer.
    db::catalog::EncodingProbes* encodings = nullptr;
    // The foreign keys of the target database's tables.
    std::vector<db::catalog::ForeignKeyConstraint> keys;
    // The sequences of the target database, which no table's rows go into.
    std::set<std::string> target_sequences;
};

// What the CREATE step did to the target.
enum class Creation {
    // The table was there already and is left as it is.
    Existing,
    // This copy created it; it is dropped again if the copy fails.
    Created,
};

// A table ready to be filled.
struct Prepared {
    std::string table;
    std::string source_name;
    std::string target_name;
    Paging paging;
    // The target table's columns, as its catalogue has them.
    std::vector<ColumnInfo> target_columns;
    // Set when the copy creates tables: what it did to this one.
    std::optional<Creation> creation;
    // The target table when its engine cannot roll back, which keeps every
    // row written into it whatever the transaction's end.
    std::optional<db::catalog::KeptTable> kept;
};

// The CREATE statement for the target, from the source's columns; it is
// committed on its own, outside the copy's transaction. It is sent without
// IF NOT EXISTS, only when the target has no table of that name, so a table
// reported as created is this copy's own. A column with no faithful type on
// the target fails the table before anything is sent.
asio::awaitable<std::expected<Creation, std::string>>
create_target(const Copy& copy, std::string table, std::string target_name, std::vector<ColumnInfo> columns) {
    if (columns.empty()) co_return std::unexpected(fmt::format("no columns found for `{}`", table));
    ZC_CO_TRY(existing, db::catalog::fetch_columns(copy.target, copy.target_db, table));
    if (!existing->empty()) co_return Creation::Existing;
    ZC_CO_TRY(text, db::catalog::created_text_storage(copy.source, copy.source_db, table, copy.target, copy.encodings));
    ZC_CO_TRY(generated, db::catalog::fetch_generated_columns(copy.source, copy.source_db, table, columns));
    ZC_CO_TRY(versioned, db::catalog::fetch_system_versioned(copy.source, copy.source_db, table));
    auto statement =
        db::catalog::create_table_sql(copy.source.config.engine, copy.target.quoting(), target_name, columns,
                                      {.clickhouse = copy.clickhouse_types,
                                       .text = std::move(*text),
                                       .if_not_exists = false,
                                       .generated = std::move(*generated),
                                       .system_versioned = *versioned});
    if (!statement)
        co_return std::unexpected(fmt::format("{}, so nothing of `{}` was written.", statement.error(), table));
    auto sql = std::move(*statement);
    if (sql.ends_with(';')) sql.pop_back();
    ZC_CO_TRY(created, db::Broker::execute(copy.target, std::move(sql)));
    co_return Creation::Created;
}

// What a failed table's transaction left in it, where its engine cannot
// roll back.
struct KeptPart {
    // The rows written into it that stay.
    std::uint64_t rows = 0;
    // What stayed, in words (db::catalog::kept_rows_text).
    std::string words;
};

// How a failed table ends: its error, and the rows it holds from the copy.
struct FailedTable {
    std::string error;
    std::uint64_t rows = 0;
};

// The error a failed table ends with. A table this copy created is dropped
// again, so a failed table leaves the target as it was; when the drop fails
// too, the user must know the table is there, and why. What a table that
// cannot roll back `kept` is said, and counted, while the table is there.
asio::awaitable<FailedTable> end_failed_table(const Copy& copy, std::string target_name,
                                              std::optional<Creation> creation, std::string error,
                                              const KeptPart* kept = nullptr) {
    if (creation == Creation::Created) {
        auto dropping = db::Broker::execute(copy.target, "DROP TABLE " + target_name);
        auto dropped = co_await std::move(dropping);
        if (dropped) co_return FailedTable{.error = std::move(error), .rows = 0};
        if (kept != nullptr) error = db::catalog::with_kept(error, kept->words);
        co_return FailedTable{.error = fmt::format("{} — and the table {} this copy created is still on the target, "
                                                   "because removing it failed: {}",
                                                   error, target_name, dropped.error()),
                              .rows = kept != nullptr ? kept->rows : 0};
    }
    if (kept == nullptr) co_return FailedTable{.error = std::move(error), .rows = 0};
    co_return FailedTable{.error = db::catalog::with_kept(error, kept->words), .rows = kept->rows};
}

// The error of a failed table that nothing was written into.
asio::awaitable<std::string> undo_creation(const Copy& copy, std::string target_name, std::optional<Creation> creation,
                                           std::string error) {
    auto ending = end_failed_table(copy, std::move(target_name), creation, std::move(error));
    auto ended = co_await std::move(ending);
    co_return std::move(ended.error);
}

// A sequence is carried as mariadb-dump carries it, never as a table of
// one row: made on the target with the source's definition (when the copy
// creates tables and the target has no object of its name), then set to go
// on from the source's next value not cached, which no session of the
// source has been handed. The server never moves a sequence back, so one
// the target has counted further keeps its place and never hands out a
// value twice; emptying the target leaves it there too, since clearing the
// tables that took its values does not take them back. An engine without
// sequences refuses it by name.
asio::awaitable<TableResult> copy_sequence(const Copy& copy, std::string name) {
    // Held as a std::function: a closure's type has no linkage, and a frame in
    // a file compiled in one batch with others holds only types with linkage.
    const std::function<TableResult(std::string)> failed = [&name](std::string error) {
        return TableResult{.table = name, .rows = 0, .created = false, .error = std::move(error)};
    };
    const auto engine = copy.target.config.engine;
    if (!db::catalog::holds_sequences(engine))
        co_return failed(fmt::format("`{}` is a sequence, which a {} database cannot hold, so it was not copied.", name,
                                     model::engine_display_name(engine)));
    auto reading = db::catalog::fetch_sequence_state(copy.source, copy.source_db, name);
    auto state = co_await std::move(reading);
    if (!state) co_return failed(std::move(state.error()));
    const auto target_name = db::qualified_name(engine, copy.target_db, name);
    std::optional<Creation> creation;
    if (!copy.target_sequences.contains(name)) {
        auto listing = db::catalog::fetch_columns(copy.target, copy.target_db, name);
        auto columns = co_await std::move(listing);
        if (!columns) co_return failed(std::move(columns.error()));
        if (!columns->empty())
            co_return failed(fmt::format("`{}` is a sequence on the source, but a table on the target, so it was not "
                                         "copied.",
                                         name));
        // Without the CREATE, setting it fails on the server's word that
        // there is no such sequence, as a missing table fails its INSERT.
        if (copy.create_tables) {
            auto creating = db::Broker::execute(copy.target, db::catalog::create_sequence_sql(target_name, *state));
            auto created = co_await std::move(creating);
            if (!created) co_return failed(std::move(created.error()));
            creation = Creation::Created;
        }
    }
    auto setting = db::Broker::execute(copy.target, db::catalog::set_sequence_sql(target_name, *state));
    auto set = co_await std::move(setting);
    if (!set) {
        auto undoing = undo_creation(copy, target_name, creation, std::move(set.error()));
        auto error = co_await std::move(undoing);
        co_return failed(std::move(error));
    }
    // Its one row, as the catalogue lists it among the tables.
    co_return TableResult{.table = name, .rows = 1, .created = creation.has_value(), .error = {}};
}

// Everything of one table that comes before its transaction: its columns,
// the refusal of a column the copy cannot carry (before anything is
// created), the CREATE, and the target's columns.
asio::awaitable<std::expected<Prepared, std::string>> prepare_table(const Copy& copy, std::string table) {
    Prepared prepared{.table = table,
                      .source_name = db::qualified_name(copy.source.config.engine, copy.source_db, table),
                      .target_name = db::qualified_name(copy.target.config.engine, copy.target_db, table),
                      .paging = {},
                      .target_columns = {},
                      .creation = std::nullopt,
                      .kept = std::nullopt};
    if (copy.target_sequences.contains(table))
        co_return std::unexpected(fmt::format("`{}` is a sequence on the target, so the table `{}` was not copied into "
                                              "it. {}",
                                              table, table, db::catalog::SEQUENCE_ROW_OVERWRITES));
    ZC_CO_TRY(columns, db::catalog::fetch_columns(copy.source, copy.source_db, table));
    for (const auto& column : *columns)
        if (const auto kind = db::textless_kind(copy.source.config.engine, column.data_type))
            co_return std::unexpected(fmt::format("`{}` has a {} column (`{}` {}), which this copy cannot carry "
                                                  "without corrupting it. Transfer the other tables, and move this "
                                                  "one with a dump.",
                                                  table, *kind, column.name, column.data_type));
    ZC_CO_TRY(key, db::catalog::fetch_row_key(copy.source, copy.source_db, table, *columns));
    if (copy.create_tables) {
        auto creating = create_target(copy, table, prepared.target_name, *columns);
        auto created = co_await std::move(creating);
        if (!created) co_return std::unexpected(std::move(created.error()));
        prepared.creation = *created;
    }
    prepared.paging = paging_of(copy.source.config.engine, *columns, std::move(*key));
    // How each value is written depends on the column receiving it;
    // ClickHouse takes every value as text, and no rows either (it has no
    // transactions).
    if (model::engine_family(copy.target.config.engine) == model::EngineFamily::ClickHouse) co_return prepared;
    auto reading = db::catalog::fetch_columns(copy.target, copy.target_db, table);
    auto target_columns = co_await std::move(reading);
    if (!target_columns) {
        auto undoing = undo_creation(copy, prepared.target_name, prepared.creation, std::move(target_columns.error()));
        auto error = co_await std::move(undoing);
        co_return std::unexpected(std::move(error));
    }
    prepared.target_columns = std::move(*target_columns);
    // A catalogue that cannot say leaves the ROLLBACK's warning to tell.
    auto engine_reading = db::catalog::fetch_kept_table(copy.target, copy.target_db, table);
    auto kept = co_await std::move(engine_reading);
    if (kept) prepared.kept = std::move(*kept);
    co_return prepared;
}

// The next page of the source: a keyed read first sends the statement of
// the page, a streaming read goes on with the statement it sent first.
asio::awaitable<std::expected<model::QueryRows, std::string>> next_source_page(db::SnapshotRead& source,
                                                                               std::optional<std::string> query) {
    if (query) {
        auto sending = source.read(std::move(*query));
        co_await std::move(sending);
    }
    auto reading = source.next_page(PAGE_ROWS);
    co_return co_await std::move(reading);
}

// The statements of one page, one after another in the transaction.
asio::awaitable<std::expected<void, std::string>> insert_page(db::Transaction& transaction,
                                                              std::vector<std::string> statements) {
    for (auto& statement : statements) {
        auto inserting = transaction.execute(std::move(statement));
        statement = {};
        auto inserted = co_await std::move(inserting);
        if (!inserted) co_return std::unexpected(std::move(inserted.error()));
    }
    co_return std::expected<void, std::string>{};
}

// The pages of the table inside `transaction`, read from one snapshot of
// the source: the rows copied, or the failure after which the caller rolls
// back. While the target takes one page, the source reads the next, so
// neither server waits for the other; at most two pages are held.
asio::awaitable<std::expected<std::uint64_t, std::string>> copy_pages(const Copy& copy, db::Transaction& transaction,
                                                                      const Prepared& table) {
    using namespace asio::experimental::awaitable_operators;
    const db::Quoting& source_quoting = copy.source_quoting;
    const db::Quoting& target_quoting = copy.target_quoting;
    const auto& paging = table.paging;
    // A page goes in as many statements as the target session takes.
    const auto limit = co_await transaction.statement_limit();
    const auto bound = db::InsertBound::for_session(PAGE_ROWS, limit);
    ZC_CO_TRY(source, db::SnapshotRead::open(copy.source));
    std::uint64_t copied = 0;
    std::optional<Cursor> cursor;
    std::string columns;
    std::vector<db::ColumnWriter> writers;
    // The positions of the page's columns that the INSERTs write: every one
    // but those the target generates, whose values it computes itself.
    std::vector<std::size_t> written;
    // A keyed read sends one statement per page; a streaming read one
    // statement for them all.
    auto first_query = page_query(source_quoting, table.source_name, paging, cursor);
    if (!first_query) co_return std::unexpected(std::move(first_query.error()));
    auto reading = next_source_page(*source, std::move(*first_query));
    auto page = co_await std::move(reading);
    for (;;) {
        // A read that stops partway says where, so the user knows how far
        // the copy came before it was undone.
        if (!page)
            co_return std::unexpected(
                fmt::format("{} ({})", page.error(), page_place(table.table, paging, cursor, copied)));
        if (page->rows.empty()) break;
        const auto classes = db::catalog::take_classes(*page, paging.classed);
        // The target table and the writers follow the column list read
        // before the snapshot began; rows of a table changed since would
        // land in other columns, or leave some empty.
        // A table that cannot roll back keeps the pages written before, so
        // no refusal may say that nothing of it was copied.
        const auto earlier = table.kept && copied != 0 ? db::EarlierRows::Kept : db::EarlierRows::Undone;
        if (auto changed = db::catalog::changed_columns(table.table, paging.names, page->columns))
            co_return std::unexpected(*changed + (earlier == db::EarlierRows::Kept
                                                      ? " Copy it again."
                                                      : " Nothing of it was copied; copy it again."));
        if (columns.empty()) {
            const auto generated =
                db::catalog::generated_by_name(copy.target.config.engine, page->columns, table.target_columns);
            std::vector<std::string> names;
            for (std::size_t i = 0; i < page->columns.size(); ++i)
                if (!generated[i]) {
                    written.push_back(i);
                    names.push_back(page->columns[i]);
                }
            columns = db::column_list(names);
            writers = db::column_writers(target_quoting, names, table.target_columns);
        }
        PageRows where{
            .names = page->columns, .key_positions = {}, .before = copied, .text_encoding = page->text_encoding};
        for (const auto& key : paging.key_names) {
            const auto found = std::find(page->columns.begin(), page->columns.end(), key);
            if (found == page->columns.end()) {
                where.key_positions.clear();
                break;
            }
            where.key_positions.push_back(static_cast<std::size_t>(found - page->columns.begin()));
        }
        auto tuples = page_tuples(target_quoting, writers, page->rows, written, classes, where);
        if (!tuples) co_return std::unexpected(std::move(tuples.error()));
        // Held as a std::function: a closure's type has no linkage, and a frame in
        // a file compiled in one batch with others holds only types with linkage.
        const std::function<std::string(std::size_t)> row_of = [&](std::size_t position) {
            return db::row_by_key(page->columns, page->rows[position], where.key_positions, where.text_encoding)
                .value_or(fmt::format("row {} of the copy", copied + position + 1));
        };
        auto statements = db::sized_insert_statements(*tuples, bound, limit, table.table, row_of, table.target_name,
                                                      columns, db::TupleLayout::Inline, earlier);
        if (!statements) co_return std::unexpected(std::move(statements.error()));
        const auto page_rows = page->rows.size();
        if (paging.key) {
            cursor = cursor_after(*page, classes, paging);
            if (!cursor) co_return std::unexpected(fmt::format("could not read the key column of `{}`", table.table));
        }
        // The statements hold the page now; its rows and tuples can go
        // before they are sent.
        *tuples = {};
        *page = {};
        if (page_rows < PAGE_ROWS) {
            auto inserting = insert_page(transaction, std::move(*statements));
            auto inserted = co_await std::move(inserting);
            if (!inserted) co_return std::unexpected(std::move(inserted.error()));
            copied += page_rows;
            break;
        }
        std::optional<std::string> next_query;
        if (paging.key) {
            auto query = page_query(source_quoting, table.source_name, paging, cursor);
            if (!query) co_return std::unexpected(std::move(query.error()));
            next_query = std::move(*query);
        }
        auto both =
            insert_page(transaction, std::move(*statements)) && next_source_page(*source, std::move(next_query));
        auto [inserted, next] = co_await std::move(both);
        if (!inserted) co_return std::unexpected(std::move(inserted.error()));
        copied += page_rows;
        page = std::move(next);
    }
    auto closing = db::SnapshotRead::close(std::move(*source));
    co_await std::move(closing);
    co_return copied;
}

// Why one transaction of a group failed: the text, and the table it belongs
// to, or none when it belongs to every table of the group (the transaction
// could not begin or commit).
struct GroupFailure {
    std::optional<std::string> table;
    std::string error;
    // By position among the group's tables: what each kept of the failed
    // transaction, where its engine cannot roll back; empty when nothing
    // stayed.
    std::vector<std::optional<KeptPart>> kept;
};

// Ends a transaction that failed, and tells what the rollback undid. The
// session goes back to its pool only with its checks restored; otherwise it
// is dropped, which closes it and so rolls the transaction back on the
// server, with no reply to tell.
asio::awaitable<db::Undone> abandon(db::Transaction transaction, model::Engine engine, bool lifted) {
    if (lifted) {
        auto restoring = restore_key_checks(transaction, engine);
        auto restored = co_await std::move(restoring);
        if (!restored) co_return db::Undone::Unknown;
    }
    auto rolling_back = db::Transaction::rollback(std::move(transaction));
    co_return co_await std::move(rolling_back);
}

// Where a table that cannot roll back stands in one transaction: its rows
// before anything was sent, and those its clearing DELETE removed.
struct KeptCount {
    std::optional<std::uint64_t> before;
    std::uint64_t deleted = 0;
};

// What `table` kept of a transaction that failed, from its rows `before`
// and `after`, where the rollback did not undo everything (`undone`).
std::optional<KeptPart> kept_part(const Prepared& table, const KeptCount& count, std::optional<std::uint64_t> after,
                                  db::Undone undone) {
    if (!table.kept || !db::catalog::changes_stayed(undone, table.kept)) return std::nullopt;
    std::optional<std::uint64_t> written;
    if (count.before && after)
        written = *after + count.deleted > *count.before ? *after + count.deleted - *count.before : 0;
    if (written == std::uint64_t{0} && count.deleted == 0) return std::nullopt;
    return KeptPart{.rows = written.value_or(0),
                    .words = db::catalog::kept_rows_text(*table.kept, written, count.deleted)};
}

// One transaction over the tables of one group on the target, in the
// group's order: emptied (children before parents) and or filled (parents
// before children), as `change` says, with the checks lifted where the
// group needs it, and every key the lifted checks could have let break
// proved before the commit. The rows copied per table, or the failure after
// which nothing of the transaction stays.
asio::awaitable<std::expected<std::vector<std::uint64_t>, GroupFailure>>
change_group(const Copy& copy, const db::catalog::TableGroup& group, const std::vector<Prepared>& tables,
             TableChange change) {
    const auto engine = copy.target.config.engine;
    const bool lifted = lifts_key_checks(engine, group.cyclic);
    // Emptied with the checks lifted, the group's tables could strand rows
    // that reference them from anywhere, other databases included.
    auto keys = copy.keys;
    if (lifted && change != TableChange::Filled) {
        auto reading = db::catalog::fetch_foreign_key_constraints(copy.target, copy.target_db,
                                                                  db::catalog::KeyScope::ReferencingFromElsewhere);
        auto elsewhere = co_await std::move(reading);
        if (!elsewhere)
            co_return std::unexpected(GroupFailure{
                .table = std::nullopt,
                .error = fmt::format("could not read the foreign keys of the target: {}", elsewhere.error()),
                .kept = {}});
        keys.insert(keys.end(), elsewhere->begin(), elsewhere->end());
    }
    auto beginning = db::Broker::begin(copy.target);
    auto begun = co_await std::move(beginning);
    if (!begun)
        co_return std::unexpected(GroupFailure{.table = std::nullopt, .error = std::move(begun.error()), .kept = {}});
    auto transaction = std::move(*begun);
    std::optional<GroupFailure> failure;
    std::vector<std::uint64_t> copied(tables.size(), 0);
    // A table that cannot roll back keeps what is written into it, counted
    // from its rows before anything is sent.
    std::vector<KeptCount> counts(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tables[i].kept) {
            auto counting = db::catalog::count_rows(transaction, tables[i].target_name);
            counts[i].before = co_await std::move(counting);
        }
    if (lifted) {
        auto lifting = lift_key_checks(transaction, engine);
        auto lift = co_await std::move(lifting);
        if (!lift) failure = GroupFailure{.table = std::nullopt, .error = std::move(lift.error()), .kept = {}};
    }
    if (change != TableChange::Filled)
        for (auto i = tables.size(); !failure && i-- > 0;) {
            auto clearing = transaction.execute("DELETE FROM " + tables[i].target_name);
            auto cleared = co_await std::move(clearing);
            if (cleared)
                counts[i].deleted = *cleared;
            else
                failure = GroupFailure{
                    .table = tables[i].table,
                    .error = fmt::format("could not clear `{}` before copying: {}", tables[i].table, cleared.error()),
                    .kept = {}};
        }
    if (change != TableChange::Cleared)
        for (std::size_t i = 0; !failure && i < tables.size(); ++i) {
            auto copying = copy_pages(copy, transaction, tables[i]);
            auto rows = co_await std::move(copying);
            if (rows)
                copied[i] = *rows;
            else
                failure = GroupFailure{.table = tables[i].table, .error = std::move(rows.error()), .kept = {}};
        }
    auto proofs = lifted ? keys_to_prove(keys, copy.target_db, group.tables, change)
                         : std::vector<db::catalog::ForeignKeyConstraint>{};
    if (!failure)
        for (auto& key : proofs) {
            // A broken key is laid at the door of the group's table it
            // holds rows of, or else of the one whose rows it references.
            const bool held = std::find(group.tables.begin(), group.tables.end(), key.table) != group.tables.end() &&
                              key.database == copy.target_db;
            auto table = held ? key.table : key.ref_table;
            auto proving = prove_key(transaction, copy.target.quoting(), std::move(key));
            auto proved = co_await std::move(proving);
            if (!proved) {
                // Another table's rows lost what they reference only
                // because this one was emptied.
                auto error = held ? std::move(proved.error())
                                  : fmt::format("could not clear `{}` before copying: {}", table, proved.error());
                failure = GroupFailure{.table = std::move(table), .error = std::move(error), .kept = {}};
                break;
            }
        }
    if (failure) {
        // The rollback leaves such a table as it is now.
        std::vector<std::optional<std::uint64_t>> after(tables.size());
        for (std::size_t i = 0; i < tables.size(); ++i)
            if (counts[i].before) {
                auto counting = db::catalog::count_rows(transaction, tables[i].target_name);
                after[i] = co_await std::move(counting);
            }
        auto abandoning = abandon(std::move(transaction), engine, lifted);
        const auto undone = co_await std::move(abandoning);
        bool told = false;
        for (std::size_t i = 0; i < tables.size(); ++i) {
            failure->kept.push_back(kept_part(tables[i], counts[i], after[i], undone));
            told = told || failure->kept.back();
        }
        // Changes stayed somewhere the catalogue did not foresee.
        if (!told && undone == db::Undone::AllButKept)
            failure->error = db::catalog::with_kept(failure->error, db::catalog::kept_somewhere_text());
        co_return std::unexpected(std::move(*failure));
    }
    if (lifted) {
        auto restoring = restore_key_checks(transaction, engine);
        auto restored = co_await std::move(restoring);
        // The transaction is dropped with its session, which the server
        // rolls back when the session closes.
        if (!restored)
            co_return std::unexpected(GroupFailure{.table = std::nullopt, .error = restored.error(), .kept = {}});
    }
    auto committing = db::Transaction::commit(std::move(transaction));
    auto committed = co_await std::move(committing);
    if (!committed)
        co_return std::unexpected(GroupFailure{.table = std::nullopt, .error = committed.error(), .kept = {}});
    co_return copied;
}

// The error of each table of a group that failed: the failure's own text
// for the table it belongs to (for every table when it names none), and for
// the others of a cycle, that they went down with it.
std::string group_error(const db::catalog::TableGroup& group, const std::string& table, const GroupFailure& failure) {
    if (!failure.table || *failure.table == table || group.tables.size() == 1) return failure.error;
    return fmt::format("not copied: `{}` and `{}` are tied by a cycle of foreign keys, so they are copied in one "
                       "transaction, and `{}` failed",
                       table, *failure.table, *failure.table);
}

using Results = std::map<std::string, TableResult>;

// Records that `table` failed with `error` before any of its rows moved.
void fail(Results& results, const std::string& table, std::string error) {
    results[table] = TableResult{.table = table, .rows = 0, .created = false, .error = std::move(error)};
}

// Records in `results` the failure of each ready table of a group that
// failed, each created one dropped again. The caller awaits it at once, so
// `results` outlives it.
asio::awaitable<void> record_failed_tables(const Copy& copy, const db::catalog::TableGroup& group,
                                           const std::vector<Prepared>& tables, GroupFailure failure,
                                           Results& results) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const auto& table = tables[i];
        const auto* kept = i < failure.kept.size() && failure.kept[i] ? &*failure.kept[i] : nullptr;
        auto ending =
            end_failed_table(copy, table.target_name, table.creation, group_error(group, table.table, failure), kept);
        auto ended = co_await std::move(ending);
        results[table.table] =
            TableResult{.table = table.table, .rows = ended.rows, .created = false, .error = std::move(ended.error)};
    }
}

// The foreign keys of the target database's tables; none on ClickHouse,
// which has none.
asio::awaitable<std::expected<std::vector<db::catalog::ForeignKeyConstraint>, std::string>>
target_keys(db::OpenConn target, std::string database) {
    auto reading =
        db::catalog::fetch_foreign_key_constraints(std::move(target), std::move(database), db::catalog::KeyScope::Held);
    auto keys = co_await std::move(reading);
    if (!keys)
        co_return std::unexpected(fmt::format("could not read the foreign keys of the target: {}", keys.error()));
    co_return std::move(*keys);
}

// The references among the tables of the target's database, by table.
std::vector<db::catalog::FkEdge> table_references(const std::vector<db::catalog::ForeignKeyConstraint>& keys,
                                                  const std::string& database) {
    std::vector<db::catalog::FkEdge> edges;
    for (const auto& key : keys)
        if (key.database == database && key.ref_database == database)
            edges.push_back(db::catalog::FkEdge{
                .table = key.table, .column = key.columns.front(), .ref_table = key.ref_table, .ref_column = {}});
    return edges;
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

// The sequences of one side's database, or why they could not be read.
asio::awaitable<std::expected<std::set<std::string>, std::string>>
listed_sequences(db::OpenConn conn, std::string database, std::string_view side) {
    auto reading = db::catalog::fetch_sequences(std::move(conn), std::move(database));
    auto sequences = co_await std::move(reading);
    if (!sequences)
        co_return std::unexpected(fmt::format("could not read the sequences of the {}: {}", side, sequences.error()));
    co_return std::move(*sequences);
}

asio::awaitable<std::expected<std::vector<std::string>, std::string>> base_tables(db::OpenConn source,
                                                                                  std::string database) {
    ZC_CO_TRY(objects, db::catalog::fetch_objects(std::move(source), std::move(database)));
    std::vector<std::string> tables;
    for (auto& object : *objects)
        if (object.kind == "table") tables.push_back(std::move(object.name));
    co_return tables;
}

} // namespace transfer_detail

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
        ZC_CO_TRY(listed, transfer_detail::base_tables(*source, request.source_db));
        tables = std::move(*listed);
    }
    // MariaDB lists its sequences among the tables; they are carried apart.
    ZC_CO_TRY(source_sequences, transfer_detail::listed_sequences(*source, request.source_db, "source"));
    ZC_CO_TRY(target_sequences, transfer_detail::listed_sequences(*target, request.target_db, "target"));
    std::vector<std::string> sequences;
    std::erase_if(tables, [&](const std::string& table) {
        if (!source_sequences->contains(table)) return false;
        if (std::find(sequences.begin(), sequences.end(), table) == sequences.end()) sequences.push_back(table);
        return true;
    });
    // A text is written as the file that reads it holds text, so a SQLite
    // side's encoding is read before any table.
    ZC_CO_TRY(source_quoting, db::catalog::fetch_quoting(*source));
    ZC_CO_TRY(target_quoting, db::catalog::fetch_quoting(*target));
    transfer_detail::Copy copy{.source = *source,
                               .target = *target,
                               .source_quoting = *source_quoting,
                               .target_quoting = *target_quoting,
                               .source_db = request.source_db,
                               .target_db = request.target_db,
                               .create_tables = request.create_tables,
                               .truncate_target = request.truncate_target,
                               .clickhouse_types = {},
                               .encodings = nullptr,
                               .keys = {},
                               .target_sequences = std::move(*target_sequences)};
    ZC_CO_TRY(keys, transfer_detail::target_keys(*target, request.target_db));
    copy.keys = std::move(*keys);
    // Each table once, parents first; a table given twice would only be
    // refused for its own rows, or hold them twice.
    const auto groups =
        db::catalog::reference_groups(std::move(tables), transfer_detail::table_references(copy.keys, copy.target_db));
    if (request.create_tables) {
        auto probing = transfer_detail::target_clickhouse_types(*target);
        copy.clickhouse_types = co_await std::move(probing);
    }
    db::catalog::EncodingProbes encodings;
    copy.encodings = &encodings;

    // Before the tables, whose columns may take their defaults from them.
    std::vector<TableResult> carried;
    for (const auto& sequence : sequences) {
        auto carrying = transfer_detail::copy_sequence(copy, sequence);
        carried.push_back(co_await std::move(carrying));
    }

    transfer_detail::Results results;
    // The tables that are ready, per group; a group with a table that is
    // not is left out whole, since a cycle goes in together or not at all.
    std::vector<std::optional<std::vector<transfer_detail::Prepared>>> ready(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& group = groups[g];
        std::vector<transfer_detail::Prepared> prepared;
        std::optional<std::string> refused;
        for (const auto& table : group.tables) {
            auto preparing = transfer_detail::prepare_table(copy, table);
            auto done = co_await std::move(preparing);
            if (done) {
                prepared.push_back(std::move(*done));
                continue;
            }
            transfer_detail::fail(results, table, std::move(done.error()));
            refused = table;
            break;
        }
        if (!refused) {
            ready[g] = std::move(prepared);
            continue;
        }
        const transfer_detail::GroupFailure failure{.table = refused, .error = {}, .kept = {}};
        auto recording = transfer_detail::record_failed_tables(copy, group, prepared, failure, results);
        co_await std::move(recording);
        for (const auto& table : group.tables)
            if (!results.contains(table))
                transfer_detail::fail(results, table, transfer_detail::group_error(group, table, failure));
    }

    if (request.truncate_target)
        for (auto g = groups.size(); g-- > 0;) {
            if (!groups[g].has_parents || !ready[g]) continue;
            auto clearing = transfer_detail::change_group(copy, groups[g], *ready[g], TableChange::Cleared);
            auto cleared = co_await std::move(clearing);
            if (cleared) continue;
            auto recording =
                transfer_detail::record_failed_tables(copy, groups[g], *ready[g], cleared.error(), results);
            co_await std::move(recording);
            ready[g].reset();
        }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!ready[g]) continue;
        const auto change =
            request.truncate_target && !groups[g].has_parents ? TableChange::ClearedAndFilled : TableChange::Filled;
        auto filling = transfer_detail::change_group(copy, groups[g], *ready[g], change);
        auto filled = co_await std::move(filling);
        if (!filled) {
            auto recording = transfer_detail::record_failed_tables(copy, groups[g], *ready[g], filled.error(), results);
            co_await std::move(recording);
            continue;
        }
        for (std::size_t i = 0; i < ready[g]->size(); ++i) {
            const auto& table = (*ready[g])[i];
            results[table.table] = TableResult{
                .table = table.table, .rows = (*filled)[i], .created = table.creation.has_value(), .error = {}};
        }
    }

    TransferReport report;
    for (auto& result : carried) {
        if (!result.error) report.total_rows += result.rows;
        report.tables.push_back(std::move(result));
    }
    for (const auto& group : groups)
        for (const auto& table : group.tables) {
            auto& result = results.at(table);
            // A failed table always says why, even where a neighbour had no text.
            if (result.error && result.error->empty())
                result.error = fmt::format("The copy of `{}` failed without a reason from the server.", table);
            // A failed table counts the rows it kept, which only a table
            // that cannot roll back keeps.
            report.total_rows += result.rows;
            report.tables.push_back(std::move(result));
        }
    co_return report;
}

} // namespace zeradeza_client::tools::transfer
