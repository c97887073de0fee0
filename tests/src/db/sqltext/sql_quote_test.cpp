#include "db/sqltext/sql_quote.hpp"
#include "support/unicode_encoding.hpp"
#include "support/unicode_text.hpp"
#include "zc_test/shared_cases.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

namespace zeradeza_client::db {
namespace {

using model::Engine;

// The cases are shared with the interface's tests: both sides quote by one
// rule.
void check_shared_cases(const char* table, std::string (*quote)(Engine, std::string_view)) {
    const auto cases = zc_test::shared_cases("quoting.json").at(table);
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const auto text = c.at("text").get<std::string>();
        SCOPED_TRACE(text);
        for (auto engine_name : model::engine_names()) {
            SCOPED_TRACE(engine_name);
            auto engine = model::engine_from_name(engine_name);
            ASSERT_TRUE(engine);
            EXPECT_EQ(quote(*engine, text), c.at(std::string(engine_name)).get<std::string>());
        }
    }
}

TEST(SqlLiteral, SharedCasesPerEngine) {
    check_shared_cases("literals", [](Engine engine, std::string_view text) {
        return sql_literal(Quoting::default_mode(engine), text);
    });
}

TEST(SqlLiteral, SharedCasesWithoutBackslashEscapes) {
    // A MySQL-protocol session whose sql_mode holds NO_BACKSLASH_ESCAPES
    // reads a backslash in a literal as itself; no setting changes SQLite's
    // reading or ClickHouse's.
    const auto cases = zc_test::shared_cases("quoting.json");
    for (const auto& c : cases.at("literals")) {
        const auto text = c.at("text").get<std::string>();
        SCOPED_TRACE(text);
        for (Engine engine : {Engine::ZeradEza, Engine::MySql, Engine::MariaDb})
            EXPECT_EQ(sql_literal(Quoting::for_session(engine, Backslashes::Plain), text),
                      c.at("no_backslash_escapes").get<std::string>());
        for (Engine engine : {Engine::Sqlite, Engine::ClickHouse})
            EXPECT_EQ(sql_literal(Quoting::for_session(engine, Backslashes::Plain), text),
                      c.at(std::string(model::engine_name(engine))).get<std::string>());
    }
}

// Texts of every byte a reader cannot take raw, read back by the reader
// each literal is written for.
std::vector<std::string> awkward_texts() {
    std::vector<std::string> texts;
    const auto cases = zc_test::shared_cases("quoting.json");
    for (const auto& c : cases.at("literals"))
        texts.push_back(c.at("text").get<std::string>());
    // A run longer than one char() takes, and more pieces than one chain of
    // || holds within SQLite's limit on an expression's depth.
    texts.push_back("n" + std::string(250, '\0') + "\r\r");
    std::string scattered;
    for (int i = 0; i < 3000; ++i)
        scattered += "ab" + std::string(1, i % 2 == 0 ? '\0' : '\r');
    texts.push_back(scattered);
    return texts;
}

TEST(SqlLiteral, EscapingReadersReadEveryTextBack) {
    for (const auto& quoting : {Quoting::default_mode(Engine::MariaDb), Quoting::default_mode(Engine::ClickHouse),
                                Quoting::for_session(Engine::MySql, Backslashes::Plain)})
        for (const auto& text : awkward_texts()) {
            SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
            EXPECT_EQ(literal_text(sql_literal(quoting, text), quoting), text);
        }
}

using TypedBytes = std::pair<std::string, std::string>;

// typeof() of the current row's first column and the bytes of its second.
TypedBytes class_and_bytes(sqlite3_stmt* stmt) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    return {reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
            std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)))};
}

// A statement of a SQLite database in `encoding` ("UTF-8" or "UTF-16")
// returns each literal as a text of the very bytes (as UTF-8) it was written for.
TEST(SqlLiteral, SqliteReadsEveryTextBackAsText) {
    const auto quoting = Quoting::default_mode(Engine::Sqlite);
    for (const char* encoding : {"UTF-8", "UTF-16"}) {
        SCOPED_TRACE(encoding);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, (std::string("PRAGMA encoding = '") + encoding + "'").c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
        for (const auto& text : awkward_texts()) {
            SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
            const auto literal = sql_literal(quoting, text);
            const auto sql = "SELECT typeof(" + literal + "), " + literal;
            sqlite3_stmt* stmt = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            EXPECT_EQ(class_and_bytes(stmt), TypedBytes("text", text));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
    }
}

// A text that is not UTF-8, as a SQLite file of UTF-8 text may hold, is
// written in a literal that is UTF-8 itself (a statement a user reads and
// the interface receives), stores those very bytes as a text, and stands
// wherever a literal does, a column's DEFAULT among them.
TEST(SqlLiteral, SqliteWritesATextThatIsNotUtf8AsItsBytes) {
    const auto quoting = Quoting::default_mode(Engine::Sqlite);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const std::string& text :
         {std::string("\xFF\xFE\0text", 7), std::string("a\xFF"), std::string("\x80"), std::string("caf\xE9\r\n")}) {
        SCOPED_TRACE(testing::PrintToString(text));
        const auto literal = sql_literal(quoting, text);
        EXPECT_TRUE(support::is_valid_utf8(literal)) << literal;
        const auto sql = "DROP TABLE IF EXISTS t; CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT DEFAULT " + literal +
                         "); INSERT INTO t (id) VALUES (1); INSERT INTO t VALUES (2, " + literal + ");";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT typeof(v), v FROM t ORDER BY id", -1, &stmt, nullptr), SQLITE_OK);
        for (int row = 0; row < 2; ++row) {
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            EXPECT_EQ(class_and_bytes(stmt), TypedBytes("text", text));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

// In a file of UTF-16 text, a text that is not UTF-16 (code units in
// generalized UTF-8, a lone surrogate among them) is written by its code
// units in the file's byte order, and the file holds exactly those; a valid
// text, NUL and all, is written as for any file.
TEST(SqlLiteral, SqliteWritesATextOfUtf16InTheFilesByteOrder) {
    for (const auto encoding : {support::UnicodeEncoding::Utf16le, support::UnicodeEncoding::Utf16be}) {
        SCOPED_TRACE(support::encoding_name(encoding));
        const auto quoting = Quoting::default_mode(Engine::Sqlite).with_text_encoding(encoding);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        const auto pragma = "PRAGMA encoding = '" + std::string(support::encoding_name(encoding)) + "'";
        ASSERT_EQ(sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        for (const std::string& text : {std::string("x\xED\xB0\x80"), std::string("\xED\xB1\x81\xE4\x86\x80"),
                                        std::string("\xED\xA0\x80"
                                                    "a\0b",
                                                    6),
                                        std::string("caf\xC3\xA9\r"), std::string("a\0b", 3)}) {
            SCOPED_TRACE(testing::PrintToString(text));
            const auto literal = sql_literal(quoting, text);
            EXPECT_TRUE(support::is_valid_utf8(literal)) << literal;
            // hex() shows a text's bytes as the file holds them.
            const auto sql = "SELECT typeof(" + literal + "), hex(" + literal + ")";
            sqlite3_stmt* stmt = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            const auto hex = blob_literal(support::utf16_bytes(text, encoding).value());
            EXPECT_EQ(class_and_bytes(stmt), TypedBytes("text", hex.substr(2, hex.size() - 3)));
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
    }
}

TEST(RequoteLiterals, RewritesEachLiteralForTheOtherReader) {
    const auto escaping = Quoting::default_mode(Engine::MariaDb);
    const auto plain = Quoting::for_session(Engine::MariaDb, Backslashes::Plain);
    struct Case {
        std::string escaped;
        std::string plain;
    };
    const Case cases[] = {
        {R"( DEFAULT 'C:\\temp' COMMENT 'it''s \'x\'')", R"( DEFAULT 'C:\temp' COMMENT 'it''s ''x''')"},
        // MySQL's escapes stand for the characters; \% and \_ keep their backslash.
        {R"('a\nb\tc\0d\Ze\%f\_g\qh')", std::string("'a\nb\tc\0d\x1a"
                                                    "e\\%f\\_g"
                                                    "qh'",
                                                    19)},
        {R"(_utf8mb4'x\\y' + b'01' + X'41')", R"(_utf8mb4'x\y' + b'01' + X'41')"},
        {"''", "''"},
        // Names and double-quoted runs are kept as they are.
        {R"(`a\\b` = "c\\d" AND 'e\\f')", R"(`a\\b` = "c\\d" AND 'e\f')"},
        {"concat(`x`, 'y') * 2", "concat(`x`, 'y') * 2"},
        // A literal without its end is left alone.
        {R"(DEFAULT 'open\\)", R"(DEFAULT 'open\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(requote_literals(c.escaped, escaping, plain), c.plain);
        // Readers that agree get the text back byte for byte.
        EXPECT_EQ(requote_literals(c.escaped, escaping, escaping), c.escaped);
    }
    // A plain reader's literal goes the other way with its backslashes doubled.
    EXPECT_EQ(requote_literals(R"(DEFAULT 'a\b''c\')", Quoting::default_mode(Engine::Sqlite), escaping),
              R"(DEFAULT 'a\\b''c\\')");
}

TEST(LiteralText, OneWholeLiteralAsItsReaderReadsIt) {
    const auto escaping = Quoting::default_mode(Engine::MariaDb);
    const auto plain = Quoting::default_mode(Engine::Sqlite);
    EXPECT_EQ(literal_text(R"('C:\\x''s\%')", escaping), R"(C:\x's\%)");
    EXPECT_EQ(literal_text(R"('C:\\x''s\%')", plain), R"(C:\\x's\%)");
    EXPECT_EQ(literal_text("''", escaping), "");
    for (const char* text : {"", "'open", R"('open\')", "'a' || 'b'", "x'41'", " 'a'"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(literal_text(text, escaping), std::nullopt);
    }
}

TEST(LoadingSessionLines, OnlyTheMySqlProtocolEnginesGetThem) {
    for (Engine engine : {Engine::ZeradEza, Engine::MySql, Engine::MariaDb}) {
        EXPECT_EQ(loading_session_opening(engine),
                  "/*!40101 SET @OLD_SQL_MODE = @@SESSION.sql_mode, SESSION sql_mode = "
                  "CONCAT_WS(',', NULLIF(TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
                  "',NO_BACKSLASH_ESCAPES,', ',')), ''), 'NO_AUTO_VALUE_ON_ZERO') */;\n"
                  "/*!40101 SET @OLD_CHARACTER_SET_CLIENT = @@SESSION.character_set_client, "
                  "@OLD_CHARACTER_SET_RESULTS = @@SESSION.character_set_results, @OLD_COLLATION_CONNECTION = "
                  "@@SESSION.collation_connection */;\n"
                  "/*!40101 SET NAMES utf8mb4 */;\n");
        EXPECT_EQ(loading_session_closing(engine),
                  "/*!40101 SET SESSION character_set_client = @OLD_CHARACTER_SET_CLIENT, SESSION "
                  "character_set_results = @OLD_CHARACTER_SET_RESULTS, SESSION collation_connection = "
                  "@OLD_COLLATION_CONNECTION */;\n"
                  "/*!40101 SET SESSION sql_mode = @OLD_SQL_MODE */;\n");
    }
    for (Engine engine : {Engine::Sqlite, Engine::ClickHouse}) {
        EXPECT_EQ(loading_session_opening(engine), "");
        EXPECT_EQ(loading_session_closing(engine), "");
    }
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
