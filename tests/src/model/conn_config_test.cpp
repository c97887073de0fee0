// The production and local-host tests and the enumeration names that meta.db
// and the wire rely on.
#include "model/conn_config.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zeradeza_client::model {
namespace {

// Checks the connection record's classification helpers and enumeration lookups on plain values,
// with no broker or session involved. The tables feed one row at a time to the function under
// test, with a trace naming the row, and EXPECT lets later rows run after a failure. The
// round-trip test instead walks positions, turning each into a value, then a name, then back. The
// tests share no state, so their order is free.
struct ProductionCase {
    Environment environment;
    std::string host;
    std::string name;
    bool expected;
};

TEST(ConnConfigTest, IsProduction) {
    // Marker words count anywhere inside the text, so "olive" is production through "live" and
    // "Product catalogue" through "prod".
    const ProductionCase cases[] = {
        {Environment::Staging, "", "", false},
        {Environment::Dev, "db.example.com", "Orders", false},
        {Environment::Prod, "", "", true},
        {Environment::Dev, "db-prod-2", "", true},
        {Environment::Dev, "", "Live reports", true},
        {Environment::Dev, "olive", "", true},
        {Environment::Dev, "", "Product catalogue", true},
        {Environment::Staging, "PRODUCTION.internal", "", true},
        // The host and name are joined by a blank, so a word cannot form across them.
        {Environment::Dev, "pr", "od", false},
        {Environment::Dev, "li", "ve", false},
        // Full Unicode lower-casing: capital I with dot above folds to "i" plus a
        // combining dot, which is not "live"; a fullwidth word stays different.
        {Environment::Dev, "L\u0130VE", "", false},
        {Environment::Dev, "\u00c9PROD", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + " | " + c.name);
        ConnConfig cfg;
        cfg.environment = c.environment;
        cfg.host = c.host;
        cfg.name = c.name;
        EXPECT_EQ(cfg.is_production(), c.expected);
    }
}

TEST(ConnConfigTest, IsLocalHost) {
    const std::pair<std::string, bool> cases[] = {
        {"LOCALHOST", false},
        {"127.0.0.2", false},
        {"localhost.localdomain", false},
        {"db.example.com", false},
        {"", true},
        {"   ", true},
        {"  localhost \t", true},
        {"\u00a0\u2003localhost\u3000", true},
        {"[::1]", true},
        {"::1", true},
        {"0.0.0.0", true},
        {"127.0.0.1", true},
        {"\xff", false},
    };
    for (const auto& [host, expected] : cases) {
        SCOPED_TRACE(host);
        EXPECT_EQ(is_local_host(host), expected);
    }
}

TEST(ConnConfigTest, VariantNamesRoundTrip) {
    EXPECT_FALSE(engine_from_name("mysql"));
    // Positions start at zero, so 5 here and 3 below are the first ones past the end.
    EXPECT_FALSE(engine_from_position(5));
    EXPECT_FALSE(environment_from_name("prod"));
    EXPECT_FALSE(environment_from_position(3));
    ASSERT_EQ(engine_names().size(), 5u);
    for (std::size_t i = 0; i < engine_names().size(); ++i) {
        const auto engine = engine_from_position(i);
        // Must be ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(engine);
        // Two engines sharing a name would fail here, because the name can lead back to only one
        // of them.
        EXPECT_EQ(engine_from_name(engine_name(*engine)), engine);
    }
    ASSERT_EQ(environment_names().size(), 3u);
    for (std::size_t i = 0; i < environment_names().size(); ++i) {
        const auto env = environment_from_position(i);
        ASSERT_TRUE(env);
        EXPECT_EQ(environment_from_name(environment_name(*env)), env);
    }
    // Literal values catch what the loops cannot: swapping two engines consistently still
    // round-trips, but position 1 would stop being MySql.
    EXPECT_EQ(engine_name(Engine::ClickHouse), "ClickHouse");
    EXPECT_EQ(engine_from_position(1), Engine::MySql);
    EXPECT_EQ(environment_name(Environment::Staging), "Staging");
}

TEST(ConnConfigTest, EngineFamilies) {
    const std::pair<Engine, EngineFamily> cases[] = {
        {Engine::ZeradEza, EngineFamily::MySqlWire},    {Engine::MySql, EngineFamily::MySqlWire},
        {Engine::MariaDb, EngineFamily::MySqlWire},     {Engine::Sqlite, EngineFamily::Sqlite},
        {Engine::ClickHouse, EngineFamily::ClickHouse},
    };
    for (const auto& [engine, family] : cases) {
        SCOPED_TRACE(engine_name(engine));
        EXPECT_EQ(engine_family(engine), family);
        // The expected flag is derived from the family column, so both functions must agree for
        // every row.
        EXPECT_EQ(is_mysql_wire(engine), family == EngineFamily::MySqlWire);
    }
}

} // namespace
} // namespace zeradeza_client::model
