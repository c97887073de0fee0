// The write guard's checks in their fixed order: ClickHouse, read-only,
// production; a confirmation lifts only the last.
#include "db/write_guard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db {
namespace {

using config::ConnConfig;
using config::Engine;
using config::Environment;

// Runs `guard_write` over a table of connections and compares the refusal it gives, or its
// absence, with the expected text. A small builder makes the connections, so a row names only the
// engine, the read-only flag, the environment and, where it matters, the name. Rows that break
// several rules at once show which check speaks first, and the ClickHouse text is checked again
// word for word at the end.
ConnConfig target(Engine engine, bool read_only, Environment environment, std::string name = "main") {
    ConnConfig config;
    config.name = std::move(name);
    config.engine = engine;
    config.read_only = read_only;
    config.environment = environment;
    return config;
}

TEST(GuardWrite, Order) {
    const std::string clickhouse = clickhouse_refusal("The tool");
    const std::string read_only = "Connection 'main' is read-only — refusing to write.";
    const std::string production = "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection "
                                   "'main'.";
    // A `refusal` of nullopt means the write may go ahead. A `tool` of nullopt means no tool is
    // named, and then the ClickHouse check lets the connection pass.
    struct Case {
        const char* name;
        ConnConfig config;
        std::optional<std::string_view> tool;
        bool confirm;
        std::optional<std::string> refusal;
    };
    // The first row is ClickHouse, read-only and production at once, and confirmed, yet only the
    // ClickHouse text comes back. `production_by_name` is a Dev connection, so its name alone
    // makes it count as production.
    const std::vector<Case> cases = {
        {"clickhouse_first", target(Engine::ClickHouse, true, Environment::Prod), "The tool", true, clickhouse},
        {"clickhouse_without_tool", target(Engine::ClickHouse, false, Environment::Dev), std::nullopt, false,
         std::nullopt},
        {"read_only_beats_confirmation", target(Engine::MariaDb, true, Environment::Prod), "The tool", true, read_only},
        {"production", target(Engine::Sqlite, false, Environment::Prod), "The tool", false, production},
        {"production_confirmed", target(Engine::Sqlite, false, Environment::Prod), "The tool", true, std::nullopt},
        {"production_by_name", target(Engine::MariaDb, false, Environment::Dev, "Live orders"), std::nullopt, false,
         "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'Live orders'."},
        {"dev", target(Engine::MariaDb, false, Environment::Dev), "The tool", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto guarded = guard_write(c.config, c.tool, c.confirm);
        if (c.refusal)
            EXPECT_EQ(guarded.error(), *c.refusal);
        else
            EXPECT_TRUE(guarded) << guarded.error();
    }
    // The table compares the guard only with this function's own result, so the wording itself has
    // to be pinned here.
    EXPECT_EQ(clickhouse, "The tool is not available on ClickHouse: it has no row-addressable updates and no "
                          "transactions, so this cannot mean here what it means elsewhere. Write the statement in the "
                          "editor instead.");
}

} // namespace
} // namespace zeradeza_client::db
