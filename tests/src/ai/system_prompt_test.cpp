// The system prompt: its fixed pieces in order, the engine notes, the
// read-only paragraph and the schema listing within its byte budget.
#include "ai/system_prompt.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zeradeza_client::ai {
namespace {

const std::string INTRO =
    "You are the SQL assistant inside ZeradEZA Client, a desktop database client. You help with SQL against the "
    "connection the user is looking at. Be exact and brief; the user is a working developer, not a beginner.\n\n";
const std::string CLOSING = "\nPut every statement in a ```sql fenced block, one statement per block, so the client "
                            "can offer to run it. Nothing you write is executed automatically.";
const std::string NO_SCHEMA = "\nNo schema was shared. Do not guess table or column names — ask for them, or write "
                              "the statement with clearly-marked placeholders.\n";
const std::string READ_ONLY = "\nThis connection is READ-ONLY. Propose only statements that read. If the answer "
                              "genuinely requires a write, say so plainly and do not write the statement.\n";
const std::string SCHEMA_TAIL = "\nUse only these tables and columns. If what the user asks for is not in the "
                                "schema, say which part is missing rather than inventing a column that would fail at "
                                "run time.\n";
const std::string ZERADEZA_NOTE =
    "ZeradEZA speaks the MySQL dialect with these differences: GROUPING SETS, CUBE, CUME_DIST and PERCENT_RANK are "
    "not implemented. WITH ROLLUP and GROUPING() are. Order by the output alias rather than by an aggregate "
    "expression.\n";
const std::string CLICKHOUSE_NOTE_START = "ClickHouse is columnar and its SQL differs from MySQL's:";

std::string omitted(int count) {
    return "  … and " + std::to_string(count) +
           " further table(s), omitted to bound the request. This listing is INCOMPLETE — if the user refers to "
           "something not listed, ask for its columns rather than concluding it does not exist.\n";
}

TEST(SystemPrompt, MinimalContextIsTheFixedPiecesWithTheZeradEzaNote) {
    EXPECT_EQ(build_system_prompt(AiContext{}, false),
              INTRO + "Engine: ZeradEZA. Write SQL in that dialect.\n" + ZERADEZA_NOTE + NO_SCHEMA + CLOSING);
}

TEST(SystemPrompt, FullContextInOrder) {
    AiContext context;
    context.engine = "MySQL";
    context.database = "shop";
    context.table = "orders";
    context.schema = {{"customers", {"id", "email"}}, {"orders", {"id", "customer_id", "total"}}};
    context.read_only = true;
    EXPECT_EQ(build_system_prompt(context, true),
              INTRO + "Engine: MySQL. Write SQL in that dialect.\n" + "Current database: shop.\n" +
                  "The user is looking at table: orders.\n" + READ_ONLY + "\nSchema (table: columns):\n" +
                  "  orders: id, customer_id, total\n" + "  customers: id, email\n" + SCHEMA_TAIL + CLOSING);
}

struct EngineCase {
    const char* engine;
    // The text right after the engine line; empty for no note.
    std::string note_start;
};

TEST(SystemPrompt, EngineNotesMatchTheWholeNameIgnoringAsciiCase) {
    const EngineCase cases[] = {
        {"ClickHouse", CLICKHOUSE_NOTE_START},
        {"CLICKHOUSE", CLICKHOUSE_NOTE_START},
        {"SQLite", "SQLite has neither WITH ROLLUP nor GROUPING().\n"},
        {"zeradeza", ZERADEZA_NOTE},
        {"MySQL", ""},
        {"MariaDB", ""},
        {" SQLite", ""},
        {"SQLite3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        AiContext context;
        context.engine = c.engine;
        const std::string prompt = build_system_prompt(context, false);
        const std::string line = std::string("Engine: ") + c.engine + ". Write SQL in that dialect.\n";
        ASSERT_EQ(prompt.substr(INTRO.size(), line.size()), line);
        const std::string after = prompt.substr(INTRO.size() + line.size());
        if (c.note_start.empty()) {
            EXPECT_TRUE(after.starts_with(NO_SCHEMA)) << after;
        } else {
            EXPECT_TRUE(after.starts_with(c.note_start)) << after;
        }
    }
}

TEST(SystemPrompt, ReadOnlyParagraphOnceWhicheverFlagIsSet) {
    for (auto [settings_flag, context_flag] : {std::pair{true, false}, {false, true}, {true, true}, {false, false}}) {
        SCOPED_TRACE(std::to_string(settings_flag) + std::to_string(context_flag));
        AiContext context;
        context.engine = "MySQL";
        context.read_only = context_flag;
        const std::string prompt = build_system_prompt(context, settings_flag);
        const std::size_t count = [&] {
            std::size_t n = 0;
            for (auto at = prompt.find("READ-ONLY"); at != std::string::npos; at = prompt.find("READ-ONLY", at + 1))
                ++n;
            return n;
        }();
        EXPECT_EQ(count, settings_flag || context_flag ? 1u : 0u);
    }
}

TEST(SystemPrompt, FocusedTableNotInTheSchemaIsNamedButSkipsNothing) {
    AiContext context;
    context.engine = "MySQL";
    context.table = "ghost";
    context.schema = {{"b", {}}, {"a", {"x"}}};
    const std::string prompt = build_system_prompt(context, false);
    EXPECT_NE(prompt.find("The user is looking at table: ghost.\n"), std::string::npos);
    // A table without columns ends its line after the colon and blank.
    EXPECT_NE(prompt.find("\nSchema (table: columns):\n  a: x\n  b: \n\nUse only"), std::string::npos) << prompt;
}

// The table lines of a schema whose lines together take `total` bytes, in
// table-name order; the last line takes what is left.
std::map<std::string, std::vector<std::string>> schema_of_bytes(std::size_t total) {
    std::map<std::string, std::vector<std::string>> schema;
    // "  tNN: " + column + "\n" is 8 bytes of frame per line.
    const std::size_t lines = 10;
    std::size_t left = total;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string name = "t" + std::to_string(10 + i);
        const std::size_t line = i + 1 == lines ? left : total / lines;
        schema[name] = {std::string(line - 8, 'c')};
        left -= line;
    }
    return schema;
}

TEST(SystemPrompt, SchemaThatFitsTheBudgetExactlyIsListedWhole) {
    AiContext context;
    context.engine = "MySQL";
    context.schema = schema_of_bytes(SCHEMA_BUDGET_BYTES);
    const std::string prompt = build_system_prompt(context, false);
    EXPECT_EQ(prompt.find("further table(s)"), std::string::npos);
    EXPECT_NE(prompt.find("  t19: "), std::string::npos);
}

TEST(SystemPrompt, OneByteOverLeavesTheLastLineOutAndSaysSo) {
    AiContext context;
    context.engine = "MySQL";
    context.schema = schema_of_bytes(SCHEMA_BUDGET_BYTES + 1);
    const std::string prompt = build_system_prompt(context, false);
    EXPECT_EQ(prompt.find("  t19: "), std::string::npos);
    EXPECT_NE(prompt.find("  t18: ccc"), std::string::npos);
    EXPECT_NE(prompt.find(omitted(1) + SCHEMA_TAIL + CLOSING), std::string::npos);
}

TEST(SystemPrompt, OversizedFocusedTableIsLeftOutWhileLaterSmallOnesAreListed) {
    AiContext context;
    context.engine = "MySQL";
    context.table = "big";
    context.schema = {{"a", {"x"}}, {"big", {std::string(SCHEMA_BUDGET_BYTES, 'c')}}, {"z", {"y"}}};
    const std::string prompt = build_system_prompt(context, false);
    EXPECT_NE(prompt.find("\nSchema (table: columns):\n  a: x\n  z: y\n" + omitted(1)), std::string::npos) << prompt;
    EXPECT_TRUE(prompt.ends_with("Nothing you write is executed automatically."));
}

TEST(SystemPrompt, BudgetCountsUtf8Bytes) {
    AiContext context;
    context.engine = "MySQL";
    // Each "é" is two bytes: 30000 of them plus the frame exceed the budget.
    std::string wide;
    for (int i = 0; i < 30000; ++i)
        wide += "é";
    context.schema = {{"t", {wide}}};
    EXPECT_NE(build_system_prompt(context, false).find(omitted(1)), std::string::npos);
}

} // namespace
} // namespace zeradeza_client::ai
