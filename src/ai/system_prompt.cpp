/*
 * Assembles the system prompt as one string from fixed passages and the facts of the current
 * connection. The order is fixed: introduction, engine and its dialect note, current database and
 * table, the read-only rule, the schema or a notice that none was shared, and the closing rules on
 * output. Empty facts are left out, except that an empty engine falls back to a default name. Only
 * the table lines are limited in size; the passages around them are added in full.
 */
#include "ai/system_prompt.hpp"

#include "support/ascii_case.hpp"

#include <fmt/format.h>

#include <string_view>
#include <vector>

namespace zeradeza_client::ai {
namespace {

constexpr std::string_view INTRO =
    "You are the SQL assistant inside ZeradEZA Client, a desktop database client. You help with SQL against the "
    "connection the user is looking at. Be exact and brief; the user is a working developer, not a beginner.\n\n";

constexpr std::string_view ZERADEZA_NOTE =
    "ZeradEZA speaks the MySQL dialect with these differences: GROUPING SETS, CUBE, CUME_DIST and PERCENT_RANK are "
    "not implemented. WITH ROLLUP and GROUPING() are. Order by the output alias rather than by an aggregate "
    "expression.\n";

constexpr std::string_view SQLITE_NOTE = "SQLite has neither WITH ROLLUP nor GROUPING().\n";

constexpr std::string_view CLICKHOUSE_NOTE =
    "ClickHouse is columnar and its SQL differs from MySQL's: it has no foreign keys and no transactions; UPDATE and "
    "DELETE exist only as the asynchronous ALTER TABLE … UPDATE/DELETE, which is not a row update, so do not propose "
    "one as if it were. Prefer GROUP BY with WITH ROLLUP, the -If and -Merge aggregate combinators, and the "
    "argMax/quantile family. LIMIT n BY expr is ClickHouse's own and often what a MySQL user reaches for a window "
    "function to do.\n";

constexpr std::string_view READ_ONLY =
    "\nThis connection is READ-ONLY. Propose only statements that read. If the answer genuinely requires a write, say "
    "so plainly and do not write the statement.\n";

constexpr std::string_view SCHEMA_HEADER = "\nSchema (table: columns):\n";

// Used as a format string: the {} takes the number of tables left out, so a literal brace added to
// this text would have to be doubled.
constexpr std::string_view OMITTED =
    "  … and {} further table(s), omitted to bound the request. This listing is INCOMPLETE — if the user refers to "
    "something not listed, ask for its columns rather than concluding it does not exist.\n";

constexpr std::string_view SCHEMA_ONLY =
    "\nUse only these tables and columns. If what the user asks for is not in the schema, say which part is missing "
    "rather than inventing a column that would fail at run time.\n";

constexpr std::string_view NO_SCHEMA =
    "\nNo schema was shared. Do not guess table or column names — ask for them, or write the statement with "
    "clearly-marked placeholders.\n";

constexpr std::string_view CLOSING =
    "\nPut every statement in a ```sql fenced block, one statement per block, so the client can offer to run it. "
    "Nothing you write is executed automatically.";

// Names match whatever their ASCII case. An engine without a note gives an empty view, which adds
// nothing to the prompt.
std::string_view engine_note(std::string_view engine) {
    if (support::ascii_iequals(engine, "zeradeza")) return ZERADEZA_NOTE;
    if (support::ascii_iequals(engine, "sqlite")) return SQLITE_NOTE;
    if (support::ascii_iequals(engine, "clickhouse")) return CLICKHOUSE_NOTE;
    return {};
}

// Table "users" with columns id and name gives "  users: id, name" and a newline, 18 bytes, all of
// which count against the budget.
std::string table_line(const std::string& table, const std::vector<std::string>& columns) {
    return fmt::format("  {}: {}\n", table, fmt::join(columns, ", "));
}

// The focused table first, then the rest in name order, each line only while
// it fits what is left of the budget; a line too long is counted and skipped
// so that shorter ones after it can still be listed.
void append_schema(std::string& prompt, const AiContext& context) {
    prompt += SCHEMA_HEADER;
    std::size_t remaining = SCHEMA_BUDGET_BYTES;
    std::size_t omitted = 0;
    auto offer = [&](const std::string& table, const std::vector<std::string>& columns) {
        std::string line = table_line(table, columns);
        // Comparing before subtracting keeps the unsigned remainder from wrapping. With 100 bytes
        // left, a line of 120 is counted as omitted, and a following line of 80 is still added and
        // leaves 20.
        if (line.size() <= remaining) {
            remaining -= line.size();
            prompt += line;
        } else {
            ++omitted;
        }
    };
    // When no table is focused or the schema lacks it, this is end(), and the loop below then
    // offers every entry. Otherwise the loop skips this one entry so that it is not listed twice.
    const auto focused = context.schema.find(context.table);
    if (focused != context.schema.end()) offer(focused->first, focused->second);
    for (auto entry = context.schema.begin(); entry != context.schema.end(); ++entry) {
        if (entry != focused) offer(entry->first, entry->second);
    }
    if (omitted > 0) prompt += fmt::format(fmt::runtime(OMITTED), omitted);
    prompt += SCHEMA_ONLY;
}

} // namespace

std::string build_system_prompt(const AiContext& context, bool settings_read_only) {
    // The default name goes through engine_note like a given one, so an empty engine also gets the
    // ZeradEZA note.
    const std::string_view engine = context.engine.empty() ? std::string_view("ZeradEZA") : context.engine;
    std::string prompt(INTRO);
    prompt += fmt::format("Engine: {}. Write SQL in that dialect.\n", engine);
    prompt += engine_note(engine);
    if (!context.database.empty()) prompt += fmt::format("Current database: {}.\n", context.database);
    if (!context.table.empty()) prompt += fmt::format("The user is looking at table: {}.\n", context.table);
    // Either flag is enough; neither can lift the restriction set by the other.
    if (settings_read_only || context.read_only) prompt += READ_ONLY;
    if (context.schema.empty()) {
        prompt += NO_SCHEMA;
    } else {
        append_schema(prompt, context);
    }
    prompt += CLOSING;
    return prompt;
}

} // namespace zeradeza_client::ai
