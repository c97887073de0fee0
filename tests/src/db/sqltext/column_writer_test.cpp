// How one column's writer writes a value for each use: the form each type
// takes on each engine, and the values a column cannot take, refused before
// any statement is built. The same values against the real servers are in
// tests/src/commands/shown_values_test.cpp.
#include "db/sqltext/column_writer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zeradeza_client::db {
namespace {

using model::Engine;

struct WriterCase {
    Engine engine;
    std::string_view type;
    model::Cell value;
    ValueUse use;
    // The literal, or the refusal when it starts with "`".
    std::string_view written;
};

std::string use_name(ValueUse use) {
    return use == ValueUse::Store ? "store" : "compare";
}

TEST(ColumnWriter, WritesEachTypeInItsOwnForm) {
    constexpr auto S = ValueUse::Store;
    constexpr auto C = ValueUse::Compare;
    const std::vector<WriterCase> cases = {
        // A BIT column reads a quoted text as its bytes: its number goes in
        // bare, however the type is spelled, and so do its bits.
        {Engine::MariaDb, "bit(8)", "5", S, "5"},
        {Engine::MariaDb, "bit(8)", " 007 ", S, "7"},
        {Engine::MySql, "BIT", "18446744073709551615", S, "18446744073709551615"},
        {Engine::ZeradEza, " Bit(64) ", "0", S, "0"},
        {Engine::MariaDb, "bit(8)", "b'101'", S, "b'101'"},
        {Engine::MariaDb, "bit(8)", "5", C, "5"},
        {Engine::MariaDb, "bit(8)", "b'101'", C, "b'101'"},
        {Engine::MariaDb, "bit(8)", std::nullopt, S, "NULL"},
        {Engine::MariaDb, "bit(8)", "255", S, "255"},
        {Engine::MariaDb, "bit(8)", "256", S, "`b` (bit(8)) holds numbers up to 255, and '256' is more than that."},
        {Engine::MariaDb, "bit(8)", "b'111111111'", S, "`b` (bit(8)) takes a number, and 'b'111111111'' is not one."},
        // Compared, a number beyond the width simply matches nothing.
        {Engine::MariaDb, "bit(8)", "256", C, "256"},
        {Engine::MariaDb, "BIT", "18446744073709551616", S,
         "`b` (BIT) takes a number, and '18446744073709551616' is not one."},
        {Engine::MariaDb, "bit(8)", "", S, "`b` (bit(8)) takes a number, and '' is not one."},
        {Engine::MariaDb, "bit(8)", "-1", S, "`b` (bit(8)) takes a number, and '-1' is not one."},
        {Engine::MariaDb, "bit(8)", "+5", S, "`b` (bit(8)) takes a number, and '+5' is not one."},
        {Engine::MariaDb, "bit(8)", "5 OR 1", S, "`b` (bit(8)) takes a number, and '5 OR 1' is not one."},
        {Engine::MariaDb, "bit(8)", "0x05", C, "`b` (bit(8)) takes a number, and '0x05' is not one."},
        {Engine::MariaDb, "bitmap", "5", S, "'5'"},
        // Stored, a number column reads a quoted text exactly; compared, a
        // MySQL server would read it as a double, so the number goes in bare,
        // a FLOAT as the double the server widens it to.
        {Engine::MariaDb, "bigint(20) unsigned", "18446744073709551615", S, "'18446744073709551615'"},
        {Engine::MariaDb, "bigint(20) unsigned", "18446744073709551615", C, "18446744073709551615"},
        {Engine::MySql, "decimal(40,20)", "12345678901234567890.12345678901234567890", C,
         "12345678901234567890.1234567890123456789"},
        {Engine::MySql, "DECIMAL", " +4.50 ", C, "4.5"},
        {Engine::MariaDb, "float", "0.1", C, "1.0000000149011612e-01"},
        {Engine::MariaDb, "float", "0.1", S, "'0.1'"},
        {Engine::MariaDb, "double", "0.1", C, "1e-01"},
        {Engine::MariaDb, "tinyint(1)", "1", C, "1"},
        {Engine::MariaDb, "int(11)", "abc", C, "`n` (int(11)) compares with numbers, and 'abc' is not one."},
        {Engine::MariaDb, "int(11)", "abc", S, "'abc'"},
        {Engine::MariaDb, "int(11)", std::nullopt, C, "NULL"},
        // ENUM and SET members go in by their text; a text that is no
        // member would be read as a member's position.
        {Engine::MariaDb, "enum('a','b','10')", "b", S, "'b'"},
        {Engine::MariaDb, "enum('a','b','10')", "B", S, "'B'"},
        {Engine::MariaDb, "enum('a','b','10')", "10", S, "'10'"},
        {Engine::MariaDb, "enum('a','b','10')", "2", S,
         "`b` (enum('a','b','10')) takes one of its members, and '2' is none of them."},
        {Engine::MariaDb, "enum('a','b','10')", "2", C, "'2'"},
        {Engine::MariaDb, "enum('it''s','x')", "it's", S, "'it''s'"},
        {Engine::MariaDb, "set('x','y','1')", "x,y", S, "'x,y'"},
        {Engine::MariaDb, "set('x','y','1')", "", S, "''"},
        {Engine::MariaDb, "set('x','y','1')", "1", S, "'1'"},
        {Engine::MariaDb, "set('x','y','1')", "3", S,
         "`b` (set('x','y','1')) takes a list of its members, and '3' is not one."},
        {Engine::MariaDb, "set('x','y','1')", "x,z", S,
         "`b` (set('x','y','1')) takes a list of its members, and 'x,z' is not one."},
        // A result's ENUM names no members: its values came from the server.
        {Engine::MariaDb, "ENUM", "2", S, "'2'"},
        // A binary value shows only its size, which is never its value.
        {Engine::MariaDb, "varbinary(8)", "[2 bytes]", S,
         "`b` (varbinary(8)) holds bytes, and '[2 bytes]' is only the size the grid shows for them, not a value."},
        {Engine::MariaDb, "blob", "[2 bytes]", C,
         "`b` (blob) holds bytes, and '[2 bytes]' is only the size the grid shows for them, not a value."},
        {Engine::Sqlite, "BLOB", "[2 bytes]", S,
         "`b` (BLOB) holds bytes, and '[2 bytes]' is only the size the grid shows for them, not a value."},
        {Engine::MariaDb, "varbinary(8)", "ab", S, "'ab'"},
        {Engine::MariaDb, "varchar(20)", "[2 bytes]", S, "'[2 bytes]'"},
        // Nor does a value the driver cannot read show as itself, named by
        // the result's type or the catalogue's; a text column's cell that
        // merely reads so is its value, and so is another text in a spatial
        // column.
        {Engine::MariaDb, "GEOMETRY", "[unreadable GEOMETRY]", S,
         "`b` (GEOMETRY) holds values this program cannot read, and '[unreadable GEOMETRY]' is only what the grid "
         "shows in their place, not a value."},
        {Engine::MySql, "point", "[unreadable GEOMETRY]", C,
         "`b` (point) holds values this program cannot read, and '[unreadable GEOMETRY]' is only what the grid "
         "shows in their place, not a value."},
        {Engine::ZeradEza, "multipolygon", "[unreadable GEOMETRY]", S,
         "`b` (multipolygon) holds values this program cannot read, and '[unreadable GEOMETRY]' is only what the "
         "grid shows in their place, not a value."},
        {Engine::MySql, "TYPE 242", "[unreadable TYPE 242]", S,
         "`b` (TYPE 242) holds values this program cannot read, and '[unreadable TYPE 242]' is only what the grid "
         "shows in their place, not a value."},
        {Engine::MariaDb, "point", std::nullopt, S, "NULL"},
        {Engine::MariaDb, "point", "POINT(1 2)", S, "'POINT(1 2)'"},
        {Engine::MariaDb, "varchar(40)", "[unreadable GEOMETRY]", S, "'[unreadable GEOMETRY]'"},
        {Engine::MariaDb, "VARCHAR", "[unreadable GEOMETRY]", C, "'[unreadable GEOMETRY]'"},
        {Engine::MariaDb, "varchar(40)", "[unreadable TYPE 242]", S, "'[unreadable TYPE 242]'"},
        // ClickHouse reads its spatial values as text.
        {Engine::ClickHouse, "Point", "[unreadable GEOMETRY]", S, "'[unreadable GEOMETRY]'"},
        // Types whose text a quoted literal carries as it is.
        {Engine::MariaDb, "year(4)", "0000", S, "'0000'"},
        {Engine::MariaDb, "json", R"({"a": "\\"})", S, R"('{"a": "\\\\"}')"},
        {Engine::MariaDb, "datetime(6)", "2024-01-02 03:04:05.000001", C, "'2024-01-02 03:04:05.000001'"},
        {Engine::MariaDb, "", "5", C, "'5'"},
        // SQLite takes every typed column's value as a quoted text, and
        // ClickHouse converts one itself, but for an integer compared on an
        // older server.
        {Engine::Sqlite, "bit(8)", "5", S, "'5'"},
        {Engine::Sqlite, "INTEGER", "5", C, "'5'"},
        // A SQLite column without a type, or of a BLOB type, converts
        // nothing: a number goes in as a number, as SQLite shows numbers.
        {Engine::Sqlite, "", "6", S, "6"},
        {Engine::Sqlite, "", "-12", C, "-12"},
        {Engine::Sqlite, " blob ", "2.5e3", S, "2.5e3"},
        {Engine::Sqlite, "", "007", S, "'007'"},
        {Engine::Sqlite, "", "+6", S, "'+6'"},
        {Engine::Sqlite, "", ".5", S, "'.5'"},
        {Engine::Sqlite, "", "99999999999999999999", S, "'99999999999999999999'"},
        {Engine::Sqlite, "", "1e999", S, "'1e999'"},
        {Engine::Sqlite, "", "x", C, "'x'"},
        {Engine::Sqlite, "", "[2 bytes]", S,
         "`b` holds bytes, and '[2 bytes]' is only the size the grid shows for them, not a value."},
        {Engine::ClickHouse, "UInt64", "18446744073709551615", C, "18446744073709551615"},
        {Engine::ClickHouse, "Nullable(Int32)", "-5", C, "-5"},
        {Engine::ClickHouse, "UInt64", "5", S, "'5'"},
        {Engine::ClickHouse, "Decimal(20, 4)", "1.5", C, "'1.5'"},
        {Engine::ClickHouse, "UUID", "61f0c404-5cb3-11e7-907b-a6006ad3dba0", C,
         "'61f0c404-5cb3-11e7-907b-a6006ad3dba0'"},
        // Every byte of a text reaches the column in a form its reader takes.
        {Engine::MariaDb, "varchar(8)", std::string("a\0b\r", 4), S, "'a\\0b\\r'"},
        {Engine::Sqlite, "TEXT", std::string("a\0b", 3), C, "('a' || char(0) || 'b')"},
        {Engine::Sqlite, "", std::string("\0", 1), S, "(char(0))"},
        {Engine::ClickHouse, "FixedString(4)", std::string("ab\0\0", 4), S, "'ab\\0\\0'"},
        // The MySQL protocol's sessions send their text as UTF-8: only a
        // binary column takes other bytes, written as hex digits, as SQLite
        // takes them cast to a text, so the statement stays UTF-8.
        // ClickHouse takes them raw.
        {Engine::MariaDb, "varchar(8)", "q\xFFz", S,
         "`b` (varchar(8)) takes text as UTF-8, and X'71FF7A' holds bytes that are not UTF-8."},
        {Engine::MySql, "int(11)", "1\xC3", C,
         "`n` (int(11)) takes text as UTF-8, and X'31C3' holds bytes that are not UTF-8."},
        {Engine::MariaDb, "", "q\xFFz", S, "`b` takes text as UTF-8, and X'71FF7A' holds bytes that are not UTF-8."},
        {Engine::MariaDb, "varbinary(8)", "q\xFFz", S, "X'71FF7A'"},
        {Engine::Sqlite, "TEXT", "q\xFFz", S, "(CAST(X'71FF7A' AS TEXT))"},
        {Engine::Sqlite, "", "q\xFFz", C, "(CAST(X'71FF7A' AS TEXT))"},
        {Engine::ClickHouse, "String", "q\xFFz", C, "'q\xFFz'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value.value_or("NULL") + " " + use_name(c.use));
        const ColumnWriter writer(Quoting::default_mode(c.engine), c.type.starts_with("int") ? "n" : "b", c.type);
        const auto written = writer.literal(c.value, c.use);
        EXPECT_EQ(written ? *written : written.error(), c.written);
    }
}

// A value is written for the session that reads it, and a refused value is
// shown in the message only in part when it is long, never cut inside a
// character.
TEST(ColumnWriter, QuotesForTheSessionAndShortensLongRefusals) {
    const auto plain = Quoting::for_session(Engine::MariaDb, Backslashes::Plain);
    EXPECT_EQ(ColumnWriter(plain, "e", "enum('a\\\\b')").literal(std::string("a\\b"), ValueUse::Store), "'a\\b'");
    EXPECT_EQ(ColumnWriter(Quoting::default_mode(Engine::MariaDb), "e", "enum('a\\\\b')")
                  .literal(std::string("a\\b"), ValueUse::Store),
              "'a\\\\b'");
    const std::string long_value = std::string(59, 'x') + "é" + std::string(20, 'y');
    EXPECT_EQ(ColumnWriter(plain, "b", "bit(8)").literal(long_value, ValueUse::Store).error(),
              "`b` (bit(8)) takes a number, and '" + std::string(59, 'x') + "…' is not one.");
}

// Where SQLite keeps each value's class, a value goes in the class it was
// read in when that is known, and a cell that shows a number may hold it in
// either class.
TEST(ColumnWriter, ClassesKeptWhereTheColumnKeepsThem) {
    const auto sqlite = Quoting::default_mode(Engine::Sqlite);
    const ColumnWriter loose(sqlite, "v", "");
    EXPECT_TRUE(loose.keeps_classes());
    EXPECT_EQ(loose.literal(std::string("5"), ValueUse::Store, ValueClass::Text), "'5'");
    EXPECT_EQ(loose.literal(std::string("5.0"), ValueUse::Store, ValueClass::Number), "5.0");
    EXPECT_EQ(loose.literal(std::string("abc"), ValueUse::Store, ValueClass::Number), "'abc'");
    EXPECT_EQ(loose.equal_literals(std::string("5")), (std::vector<std::string>{"5", "'5'"}));
    EXPECT_EQ(loose.equal_literals(std::string("x")), std::vector<std::string>{"'x'"});
    EXPECT_EQ(loose.equal_literals(std::nullopt), std::vector<std::string>{"NULL"});
    // A blob is its bytes, kept a blob in a SQLite column of any type and in
    // a MySQL-protocol binary one; any other column refuses it by its bytes.
    struct Blob {
        Engine engine;
        std::string type;
        std::string value;
        std::string written;
    };
    const std::vector<Blob> blobs = {
        {Engine::Sqlite, "", "ab", "X'6162'"},
        {Engine::Sqlite, "TEXT", std::string("\xFF\xFE\0t", 4), "X'FFFE0074'"},
        {Engine::Sqlite, "INTEGER", "", "X''"},
        {Engine::MariaDb, "varbinary(16)", "\x01\x9F", "X'019F'"},
        {Engine::MariaDb, "varbinary(16)", "[2 bytes]",
         "`v` (varbinary(16)) holds bytes, and '[2 bytes]' is only the size the grid shows for them, not a value."},
        {Engine::MariaDb, "text", "caf\xC3\xA9",
         "`v` (text) cannot hold a blob as its bytes, and X'636166C3A9' is a blob."},
        {Engine::ClickHouse, "String", "ab", "`v` (String) cannot hold a blob as its bytes, and X'6162' is a blob."},
    };
    for (const auto& blob : blobs) {
        SCOPED_TRACE(blob.type + " " + blob.written);
        const ColumnWriter writer(Quoting::default_mode(blob.engine), "v", blob.type);
        for (const auto use : {ValueUse::Store, ValueUse::Compare}) {
            const auto written = writer.literal(blob.value, use, ValueClass::Blob);
            EXPECT_EQ(written ? *written : written.error(), blob.written);
        }
    }
    // The class a value lands in is the one its literal writes: a number
    // bare, anything else quoted.
    struct Stored {
        std::string value;
        std::optional<ValueClass> held_as;
        ValueClass stored;
    };
    const std::vector<Stored> stored = {
        {"5", std::nullopt, ValueClass::Number},       {"-1.5e3", std::nullopt, ValueClass::Number},
        {"007", std::nullopt, ValueClass::Text},       {" 6", std::nullopt, ValueClass::Text},
        {"5", ValueClass::Text, ValueClass::Text},     {"5.0", ValueClass::Number, ValueClass::Number},
        {"abc", ValueClass::Number, ValueClass::Text}, {"[2 bytes]", ValueClass::Blob, ValueClass::Blob},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(loose.stored_class(c.value, c.held_as), c.stored);
        if (c.stored == ValueClass::Blob) continue;
        const auto literal = loose.literal(c.value, ValueUse::Store, c.held_as);
        EXPECT_EQ(literal, c.stored == ValueClass::Number ? c.value : "'" + c.value + "'");
    }
    // A typed column converts what it stores: the text stays a text literal.
    const ColumnWriter typed(sqlite, "v", "INTEGER");
    EXPECT_FALSE(typed.keeps_classes());
    EXPECT_EQ(typed.literal(std::string("5"), ValueUse::Store, ValueClass::Number), "'5'");
    EXPECT_EQ(typed.equal_literals(std::string("5")), std::vector<std::string>{"'5'"});
    EXPECT_EQ(typed.stored_class("5", ValueClass::Number), std::nullopt);
    // A column whose type is not known takes every value as a text.
    EXPECT_EQ(ColumnWriter::unknown(sqlite, "v").literal(std::string("5"), ValueUse::Store), "'5'");
}

TEST(ColumnWriter, WritersFollowTheColumnsByName) {
    struct Column {
        std::string name;
        std::string data_type;
    };
    const std::vector<Column> columns = {{"a", "int"}, {"b", "bit(3)"}, {"b", "int"}};
    const auto quoting = Quoting::default_mode(Engine::MariaDb);
    const std::vector<std::string> names = {"b", "a", "missing"};
    const auto writers = column_writers(quoting, names, columns);
    ASSERT_EQ(writers.size(), 3u);
    const std::vector<model::Cell> cells = {"5", "5", "5", std::nullopt};
    EXPECT_EQ(value_tuple(quoting, writers, cells), "(5, '5', '5', NULL)");
    EXPECT_FALSE(writers[0].holds_text());
    EXPECT_TRUE(writers[2].holds_text());
    EXPECT_EQ(value_tuple(quoting, writers, std::vector<model::Cell>{"8"}).error(),
              "`b` (bit(3)) holds numbers up to 7, and '8' is more than that.");
}

// Some of a row's cells, in the order of their positions: each written by
// the writer at its index, in the class held at its position in the row.
TEST(ColumnWriter, TupleOfSomeCellsTakesEachCellsOwnClass) {
    const auto sqlite = Quoting::default_mode(Engine::Sqlite);
    // A column declared without a type keeps each value's class.
    const std::vector<ColumnWriter> writers = {ColumnWriter(sqlite, "c", ""), ColumnWriter(sqlite, "a", "")};
    const std::vector<model::Cell> cells = {"5", "it's", "7", std::nullopt};
    const std::vector<std::size_t> positions = {2, 0};
    EXPECT_EQ(value_tuple_at(sqlite, writers, cells, positions), "(7, 5)");
    const std::vector<std::optional<ValueClass>> classes = {ValueClass::Number, std::nullopt, ValueClass::Text};
    EXPECT_EQ(value_tuple_at(sqlite, writers, cells, positions, classes), "('7', 5)");
    // Past the writers a cell is text; past the cells, NULL.
    EXPECT_EQ(value_tuple_at(sqlite, writers, cells, std::vector<std::size_t>{3, 0, 1, 9}), "(NULL, 5, 'it''s', NULL)");
    EXPECT_EQ(value_tuple_at(sqlite, writers, cells, {}), "()");
    const auto mariadb = Quoting::default_mode(Engine::MariaDb);
    const std::vector<ColumnWriter> bits = {ColumnWriter(mariadb, "b", "bit(3)")};
    EXPECT_EQ(value_tuple_at(mariadb, bits, std::vector<model::Cell>{"x", "8"}, std::vector<std::size_t>{1}).error(),
              "`b` (bit(3)) holds numbers up to 7, and '8' is more than that.");
}

// A text read from one SQLite file goes into another column as its target
// holds text: a valid text as the same characters in any encoding; bytes
// that are not UTF-8 only into a file of UTF-8 text; code units that are not
// UTF-16 (a lone surrogate) only into a file of UTF-16 text, in its byte
// order, and never into a MySQL-protocol or ClickHouse column. A refusal
// names the bytes as the source file holds them and both encodings.
TEST(ColumnWriter, ATextGoesWhereItsKindOfTextIsHeld) {
    using support::UnicodeEncoding;
    constexpr auto U8 = UnicodeEncoding::Utf8;
    constexpr auto LE = UnicodeEncoding::Utf16le;
    constexpr auto BE = UnicodeEncoding::Utf16be;
    struct Case {
        Engine engine;
        // The target file's encoding, on SQLite.
        UnicodeEncoding target;
        std::string_view type;
        std::string value;
        UnicodeEncoding read_from;
        ValueUse use;
        std::string_view written;
    };
    const std::string latin1 = "M\xFCller";
    const std::string lone = "x\xED\xB0\x80";
    const std::vector<Case> cases = {
        {Engine::Sqlite, LE, "TEXT", "M\xC3\xBCller", U8, ValueUse::Store, "'Müller'"},
        {Engine::Sqlite, BE, "TEXT", std::string("a\0b", 3), LE, ValueUse::Compare, "('a' || char(0) || 'b')"},
        {Engine::Sqlite, U8, "TEXT", latin1, U8, ValueUse::Store, "(CAST(X'4DFC6C6C6572' AS TEXT))"},
        {Engine::Sqlite, LE, "TEXT", latin1, U8, ValueUse::Store,
         "`v` (TEXT) takes text as UTF-16le, and X'4DFC6C6C6572' holds bytes that are not UTF-8."},
        {Engine::Sqlite, BE, "", latin1, U8, ValueUse::Compare,
         "`v` takes text as UTF-16be, and X'4DFC6C6C6572' holds bytes that are not UTF-8."},
        {Engine::Sqlite, LE, "TEXT", lone, LE, ValueUse::Store, "(CAST(X'780000DC' AS TEXT))"},
        {Engine::Sqlite, LE, "", lone, LE, ValueUse::Compare, "(CAST(X'780000DC' AS TEXT))"},
        {Engine::Sqlite, BE, "TEXT", lone, LE, ValueUse::Store, "(CAST(X'0078DC00' AS TEXT))"},
        {Engine::Sqlite, U8, "TEXT", lone, LE, ValueUse::Store,
         "`v` (TEXT) takes text as UTF-8, and X'780000DC' holds bytes that are not UTF-16le."},
        {Engine::Sqlite, U8, "TEXT", lone, BE, ValueUse::Compare,
         "`v` (TEXT) takes text as UTF-8, and X'0078DC00' holds bytes that are not UTF-16be."},
        {Engine::Sqlite, U8, "TEXT", lone, U8, ValueUse::Store, "(CAST(X'78EDB080' AS TEXT))"},
        {Engine::MariaDb, U8, "varchar(8)", lone, LE, ValueUse::Store,
         "`v` (varchar(8)) takes text as UTF-8, and X'780000DC' holds bytes that are not UTF-16le."},
        {Engine::MariaDb, U8, "varbinary(8)", lone, LE, ValueUse::Store,
         "`v` (varbinary(8)) takes text as UTF-8, and X'780000DC' holds bytes that are not UTF-16le."},
        {Engine::MariaDb, U8, "varbinary(8)", latin1, U8, ValueUse::Store, "X'4DFC6C6C6572'"},
        {Engine::ClickHouse, U8, "String", lone, BE, ValueUse::Store,
         "`v` (String) takes text as UTF-8, and X'0078DC00' holds bytes that are not UTF-16be."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value) + " from " + std::string(support::encoding_name(c.read_from)) +
                     " into " + std::string(c.type) + " of " + std::string(support::encoding_name(c.target)));
        const ColumnWriter writer(Quoting::default_mode(c.engine).with_text_encoding(c.target), "v", c.type);
        const auto written = writer.literal(c.value, c.use, std::nullopt, c.read_from);
        EXPECT_EQ(written ? *written : written.error(), c.written);
    }
}

TEST(RowByKey, NamesTheRowByItsKeyCells) {
    const std::vector<std::string> names = {"a", "b", "c"};
    const std::vector<model::Cell> cells = {"1", std::nullopt, "x\xFF"};
    EXPECT_EQ(row_by_key(names, cells, std::vector<std::size_t>{0}), "the row whose `a` is '1'");
    EXPECT_EQ(row_by_key(names, cells, std::vector<std::size_t>{2, 1}), "the row whose `c` is X'78FF' and `b` is NULL");
    EXPECT_EQ(row_by_key(names, cells, {}), std::nullopt);
    EXPECT_EQ(row_by_key(names, std::vector<model::Cell>{"1"}, std::vector<std::size_t>{0, 1}), std::nullopt);
    // A key read from a file of UTF-16 text is named by the code units the
    // file holds.
    const std::vector<model::Cell> utf16 = {"x\xED\xB0\x80", "caf\xC3\xA9"};
    EXPECT_EQ(row_by_key(names, utf16, std::vector<std::size_t>{0, 1}, support::UnicodeEncoding::Utf16be),
              "the row whose `a` is X'0078DC00' and `b` is 'café'");
}

} // namespace
} // namespace zeradeza_client::db
