#include "tools/generate/generate_data.hpp"

#include "db/catalog/column_reader.hpp"
#include "db/catalog/file_quoting.hpp"
#include "db/catalog/kept_changes.hpp"
#include "db/catalog/sequences.hpp"
#include "db/catalog/server_set_columns.hpp"
#include "db/catalog/unique_keys.hpp"
#include "db/guard/data_tool_guard.hpp"
#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/column_writer.hpp"
#include "db/sqltext/insert_sql.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/ascii_case.hpp"
#include "support/co_try.hpp"
#include "tools/generate/generate_value.hpp"
#include "tools/generate/referenced_keys.hpp"
#include "tools/generate/row_numbers.hpp"
#include "tools/generate/unique_rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

namespace zeradeza_client::tools::generate {

namespace {

using db::catalog::ColumnInfo;

// The first primary-key column of an integer type, which the rows number.
const ColumnInfo* key_column(const std::vector<ColumnInfo>& columns) {
    for (const auto& column : columns) {
        std::string type = support::ascii_lower(column.data_type);
        if (support::ascii_iequals(column.key, "PRI") && type.find("int") != std::string::npos) return &column;
    }
    return nullptr;
}

// The largest key already in the table as the engine writes it; none when
// the answer has no row or a NULL.
asio::awaitable<std::expected<std::optional<std::string>, std::string>> largest_key(db::OpenConn conn, std::string key,
                                                                                    std::string target) {
    auto sql = fmt::format("SELECT COALESCE(MAX({}), 0) FROM {}", db::quote_ident(conn.config.engine, key), target);
    ZC_CO_TRY(row, db::Broker::query_first_row(std::move(conn), std::move(sql)));
    if (!*row) co_return std::nullopt;
    co_return db::cell_value(**row, 0);
}

} // namespace

asio::awaitable<std::expected<std::uint64_t, std::string>> generate_data(db::Broker& broker, GenerateRequest request) {
    ZC_CO_TRY(conn, db::guarded_connection(broker, request.id,
                                           {.clickhouse_label = "Data generation",
                                            .writes = true,
                                            .confirm_production = request.confirm_production}));
    const auto count = std::clamp<std::uint32_t>(request.count, 1, MAX_GENERATED_ROWS);
    // MariaDB lists a sequence as a table of one row, which holds its state.
    ZC_CO_TRY(table_only,
              db::catalog::refuse_sequence(*conn, request.database, request.table, "no test data was generated",
                                           std::string(db::catalog::SEQUENCE_ROW_OVERWRITES)));
    ZC_CO_TRY(columns, db::catalog::fetch_columns(*conn, request.database, request.table));
    if (columns->empty()) co_return std::unexpected(fmt::format("no columns found for `{}`", request.table));

    const auto engine = conn->config.engine;
    // The server computes a generated column's values and refuses any other.
    std::erase_if(*columns, [engine](const ColumnInfo& column) { return db::catalog::is_generated(engine, column); });
    // The referenced keys are read as the file stores them, and go back into
    // the same file: a text written as bytes is written in its encoding.
    ZC_CO_TRY(quoting, db::catalog::fetch_quoting(*conn));
    const auto target = db::qualified_name(engine, request.database, request.table);
    const auto* key = key_column(*columns);
    RowNumbers numbers;
    if (key) {
        ZC_CO_TRY(largest, largest_key(*conn, key->name, target));
        numbers = RowNumbers::after(*largest, db::read_column_type(engine, db::value_type_of(*key)));
    }

    // The foreign keys and unique keys are read before anything is written,
    // so a key with nothing to reference, or too few values for the rows
    // asked, refuses the run with no row sent.
    ZC_CO_TRY(keys, db::catalog::fetch_foreign_key_constraints(*conn, request.database, db::catalog::KeyScope::Held));
    auto assigned = ReferencedKeys::assign(request.database, request.table, *columns, std::move(*keys));
    // A key column that a foreign key fills takes the keys its referenced
    // table holds, kept apart as the primary key's; the row number still
    // counts on from the largest key, for the e-mails.
    if (key && assigned.fills(static_cast<std::size_t>(key - columns->data()))) {
        key = nullptr;
        // Numbers that fill no column only need to differ; past the type's
        // top they count from 1, as in a table without a key.
        if (numbers.room() < count) numbers = RowNumbers();
    }
    std::optional<std::size_t> numbered;
    if (key) {
        numbered = static_cast<std::size_t>(key - columns->data());
        if (auto room = numbers.check_room(count, request.table, *key); !room)
            co_return std::unexpected(std::move(room.error()));
    }
    ZC_CO_TRY(unique_keys, db::catalog::fetch_unique_keys(*conn, request.database, request.table, *columns));
    auto unique = UniqueRows::plan(engine, request.table, *columns, *unique_keys, assigned, numbered);
    auto reads = unique.reads(assigned, count);
    ZC_CO_TRY(references, ReferencedKeys::read(*conn, request.table, target, std::move(assigned), std::move(reads)));
    unique.count_values(*references);
    ZC_CO_TRY(kept, UniqueRows::read_existing(*conn, target, std::move(unique)));
    if (auto room = kept->check_room(count, *references); !room) co_return std::unexpected(std::move(room.error()));

    std::vector<std::string> names;
    for (const auto& column : *columns)
        names.push_back(column.name);
    const auto writers = db::column_writers(*quoting, names, *columns);
    std::vector<ValueRule> rules;
    rules.reserve(columns->size());
    for (const auto& column : *columns)
        rules.emplace_back(engine, column);
    ZC_CO_TRY(limit, db::Broker::statement_limit(*conn));
    // Held as a std::function: a closure's type has no linkage, and a frame in
    // a file compiled in one batch with others holds only types with linkage.
    const std::function<std::string(std::size_t)> row_of = [&](std::size_t position) {
        const auto n = numbers.text(position);
        return key ? db::row_with_key(key->name, n) : fmt::format("generated row {}", n);
    };
    // Each row's text goes straight into its statement.
    db::InsertStatements statements(db::InsertBound::for_session(GENERATE_BATCH_ROWS, *limit), target,
                                    db::column_list(names));
    XorShift generator(clock_seed());
    std::vector<model::Cell> cells(columns->size());
    // The classes of referenced keys, where their table keeps them; the
    // generated values of the other columns are written as their text reads.
    const bool classed = references->has_classes();
    std::vector<std::optional<db::ValueClass>> classes(classed ? columns->size() : 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto n = numbers.text(i);
        for (std::size_t c = 0; c < columns->size(); ++c)
            if (!references->fills(c)) cells[c] = &(*columns)[c] == key ? n : rules[c].generate(n, generator);
        references->fill(cells, classed ? &classes : nullptr, generator);
        // A row that repeats a unique key's values draws those again.
        const std::function<void(std::vector<model::Cell>&)> redraw = [&](std::vector<model::Cell>& row) {
            for (auto c : kept->redrawn_columns())
                row[c] = rules[c].generate(n, generator);
            for (auto k : kept->redrawn_references())
                references->fill_key(k, row, classed ? &classes : nullptr, generator);
        };
        if (auto settled = kept->settle(cells, i, count, redraw); !settled)
            co_return std::unexpected(std::move(settled.error()));
        auto tuple = db::value_tuple(*quoting, writers, cells, classes, quoting->text_encoding());
        if (!tuple) co_return std::unexpected(std::move(tuple.error()));
        if (auto alone = statements.add(*tuple))
            co_return std::unexpected(db::oversized_row_text(request.table, row_of(i), *alone, *limit));
    }
    auto applying = db::catalog::apply_to_table(std::move(*conn), request.database, request.table, statements.take());
    co_return co_await std::move(applying);
}

} // namespace zeradeza_client::tools::generate
