/*
 * Estimates how many rows the write statements of a script would touch, and fetches a few of them.
 * The script is split and classified, reads and session statements are skipped, and the rest are
 * planned; a refused plan becomes a note, a measured one is counted and sometimes sampled through
 * read-only runs. The runs are awaited one after another, so entries stay in script order. A
 * failed count ends up in that entry's note and does not stop the statements after it.
 */
#include "tools/impact/write_impact.hpp"

#include "db/connection/broker.hpp"
#include "sql/script/classify.hpp"
#include "sql/script/split.hpp"
#include "support/co_try.hpp"
#include "support/decimal_cell.hpp"
#include "support/unicode_text.hpp"
#include "tools/impact/impact_plan.hpp"
#include "tools/impact/run_count.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::impact {

namespace {

constexpr std::uint32_t MAX_COUNT_SECS = 5;

WriteImpact refused_impact(const std::string& statement, RefusedPlan plan) {
    WriteImpact impact;
    impact.statement = statement;
    impact.verb = std::move(plan.verb);
    impact.table = std::move(plan.table);
    impact.note = std::move(plan.note);
    return impact;
}

// Counts first, because the count decides whether a sample is worth a second run. The two runs are
// separate, so rows changed in between can make them disagree. `conn`, `database` and `statement`
// are references that must outlive the awaits; the caller keeps them in its own frame.
asio::awaitable<WriteImpact> measured_impact(const db::OpenConn& conn, const std::string& database,
                                             const std::string& statement, MeasuredPlan plan) {
    WriteImpact impact;
    impact.statement = statement;
    impact.verb = plan.verb;
    impact.table = plan.table;
    // A LIMIT clears this even when it exceeds the table's size; an ORDER BY alone does not.
    impact.whole_table = !plan.where_clause && !plan.limit;

    auto counting = run_count(conn, database, impact_count_sql(plan));
    auto counted = co_await std::move(counting);
    if (!counted) {
        if (counted.error().kind == db::RunErrorKind::Timeout) {
            // `conn` is the caller's bounded clone, so the message names the limit the count ran
            // under, 1 to 5 seconds, which may be shorter than the user's setting.
            impact.note = fmt::format("Counting took longer than {}s and was stopped — expect the statement itself "
                                      "to be slow too.",
                                      conn.config.statement_timeout_secs);
        } else {
            impact.note = fmt::format("Could not count: {}", db::run_error_text(counted.error()));
        }
        co_return impact;
    }
    std::optional<std::uint64_t> count;
    if (!counted->rows.empty() && !counted->rows.front().empty()) count = read_count(counted->rows.front().front());
    if (!count) {
        impact.note = std::string(NOTE_COUNT_UNREADABLE);
        co_return impact;
    }
    // The COUNT ignores the LIMIT, so the smaller number is taken: LIMIT 10 over 250 matching rows
    // gives 10, over 3 matching rows gives 3.
    impact.rows = plan.limit && *plan.limit < *count ? *plan.limit : *count;

    if (plan.sample && *impact.rows > 0) {
        auto sampling = run_count(conn, database,
                                  impact_sample_sql(plan.from_clause, plan.where_clause, plan.order_by, plan.limit));
        auto sampled = co_await std::move(sampling);
        // A sample is a courtesy: without one the count still stands.
        if (sampled) {
            impact.columns = std::move(sampled->columns);
            impact.sample = std::move(sampled->rows);
            if (impact.sample.size() > SAMPLE_ROWS) impact.sample.resize(SAMPLE_ROWS);
        }
    }
    co_return impact;
}

} // namespace

// A timeout of 0 falls to the cap, not to an unbounded count: 0 and 30 both give 5, while 3 stays
// 3.
std::uint32_t count_time_limit(std::uint32_t statement_timeout_secs) {
    return statement_timeout_secs >= 1 && statement_timeout_secs < MAX_COUNT_SECS ? statement_timeout_secs
                                                                                  : MAX_COUNT_SECS;
}

std::optional<std::uint64_t> read_count(const std::optional<std::string>& cell) {
    if (!cell) return std::nullopt;
    return support::parse_unsigned_decimal(support::trim_white_space(*cell));
}

asio::awaitable<std::vector<WriteImpact>> estimate_write_impact(db::OpenConn conn, std::string sql,
                                                                std::string database) {
    std::string chosen(support::trim_white_space(database));
    if (chosen.empty()) chosen = conn.config.database;
    // The shorter limit is set on a clone, so `conn` keeps its own timeout.
    db::OpenConn bounded = conn.clone();
    bounded.config.statement_timeout_secs = count_time_limit(conn.config.statement_timeout_secs);

    std::vector<WriteImpact> impacts;
    // The statements as the script's run will cut and read them.
    const auto quoting = conn.quoting();
    const auto statements = sql::script::split_statements(sql, quoting);
    for (const auto& statement : statements) {
        const auto kind = sql::script::classify_statement(statement, quoting);
        if (kind == sql::script::StatementKind::Read || kind == sql::script::StatementKind::Session) continue;
        // One statement can give several entries: DROP TABLE a, b yields two, both carrying the
        // same statement text.
        for (auto& plan : plan_write_impact(quoting, statement)) {
            if (auto* refused = std::get_if<RefusedPlan>(&plan)) {
                impacts.push_back(refused_impact(statement, std::move(*refused)));
                continue;
            }
            auto measuring = measured_impact(bounded, chosen, statement, std::get<MeasuredPlan>(std::move(plan)));
            impacts.push_back(co_await std::move(measuring));
        }
    }
    co_return impacts;
}

asio::awaitable<std::expected<std::vector<WriteImpact>, std::string>>
write_impact(db::Broker& broker, std::string id, std::string sql, std::string database) {
    ZC_CO_TRY(conn, broker.get(std::move(id)));
    auto estimating = estimate_write_impact(std::move(*conn), std::move(sql), std::move(database));
    co_return co_await std::move(estimating);
}

} // namespace zeradeza_client::tools::impact
