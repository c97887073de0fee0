#include "db/sql_quote.hpp"

#include <gtest/gtest.h>

namespace zeradeza_client::db {
namespace {

using config::Engine;

TEST(SqlLiteral, QuotesAndBackslashesPerReader) {
    struct Case {
        std::string text;
        std::string escaping;
        std::string plain;
    };
    const Case cases[] = {
        {"", "''", "''"},
        {"O'Brien", "'O''Brien'", "'O''Brien'"},
        {"C:\\temp", "'C:\\\\temp'", "'C:\\temp'"},
        {"\\'", "'\\\\'''", "'\\'''"},
        {"x\\", "'x\\\\'", "'x\\'"},
        {std::string("a\nb\t\0c\xC3\xA9", 8), std::string("'a\nb\t\0c\xC3\xA9'", 10),
         std::string("'a\nb\t\0c\xC3\xA9'", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (Engine engine : {Engine::ZeradEza, Engine::MySql, Engine::MariaDb, Engine::ClickHouse})
            EXPECT_EQ(sql_literal(Quoting::default_mode(engine), c.text), c.escaping);
        // A MySQL-protocol session whose sql_mode holds NO_BACKSLASH_ESCAPES
        // reads a literal as SQLite does.
        for (Engine engine : {Engine::ZeradEza, Engine::MySql, Engine::MariaDb, Engine::Sqlite})
            EXPECT_EQ(sql_literal(Quoting::for_session(engine, Backslashes::Plain), c.text), c.plain);
        EXPECT_EQ(sql_literal(Quoting::default_mode(Engine::Sqlite), c.text), c.plain);
        // No setting changes how ClickHouse reads a literal.
        EXPECT_EQ(sql_literal(Quoting::for_session(Engine::ClickHouse, Backslashes::Plain), c.text), c.escaping);
    }
}

TEST(QuoteIdent, DoublesBackticksAndOnClickHouseBackslashes) {
    EXPECT_EQ(quote_ident("a`b"), "`a``b`");
    EXPECT_EQ(quote_ident(""), "``");
    EXPECT_EQ(quote_ident("x\\"), "`x\\`");
    EXPECT_EQ(quote_ident(Engine::MySql, "x\\"), "`x\\`");
    // ClickHouse reads \` inside backticks as an escaped backtick, so a
    // trailing backslash must not survive alone.
    EXPECT_EQ(quote_ident(Engine::ClickHouse, "x\\"), "`x\\\\`");
    EXPECT_EQ(quote_ident(Engine::ClickHouse, "a`b"), "`a``b`");
}

TEST(QualifiedName, DatabaseDotTableExceptOnSqlite) {
    EXPECT_EQ(qualified_name(Engine::MySql, "shop", "order items"), "`shop`.`order items`");
    EXPECT_EQ(qualified_name(Engine::MySql, "", "t"), "``.`t`");
    EXPECT_EQ(qualified_name(Engine::Sqlite, "anything", "t"), "`t`");
    EXPECT_EQ(qualified_name(Engine::ClickHouse, "d\\", "t"), "`d\\\\`.`t`");
}

TEST(TypeTests, NumericAndBinary) {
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
