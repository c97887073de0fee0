// The keyset cursor written back into the next page's condition: exact
// digits for numeric keys, the stored value for SQLite, member numbers for
// ENUM and SET, and a string literal for anything else, hand-made cursors
// included.
#include "tools/browse/cursor_literal.hpp"

#include "support/unicode_encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::tools::browse {
namespace {

struct CursorCase {
    const char* type;
    const char* cursor;
    std::optional<std::string> literal;
};

const std::vector<CursorCase> CASES = {
    {"varchar(20)", "abc", std::nullopt},
    {"varchar(20)", "42", std::nullopt},
    {"DECIMAL(10,2)", "4.50", "4.5"},
    {"int", " 42 ", "42"},
    // Unicode white space is trimmed too (an ideographic space here).
    {"int",
     "\u3000"
     "42",
     "42"},
    {"int", "x1", std::nullopt},
    {"int", "+007", "7"},
    {"int", "-0", "0"},
    {"int", "-12", "-12"},
    {"int", "1e3", "1000"},
    {"double", ".5", "5e-01"},
    {"double", "1.5e-3", "1.5e-03"},
    {"double", "-2.50E+2", "-2.5e+02"},
    {"float", "1.", "1e+00"},
    {"real", "inf", std::nullopt},
    {"real", "NaN", std::nullopt},
    {"int", "", std::nullopt},
    {"int", ".", std::nullopt},
    {"int", "-", std::nullopt},
    {"int", "1e", std::nullopt},
    {"int", "1,000", std::nullopt},
    {"int", "0x10", std::nullopt},
    {"int", "1e999999", std::nullopt},
    // Beyond a double's precision the digits stay exact.
    {"bigint(20) unsigned", "18446744073709551615", "18446744073709551615"},
    {"bigint(20) unsigned", "18446744073709551614", "18446744073709551614"},
    {"decimal(40,10)", "123456789012345678901234567890.1234567890", "123456789012345678901234567890.123456789"},
    {"NUMERIC", "0.000000000000000000000000000001", "0.000000000000000000000000000001"},
    // Approximate numbers as doubles with an exponent; a FLOAT as the double
    // it widens to, which its shown text is below.
    {"float", "0.1", "1.0000000149011612e-01"},
    {"float(7,4)", "-1.5", "-1.5e+00"},
    {"float unsigned", "1e20", "1.0000000200408773e+20"},
    {"FLOAT", "16777216", "1.6777216e+07"},
    {"double", "0.1", "1e-01"},
    {"double", " +2 ", "2"},
    {"float", "x", std::nullopt},
    {"bit(10)", "1023", "1023"},
    {"bit", "1", "1"},
};

TEST(CursorLiteral, Cases) {
    for (const auto& c : CASES) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.cursor);
        EXPECT_EQ(cursor_literal(c.type, c.cursor), c.literal);
    }
    // The server would not read these plain digits as the double they are.
    EXPECT_EQ(cursor_literal("double", "1" + std::string(300, '0')), "1e+300");
    EXPECT_EQ(cursor_literal("double", "0." + std::string(299, '0') + "1"), "1e-300");
}

TEST(CursorForm, ByEngineAndKeyType) {
    using model::Engine;
    EXPECT_EQ(cursor_form(Engine::Sqlite, ""), CursorForm::StoredValue);
    EXPECT_EQ(cursor_form(Engine::Sqlite, "INTEGER"), CursorForm::StoredValue);
    EXPECT_EQ(cursor_form(Engine::MariaDb, "enum('a','b')"), CursorForm::MemberNumber);
    EXPECT_EQ(cursor_form(Engine::ZeradEza, "SET('a')"), CursorForm::MemberNumber);
    EXPECT_EQ(cursor_form(Engine::MySql, "int(11)"), CursorForm::Cell);
    EXPECT_EQ(cursor_form(Engine::MariaDb, "varchar(10)"), CursorForm::Cell);
}

db::catalog::ColumnInfo key_column(std::string name, std::string type, bool nullable) {
    return db::catalog::ColumnInfo{.name = std::move(name),
                                   .data_type = std::move(type),
                                   .nullable = nullable,
                                   .key = "PRI",
                                   .default_value = std::nullopt,
                                   .extra = ""};
}

// A SQLite key that may hold NULL is ordered by the row id after it, under
// whichever of its names no column takes; NULL keys then page by row id.
TEST(KeyOrder, NullableSqliteKeysGoOnByTheRowId) {
    using model::Engine;
    struct Case {
        const char* name;
        Engine engine;
        bool nullable;
        std::vector<std::string> other_columns;
        std::optional<std::string> row_id_ref;
    };
    const std::vector<Case> cases = {
        {"not_null", Engine::Sqlite, false, {}, ""},
        {"nullable", Engine::Sqlite, true, {"v"}, "`rowid`"},
        {"rowid_taken", Engine::Sqlite, true, {"ROWID"}, "`_rowid_`"},
        {"two_taken", Engine::Sqlite, true, {"rowid", "_rowid_"}, "`oid`"},
        {"all_taken", Engine::Sqlite, true, {"rowid", "_rowid_", "Oid"}, std::nullopt},
        // Elsewhere a primary key is never NULL.
        {"mariadb", Engine::MariaDb, true, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<db::catalog::ColumnInfo> columns = {key_column("k", "", c.nullable)};
        for (const auto& name : c.other_columns)
            columns.push_back(key_column(name, "", true));
        const auto order = key_order(c.engine, columns.front(), columns);
        ASSERT_EQ(order.has_value(), c.row_id_ref.has_value());
        if (order) {
            EXPECT_EQ(order->row_id_ref, *c.row_id_ref);
        }
    }
}

TEST(KeyOrder, SelectsOrdersAndConditions) {
    using model::Engine;
    const auto key = key_column("k", "", true);
    const auto sqlite = *key_order(Engine::Sqlite, key, {key});
    EXPECT_EQ(order_items(sqlite), "`k` ASC, `rowid` ASC");
    const std::string stored = "CASE WHEN typeof(`k`) = 'text' AND (instr(`k`, char(0)) > 0 OR `k` GLOB '*[^' || "
                               "char(1) || '-' || char(127) || ']*') THEN 'CAST(X''' || hex(`k`) || ''' AS TEXT)' "
                               "ELSE quote(`k`) END";
    EXPECT_EQ(cursor_select(sqlite), "CASE WHEN `k` IS NULL THEN 'NULL ' || `rowid` ELSE " + stored + " END");
    EXPECT_EQ(cursor_condition(db::Quoting::default_mode(Engine::Sqlite), sqlite, "NULL 17"),
              "(`k` IS NOT NULL OR `rowid` > 17)");
    EXPECT_EQ(cursor_condition(db::Quoting::default_mode(Engine::Sqlite), sqlite, "'a'"), "`k` > 'a'");
    // A hand-made cursor still compares as text.
    EXPECT_EQ(cursor_condition(db::Quoting::default_mode(Engine::Sqlite), sqlite, "NULL 1 OR 1"),
              "`k` > 'NULL 1 OR 1'");

    const auto not_null = *key_order(Engine::Sqlite, key_column("k", "TEXT", false), {});
    EXPECT_EQ(order_items(not_null), "`k` ASC");
    EXPECT_EQ(cursor_select(not_null), stored);
    EXPECT_EQ(cursor_condition(db::Quoting::default_mode(Engine::Sqlite), not_null, "NULL 17"), "`k` > 'NULL 17'");

    const auto member = *key_order(Engine::MariaDb, key_column("k", "enum('a')", false), {});
    EXPECT_EQ(cursor_select(member), "`k` + 0");
    EXPECT_EQ(cursor_select(*key_order(Engine::MariaDb, key_column("k", "int", false), {})), std::nullopt);
}

TEST(CursorOperand, EachFormAndHandMadeCursors) {
    using model::Engine;
    struct Case {
        Engine engine;
        CursorForm form;
        const char* type;
        const char* cursor;
        const char* operand;
        // The encoding of the file the cursor was read from.
        support::UnicodeEncoding text = support::UnicodeEncoding::Utf8;
    };
    constexpr auto LE = support::UnicodeEncoding::Utf16le;
    constexpr auto BE = support::UnicodeEncoding::Utf16be;
    const std::vector<Case> cases = {
        {Engine::MariaDb, CursorForm::Cell, "int", "42", "42"},
        {Engine::MariaDb, CursorForm::Cell, "varchar(5)", "it's", "'it''s'"},
        {Engine::MariaDb, CursorForm::Cell, "varchar(5)", R"(a\b)", R"('a\\b')"},
        // quote() keeps the storage class: numbers bare, text and blobs as literals.
        {Engine::Sqlite, CursorForm::StoredValue, "", "10", "10"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "-9223372036854775808", "-9223372036854775808"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "3.00000000000000044408e-01", "3.00000000000000044408e-01"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "1.0e+300", "1.0e+300"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "'10'", "'10'"},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "'it''s'", "'it''s'"},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", R"('a\b')", R"('a\b')"},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "''", "''"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "X'00fF'", "X'00fF'"},
        // A text holding NUL, or one that may not be UTF-8, is named by its
        // bytes; one that is UTF-8 without NUL is written as the text.
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'610062' AS TEXT)", "CAST(X'610062' AS TEXT)"},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'61FF' AS TEXT)", "CAST(X'61FF' AS TEXT)"},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'e282' AS TEXT)", "CAST(X'e282' AS TEXT)"},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'636166C3A9270D' AS TEXT)", "('café''' || char(13))"},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'2D4E' AS TEXT)", "'-N'"},
        // In a file of UTF-16 text the bytes are code units of its byte
        // order: valid text without NUL is written as the text, a lone
        // surrogate stays bytes, though they may read as UTF-8.
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'2D4E' AS TEXT)", "'中'", LE},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'4E2D' AS TEXT)", "'中'", BE},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'3DD800DE' AS TEXT)", "'😀'", LE},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'610000006200' AS TEXT)",
         "CAST(X'610000006200' AS TEXT)", LE},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'780000DC' AS TEXT)", "CAST(X'780000DC' AS TEXT)", LE},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'41DC8041' AS TEXT)", "CAST(X'41DC8041' AS TEXT)", LE},
        {Engine::Sqlite, CursorForm::StoredValue, "TEXT", "CAST(X'610062' AS TEXT)", "CAST(X'610062' AS TEXT)", BE},
        // Hand-made cursors only ever compare as text.
        {Engine::Sqlite, CursorForm::StoredValue, "", "'a'b'", "'''a''b'''"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "'a' OR 1", "'''a'' OR 1'"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "X'0'", "'X''0'''"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "X'zz'", "'X''zz'''"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "CAST(X'610' AS TEXT)", "'CAST(X''610'' AS TEXT)'"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "CAST(X'61' AS BLOB)", "'CAST(X''61'' AS BLOB)'"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "CAST(X'61' AS TEXT) OR 1", "'CAST(X''61'' AS TEXT) OR 1'"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "NULL", "'NULL'"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "1; DROP TABLE t", "'1; DROP TABLE t'"},
        {Engine::Sqlite, CursorForm::StoredValue, "", "", "''"},
        {Engine::MariaDb, CursorForm::MemberNumber, "enum('a')", "3", "3"},
        {Engine::MariaDb, CursorForm::MemberNumber, "enum('a')", "alpha", "'alpha'"},
        {Engine::MariaDb, CursorForm::MemberNumber, "set('a')", "-1", "'-1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        EXPECT_EQ(
            cursor_operand(db::Quoting::default_mode(c.engine).with_text_encoding(c.text), c.form, c.type, c.cursor),
            c.operand);
    }
}

} // namespace
} // namespace zeradeza_client::tools::browse
