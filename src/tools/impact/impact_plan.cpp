/*
 * Turns one write statement into plans that say what to count, or into refusals that carry a
 * reason. The statement is first searched for executable comments, then parsed; a recognised write
 * target becomes a single plan, while TRUNCATE and DROP TABLE give one plan per named table. The
 * two builders at the end turn a measured plan's pieces into a COUNT and a short sample SELECT.
 * Nothing is kept between calls.
 */
#include "tools/impact/impact_plan.hpp"

#include "db/sqltext/sql_quote.hpp"
#include "sql/parse_one_statement.hpp"
#include "sql/printer.hpp"
#include "sql/script/classify.hpp"
#include "sql/write_target.hpp"
#include "support/ascii_case.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::impact {

namespace ast = zeradeza_client::sql;

namespace {

bool has_executable_comment(std::string_view statement) {
    const std::string lower = support::ascii_lower(statement);
    return lower.find("/*!") != std::string::npos || lower.find("/*m!") != std::string::npos;
}

// Generated SQL names every table the engine's way, whatever quotes the
// statement used, so a name can only ever be read as a name.
ast::NameQuoter engine_quoter(model::Engine engine) {
    // The engine is captured by value because the quoter outlives this call.
    return [engine](const ast::Ident& part) { return db::quote_ident(engine, part.value); };
}

std::string quoted_name(model::Engine engine, const ast::ObjectName& name) {
    std::string out;
    for (const auto& part : name.parts) {
        if (!out.empty()) out += '.';
        out += db::quote_ident(engine, part.value);
    }
    return out;
}

RefusedPlan refused(std::string verb, std::string_view note, std::optional<std::string> table = std::nullopt) {
    return RefusedPlan{std::move(verb), std::string(note), std::move(table)};
}

// One whole-table plan per table named, in order.
std::vector<ImpactPlan> whole_tables(model::Engine engine, std::string_view verb,
                                     const std::vector<ast::ObjectName>& tables) {
    std::vector<ImpactPlan> plans;
    plans.reserve(tables.size());
    for (const auto& name : tables) {
        // WHERE, LIMIT and `sample` keep their defaults, so the count covers the whole table and
        // no rows are fetched.
        MeasuredPlan plan;
        plan.verb = std::string(verb);
        plan.table = ast::to_sql(name);
        plan.from_clause = quoted_name(engine, name);
        plans.emplace_back(std::move(plan));
    }
    return plans;
}

ImpactPlan plan_target(const ast::WriteTarget& target) {
    switch (target.shape) {
    case ast::WriteTargetShape::MultiTable:
        return refused(target.verb, target.verb == "DELETE" ? NOTE_MULTI_TABLE_DELETE : NOTE_MULTI_TABLE_UPDATE);
    case ast::WriteTargetShape::UpdateFrom:
        return refused(target.verb, NOTE_UPDATE_FROM, target.table);
    case ast::WriteTargetShape::SingleTable:
        break;
    }
    // A LIMIT that is present but gave no number must stop here; past this line the plan would
    // look like one without a LIMIT, and the count could come out too high.
    if (target.has_limit && !target.limit) return refused(target.verb, NOTE_LIMIT_NOT_PLAIN, target.table);
    MeasuredPlan plan;
    plan.verb = target.verb;
    plan.table = target.table.value_or("");
    plan.from_clause = target.from_clause;
    plan.where_clause = target.where;
    plan.order_by = target.order_by;
    plan.limit = target.limit;
    plan.sample = true;
    return plan;
}

} // namespace

std::vector<ImpactPlan> plan_write_impact(const sql::Quoting& quoting, std::string_view statement) {
    const auto engine = quoting.engine();
    std::string keyword = sql::script::first_keyword(statement, quoting);
    if (has_executable_comment(statement)) return {refused(std::move(keyword), NOTE_EXECUTABLE_COMMENT)};
    // Read as the session will: the WHERE printed into the count keeps its
    // literals as written, so they must end where the server ends them.
    auto parsed = ast::parse_one_statement(quoting, statement);
    if (!parsed) return {refused(std::move(keyword), NOTE_UNREADABLE)};

    if (auto target = ast::write_target(*parsed, engine_quoter(engine))) return {plan_target(*target)};
    if (const auto* truncate = std::get_if<ast::Truncate>(&parsed->node)) {
        // TRUNCATE of a partition falls through to the last refusal, since a count of the table
        // would include rows outside that partition.
        if (!truncate->has_partition) return whole_tables(engine, "TRUNCATE", truncate->tables);
    }
    if (const auto* drop = std::get_if<ast::Drop>(&parsed->node)) {
        if (support::ascii_upper(drop->object_kind) == "TABLE") return whole_tables(engine, "DROP TABLE", drop->names);
    }
    return {refused(std::move(keyword), NOTE_NOT_COUNTED)};
}

std::string impact_count_sql(const MeasuredPlan& plan) {
    // The LIMIT is left for the caller to apply to the result: in this SQL it would cut the single
    // row COUNT(*) returns, not the rows it counts.
    if (plan.where_clause) return fmt::format("SELECT COUNT(*) FROM {} WHERE {}", plan.from_clause, *plan.where_clause);
    return fmt::format("SELECT COUNT(*) FROM {}", plan.from_clause);
}

std::string impact_sample_sql(std::string_view from_clause, const std::optional<std::string>& where_clause,
                              const std::optional<std::string>& order_by, std::optional<std::uint64_t> limit) {
    std::string out = fmt::format("SELECT * FROM {}", from_clause);
    if (where_clause) out += fmt::format(" WHERE {}", *where_clause);
    if (order_by) out += fmt::format("\n ORDER BY {}", *order_by);
    // The statement's own LIMIT wins when it is smaller: 3 gives LIMIT 3, while 100 or none gives
    // LIMIT 5.
    const std::uint64_t rows = limit && *limit < SAMPLE_ROWS ? *limit : SAMPLE_ROWS;
    out += fmt::format(" LIMIT {}", rows);
    return out;
}

} // namespace zeradeza_client::tools::impact
