/*
 * Builds the profile from aggregate statements over one shared subquery, `s`, which exposes the
 * quoted column as `v`, so the statements after it need no quoting of their own. On ClickHouse the
 * column's type is read first, because it decides whether the profile goes ahead and whether MIN
 * and MAX are asked for. One summary row then gives the counts and extremes, and a grouped query
 * over the same subquery gives the ranking. A failing step ends the coroutine with its error, so
 * no partial profile is returned.
 */
#include "tools/profile/column_profile.hpp"

#include "db/sqltext/catalogue_text.hpp"
#include "db/sqltext/clickhouse_values.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "support/co_try.hpp"
#include "support/decimal_cell.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace zeradeza_client::tools::profile {
namespace {

// The column's type on ClickHouse, whose values the server may not order or
// group (db::clickhouse_order), read from a statement that returns the
// column and no row; nothing on the other engines.
asio::awaitable<std::expected<std::optional<std::string>, std::string>>
read_clickhouse_type(db::OpenConn conn, std::string table, std::string column) {
    if (conn.config.engine != model::Engine::ClickHouse) co_return std::nullopt;
    ZC_CO_TRY(typed, db::Broker::query(std::move(conn), fmt::format("SELECT {} FROM {} LIMIT 0", column, table)));
    // A reply without column types counts as a success with no type, which the caller then treats
    // as an ordered column.
    if (typed->column_types.empty()) co_return std::nullopt;
    co_return typed->column_types.front();
}

} // namespace

std::int64_t parse_i64_cell(const model::Row& row, std::size_t index) {
    auto cell = db::cell_value(row, index);
    if (!cell) return 0;
    return support::parse_signed_decimal(*cell).value_or(0);
}

asio::awaitable<std::expected<ColumnProfile, std::string>> column_profile(db::Broker& broker, ProfileRequest request) {
    ZC_CO_TRY(conn, broker.get(request.id));
    // The clock starts once the connection is in hand, so the time covers the type lookup and both
    // queries but not getting the connection.
    const auto started = std::chrono::steady_clock::now();
    const auto engine = conn->config.engine;
    const auto table = db::qualified_name(engine, request.database, request.table);
    const auto column = db::quote_ident(engine, request.column);
    const auto source = request.whole_column
                            ? fmt::format("(SELECT {} AS v FROM {}) AS s", column, table)
                            : fmt::format("(SELECT {} AS v FROM {} LIMIT {}) AS s", column, table, SAMPLE_LIMIT + 1);

    ZC_CO_TRY(type, read_clickhouse_type(*conn, table, column));
    const auto order = *type ? db::clickhouse_order(**type) : db::ClickHouseOrder::Ordered;
    // Only a type that was read can lead here, since a missing one gives Ordered; that is what
    // allows `**type` below.
    if (order == db::ClickHouseOrder::Refused)
        co_return std::unexpected(fmt::format("`{}` ({}) cannot be profiled: ClickHouse neither orders nor groups "
                                              "values of this type, so they have no smallest, largest or most "
                                              "frequent value.",
                                              request.column, **type));
    // Aggregation states are counted and grouped by their bytes, but have no
    // smallest or largest.
    const char* extremes = order == db::ClickHouseOrder::States ? "NULL, NULL" : "MIN(v), MAX(v)";
    // The NULL placeholders keep five columns in the row, so indexes 3 and 4 hold for either form.
    ZC_CO_TRY(summary,
              db::Broker::query_first_row(
                  *conn, fmt::format("SELECT COUNT(*), COUNT(v), COUNT(DISTINCT v), {} FROM {}", extremes, source)));
    // An aggregate without GROUP BY answers one row even for an empty table, so a missing row is a
    // failure and not an empty column.
    if (!*summary) co_return std::unexpected(std::string("could not profile column"));
    const auto& row = **summary;

    ColumnProfile profile;
    const auto rows = parse_i64_cell(row, 0);
    // The extra row is only a marker: 200000 rows read is a complete profile, 200001 is a sample
    // reported as 200000.
    profile.sampled = !request.whole_column && rows >= SAMPLE_LIMIT + 1;
    profile.total = profile.sampled ? SAMPLE_LIMIT : rows;
    // Capped so that nulls cannot go negative: 200001 non-null values against a total of 200000
    // would give -1.
    profile.non_null = std::min(parse_i64_cell(row, 1), profile.total);
    profile.distinct = parse_i64_cell(row, 2);
    profile.min = db::cell_value(row, 3);
    profile.max = db::cell_value(row, 4);
    profile.nulls = profile.total - profile.non_null;

    // The last use of the connection, hence the move. GROUP BY gathers NULLs into one group, which
    // can take one of the ten places.
    ZC_CO_TRY(ranked,
              db::Broker::query(
                  std::move(*conn),
                  fmt::format("SELECT v, COUNT(*) FROM {} GROUP BY v ORDER BY COUNT(*) DESC LIMIT 10", source)));
    for (const auto& top : ranked->rows)
        profile.top.push_back({.value = db::cell_value(top, 0), .count = parse_i64_cell(top, 1)});

    const auto elapsed = std::chrono::steady_clock::now() - started;
    profile.elapsed_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    profile.column = std::move(request.column);
    co_return profile;
}

} // namespace zeradeza_client::tools::profile
