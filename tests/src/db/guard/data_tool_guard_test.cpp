// The write guard of the data tools: its three refusals, their order, and
// what a confirmation or a build-only call lifts.
#include "db/guard/data_tool_guard.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::db {
namespace {

using model::Engine;
using model::Environment;

// One row holds the target connection, the three options of the guard call and the expected
// refusal. The title goes into the failure trace.
struct GuardCase {
    const char* title;
    Engine engine;
    Environment environment;
    const char* host;
    const char* name;
    bool read_only;
    // Names the tool at the start of the ClickHouse refusal. Without a value, ClickHouse is not
    // refused for being ClickHouse.
    std::optional<std::string_view> label;
    bool writes;
    // Lifts the production question and nothing else: a read-only connection and a labelled
    // ClickHouse call stay refused.
    bool confirm;
    // Empty when the guard passes.
    std::string refusal;
};

// Must stay above CASES, which copies it: objects in one file are built in the order they are
// defined, so below it the copy would be taken from a string not yet built.
const std::string CLICKHOUSE_GENERATE =
    "Data generation is not available on ClickHouse: it has no row-addressable updates and no transactions, so this "
    "cannot mean here what it means elsewhere. Write the statement in the editor instead.";

// The order is ClickHouse, then read-only, then production. The second row meets all three
// conditions and still gets the ClickHouse text, even with a confirmation. That refusal also comes
// when nothing is written, whereas a build-only call passes on read-only production. "Live copy"
// counts as production by its name alone, as its environment is Dev and its host empty.
const GuardCase CASES[] = {
    {"read-only production stays refused when confirmed", Engine::MariaDb, Environment::Prod, "db", "main", true,
     std::nullopt, true, true, "Connection 'main' is read-only — refusing to write."},
    {"clickhouse wins over read-only and confirmation", Engine::ClickHouse, Environment::Prod, "ch", "ro", true,
     "Data generation", true, true, CLICKHOUSE_GENERATE},
    {"clickhouse refused even when nothing is written", Engine::ClickHouse, Environment::Dev, "ch", "c", false,
     "Data generation", false, false, CLICKHOUSE_GENERATE},
    {"clickhouse without a label passes to later refusal", Engine::ClickHouse, Environment::Dev, "ch", "c", false,
     std::nullopt, true, false, ""},
    {"build-only sync on read-only production passes", Engine::MariaDb, Environment::Prod, "db", "p", true,
     "Data synchronisation", false, false, ""},
    {"name in capitals counts as production", Engine::Sqlite, Environment::Dev, "", "Live copy", false, std::nullopt,
     true, false, "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'Live copy'."},
    {"production host is lifted by confirmation", Engine::MariaDb, Environment::Dev, "db.prod.example", "x", false,
     std::nullopt, true, true, ""},
    {"empty name leaves the quotes empty", Engine::MariaDb, Environment::Dev, "h", "", true, std::nullopt, true, false,
     "Connection '' is read-only — refusing to write."},
    {"a plain dev connection passes", Engine::ZeradEza, Environment::Staging, "h", "dev", false, "Structure sync", true,
     false, ""},
};

TEST(DataToolGuard, RefusesInFixedOrder) {
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.title);
        model::ConnConfig target;
        target.engine = c.engine;
        target.environment = c.environment;
        target.host = c.host;
        target.name = c.name;
        target.read_only = c.read_only;
        auto guarded =
            data_tool_guard(target, {.clickhouse_label = c.label, .writes = c.writes, .confirm_production = c.confirm});
        if (c.refusal.empty()) {
            // The streamed part is evaluated on failure alone, so error() is not called on a guard
            // that passed.
            EXPECT_TRUE(guarded) << run_error_text(guarded.error());
        } else {
            // Ends the whole test, not just this row, because the next line needs an error to
            // read.
            ASSERT_FALSE(guarded);
            EXPECT_EQ(run_error_text(guarded.error()), c.refusal);
        }
    }
}

} // namespace
} // namespace zeradeza_client::db
