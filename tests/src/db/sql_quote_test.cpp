/*
 * Checks how text and names are quoted for each engine, and how type names are judged numeric or
 * binary. The quoting tests read rows from a JSON table, each with an input and the expected
 * result under each engine's name, and one helper runs a given quote function over all of them.
 * Qualified names and type names are checked against lists written here.
 */
#include "db/sql_quote.hpp"
#include "zc_test/shared_cases.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::db {
namespace {

using config::Engine;

// The cases are shared with the interface's tests: both sides quote by one
// rule.
void check_shared_cases(const char* table, std::string (*quote)(Engine, std::string_view)) {
    const auto cases = zc_test::shared_cases("quoting.json").at(table);
    // With an empty table the loops below would check nothing and the test would pass.
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const auto text = c.at("text").get<std::string>();
        SCOPED_TRACE(text);
        for (auto engine_name : config::engine_names()) {
            SCOPED_TRACE(engine_name);
            auto engine = config::engine_from_name(engine_name);
            ASSERT_TRUE(engine);
            // The engines come from the configuration, not from the table, so an engine added
            // there needs its own entry in each row or the lookup throws.
            EXPECT_EQ(quote(*engine, text), c.at(std::string(engine_name)).get<std::string>());
        }
    }
}

TEST(SqlLiteral, SharedCasesPerEngine) {
    // A lambda without captures converts to the plain function pointer the helper takes; it adds
    // the engine's default quoting mode.
    check_shared_cases("literals", [](Engine engine, std::string_view text) {
        return sql_literal(Quoting::default_mode(engine), text);
    });
}

TEST(QuoteIdent, SharedCasesPerEngine) {
    check_shared_cases("identifiers", [](Engine engine, std::string_view name) { return quote_ident(engine, name); });
    // Without an engine: the form of the MySQL-protocol engines and SQLite.
    const auto table = zc_test::shared_cases("quoting.json");
    for (const auto& c : table.at("identifiers")) {
        const auto name = c.at("text").get<std::string>();
        EXPECT_EQ(quote_ident(name), c.at("MySql").get<std::string>()) << name;
    }
}

TEST(QualifiedName, DatabaseDotTableExceptOnSqlite) {
    EXPECT_EQ(qualified_name(Engine::MySql, "shop", "order items"), "`shop`.`order items`");
    // An empty database name is still written, as an empty quoted name, and not left out.
    EXPECT_EQ(qualified_name(Engine::MySql, "", "t"), "``.`t`");
    EXPECT_EQ(qualified_name(Engine::Sqlite, "anything", "t"), "`t`");
    EXPECT_EQ(qualified_name(Engine::ClickHouse, "d\\", "t"), "`d\\\\`.`t`");
}

TEST(TypeTests, NumericAndBinary) {
    // The verdict rests on the text of the name: POINT and INTERVAL count as numeric.
    // Nullable(Int32) does too, but Nullable(Float64) in the next list does not, nor does DOUBLE
    // after a blank.
    for (const char* name :
         {"int", "bigint unsigned", "TINYINT(1)", "decimal(10,2)", "double precision", "real", "float", "UInt64",
          "Int32", "Float64", "Decimal(18, 4)", "POINT", "MULTIPOINT", "INTERVAL", "Nullable(Int32)"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(is_numeric_type(name));
    }
    for (const char* name :
         {"varchar(20)", "date", "text", " DOUBLE", "Nullable(Float64)", "Nullable(Decimal(18, 4))"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(is_numeric_type(name));
    }
    for (const char* name : {"varbinary(16)", "mediumblob", "BLOB", "BINARY(16)"})
        EXPECT_TRUE(is_binary_type(name));
    for (const char* name : {"text", "String"})
        EXPECT_FALSE(is_binary_type(name));
}

} // namespace
} // namespace zeradeza_client::db
