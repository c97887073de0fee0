#include "tools/subset/extract_subset.hpp"

#include "db/catalog/er_model_reader.hpp"
#include "db/catalog/file_quoting.hpp"
#include "db/catalog/sequences.hpp"
#include "db/connection/broker.hpp"
#include "db/connection/held_connection.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/blocking_job.hpp"
#include "support/co_try.hpp"
#include "support/unicode_text.hpp"
#include "tools/subset/slice_file.hpp"
#include "tools/subset/slice_order.hpp"
#include "tools/subset/slice_path.hpp"
#include "tools/subset/slice_script.hpp"
#include "tools/subset/slice_sqlite.hpp"
#include "tools/subset/slice_walk.hpp"
#include "tools/subset/subset_filter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace zeradeza_client::tools::subset {

namespace {

// The slice's filter, read as the session that runs the start query reads
// it; parsing runs on a thread of its own, which the job waits for.
struct FilterJob {
    sql::SessionReading reading;
    std::string table;
    std::string filter;
    std::expected<std::optional<std::string>, std::string> operator()() const {
        return check_subset_filter(reading, table, filter);
    }
};

// The slice as a SQL script: built and written in one go, long work for a
// large slice.
struct ScriptJob {
    std::shared_ptr<SliceState> state;
    std::filesystem::path path;
    model::Engine engine;
    std::string database;
    std::string table;
    std::string filter;
    std::vector<std::string> tables;
    std::expected<void, std::string> operator()() const {
        return write_slice_sql(path, engine, database, table, filter, tables, *state);
    }
};

SubsetReport build_report(const std::filesystem::path& path, SubsetFormat format,
                          const std::vector<std::string>& tables, const SliceState& state) {
    SubsetReport report;
    report.path = path_text(path);
    report.format = format;
    for (const auto& table : tables) {
        const auto& slice = state.slice.at(table);
        const auto rows = static_cast<std::uint32_t>(slice.rows.size());
        report.tables.push_back(SubsetTable{table, rows, std::string(reason_text(slice.reason))});
        report.total_rows += rows;
    }
    return report;
}

// The start rows, read as stored. The filter is the user's own SQL, which
// can leave state on a MySQL-protocol session that runs it (a lock, a
// variable), so it runs on a session held for it alone and given back
// reset, as a script's is.
asio::awaitable<std::expected<model::QueryRows, std::string>> read_start_rows(db::OpenConn conn, std::string sql) {
    ZC_CO_TRY(held, db::Broker::hold(std::move(conn)));
    auto reading = held->query_cancellable(std::move(sql), std::numeric_limits<std::uint64_t>::max(), nullptr,
                                           db::CellForm::Stored);
    auto read = co_await std::move(reading);
    auto releasing = db::HeldConnection::release(std::move(*held), db::HeldRun::Condition);
    co_await std::move(releasing);
    if (!read) co_return std::unexpected(db::run_error_text(read.error()));
    co_return std::move(*read);
}

} // namespace

std::string_view subset_extension(SubsetFormat format) {
    return format == SubsetFormat::Sql ? "sql" : "sqlite";
}

std::string start_rows_sql(model::Engine engine, std::string_view database, std::string_view table,
                           const std::optional<std::string>& condition, std::uint32_t limit, std::string_view select) {
    const auto rows = std::clamp<std::uint32_t>(limit, 1, MAX_START_ROWS);
    const auto target = db::qualified_name(engine, database, table);
    if (condition) return fmt::format("SELECT {} FROM {} WHERE {} LIMIT {}", select, target, *condition, rows);
    return fmt::format("SELECT {} FROM {} LIMIT {}", select, target, rows);
}

asio::awaitable<std::expected<SubsetReport, std::string>>
run_subset(db::Broker& broker, db::OpenConn conn, std::string database, SubsetSpec spec, std::filesystem::path path) {
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ignored)))
        co_return std::unexpected(already_exists_message(path));
    const auto engine = conn.config.engine;
    if (engine == model::Engine::ClickHouse)
        co_return std::unexpected(std::string("ClickHouse has no foreign keys, so there is nothing to follow. Export "
                                              "the rows from the grid instead."));

    ZC_CO_TRY(model, db::catalog::fetch_er_model(conn, database));
    ZC_CO_TRY(quoting, db::catalog::fetch_quoting(conn));
    // Shared, so the writing job on the blocking pool owns what it reads.
    auto state = std::make_shared<SliceState>(make_slice_state(conn, database, std::move(*model)));
    state->text_encoding = quoting->text_encoding();
    if (!state->tables.contains(spec.table))
        co_return std::unexpected(fmt::format("`{}` is not a table in `{}`.", spec.table, database));
    // MariaDB lists a sequence as a table, whose one row is its state.
    ZC_CO_TRY(table_only, db::catalog::refuse_sequence(conn, database, spec.table, "there are no rows to slice"));

    ZC_CO_TRY(condition, support::run_blocking_job(FilterJob{conn.reading(), spec.table, spec.filter}));

    ZC_CO_TRY(start, read_start_rows(conn, start_rows_sql(engine, database, spec.table, *condition, spec.limit,
                                                          slice_select(*state, spec.table))));
    if (start->rows.empty())
        co_return std::unexpected(
            fmt::format("No rows in `{}` match that filter, so there is nothing to slice.", spec.table));

    ZC_CO_TRY(walked, walk_slice(*state, spec.table, std::move(*start), spec.include_children));

    std::vector<std::string> names;
    for (const auto& [name, slice] : state->slice)
        names.push_back(name);
    const auto tables = order_slice_tables(std::move(names), state->edges);

    std::expected<void, std::string> written;
    if (spec.format == SubsetFormat::Sql) {
        auto writing =
            support::run_blocking_job(ScriptJob{state, path, engine, database, spec.table, spec.filter, tables});
        written = co_await std::move(writing);
    } else {
        auto writing = write_slice_sqlite(broker, path, tables, *state);
        written = co_await std::move(writing);
    }
    if (!written) co_return std::unexpected(std::move(written.error()));
    co_return build_report(path, spec.format, tables, *state);
}

asio::awaitable<std::expected<SubsetReport, std::string>> extract_subset(db::Broker& broker, std::string id,
                                                                         std::string database, SubsetSpec spec) {
    ZC_CO_TRY(conn, broker.get(std::move(id)));
    // A blank argument means the connection's own database; any other is
    // used exactly as given.
    if (support::trim_white_space(database).empty()) database = conn->config.database;
    auto path = unique_download_path(database, spec.table, subset_extension(spec.format));
    auto running = run_subset(broker, std::move(*conn), std::move(database), std::move(spec), std::move(path));
    co_return co_await std::move(running);
}

} // namespace zeradeza_client::tools::subset
