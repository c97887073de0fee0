// Reading one write statement closely enough to count what it touches: the
// verb, the target table, the WHERE, ORDER BY and LIMIT, or why it cannot
// be measured. Pure text work; nothing here talks to a database.
#pragma once

#include "sql/quoting.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zeradeza_client::tools::impact {

// A statement whose rows can be counted.
struct MeasuredPlan {
    // UPDATE, DELETE, TRUNCATE or DROP TABLE.
    std::string verb;
    // The table's name as written in the statement.
    std::string table;
    // What the generated SQL selects FROM: the table clause, alias included,
    // printed from the syntax tree with every name quoted the engine's way.
    std::string from_clause;
    std::optional<std::string> where_clause;
    std::optional<std::string> order_by;
    std::optional<std::uint64_t> limit;
    // Whether a few of the rows are fetched as well.
    bool sample = false;

    bool operator==(const MeasuredPlan&) const = default;
};

// A statement that is not measured, and why.
struct RefusedPlan {
    std::string verb;
    std::string note;
    std::optional<std::string> table;

    bool operator==(const RefusedPlan&) const = default;
};

using ImpactPlan = std::variant<MeasuredPlan, RefusedPlan>;

inline constexpr std::string_view NOTE_EXECUTABLE_COMMENT =
    "The statement has an executable comment (/*! … */), so what the server runs may differ from what can be read "
    "here. It is not counted.";
inline constexpr std::string_view NOTE_UNREADABLE =
    "The statement could not be read closely enough to count what it touches.";
inline constexpr std::string_view NOTE_MULTI_TABLE_DELETE =
    "A multi-table DELETE removes a number of rows that counting the join would not give, so it is not counted.";
inline constexpr std::string_view NOTE_MULTI_TABLE_UPDATE =
    "A multi-table UPDATE touches a number of rows that counting the join would not give, so it is not counted.";
inline constexpr std::string_view NOTE_UPDATE_FROM =
    "An UPDATE … FROM touches a number of rows that counting the join would not give, so it is not counted.";
inline constexpr std::string_view NOTE_LIMIT_NOT_PLAIN =
    "The LIMIT is not a plain number, so the count cannot honour it.";
inline constexpr std::string_view NOTE_NOT_COUNTED = "Only UPDATE, DELETE, TRUNCATE and DROP TABLE are counted.";

// The plans of one statement: one, or one per table for TRUNCATE and DROP
// TABLE, as the session that reads `quoting` reads it. Never fails: what
// cannot be read becomes a refused plan.
std::vector<ImpactPlan> plan_write_impact(const sql::Quoting& quoting, std::string_view statement);

// "SELECT COUNT(*) FROM {from}", with " WHERE {where}" when there is one.
// The statement's ORDER BY and LIMIT play no part in the count.
std::string impact_count_sql(const MeasuredPlan& plan);

// The sample SELECT: at most 5 rows, in the statement's order.
std::string impact_sample_sql(std::string_view from_clause, const std::optional<std::string>& where_clause,
                              const std::optional<std::string>& order_by, std::optional<std::uint64_t> limit);

// The most rows a sample shows.
inline constexpr std::uint64_t SAMPLE_ROWS = 5;

} // namespace zeradeza_client::tools::impact
