// The type a column gets when its table is recreated on another engine, per
// engine pair: a table of source spellings with the declaration each target
// gets, or the refusal that keeps the table from being written.
#include "db/sqltext/column_type_map.hpp"
#include "db/sqltext/column_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::db {
namespace {

using model::Engine;

// One row of MAPPINGS, filled by position, so the order of the fields is part of the table. The
// last three have defaults, and a row that needs a later one must spell out those before it: a row
// that sets clickhouse writes both flags first, as in "false, false, NEWER".
struct Case {
    Engine source;
    std::string type;
    Engine target;
    // The declaration, or NO and the reason the refusal gives.
    std::string expected;
    // Whether the source column takes NULL. In the rows it shows up in the expected text only
    // where the target is ClickHouse, as Nullable(...); for MariaDB and SQLite the declaration is
    // the bare type, with no word about NULL.
    bool nullable = false;
    // Whether the column belongs to a key. It can change the type: a SQLite TEXT becomes longtext
    // in MariaDB, but varchar(255) in a key, since MariaDB cannot index a whole longtext without a
    // prefix length.
    bool key = false;
    // What the target ClickHouse server supports. Left out, it describes a server with neither
    // DateTime64 nor the wide Decimal, so datetime(6) is refused by default and becomes
    // DateTime64(6) only in a row that passes NEWER.
    ClickHouseTypes clickhouse{};
};

constexpr auto MariaDb = Engine::MariaDb;
constexpr auto Sqlite = Engine::Sqlite;
constexpr auto ClickHouse = Engine::ClickHouse;
// A server with both families: decimal(65,30), refused at the default limit of 38 digits, becomes
// Decimal(65, 30) here. The last test also uses it as the expected result of reading the server's
// names.
constexpr ClickHouseTypes NEWER{.datetime64 = true, .decimal256 = true};
// Marks a row as a refusal; the test cuts it off before comparing, so it is no part of the real
// message. It must stay defined above MAPPINGS: both are built at run time in the order they are
// written, and MAPPINGS joins this string to its reasons.
const std::string NO = "refused: ";

// Within one family the source's text stands; across families, the target's
// own type that holds every value as the text it was written with.
const std::vector<Case> MAPPINGS = {
    // Same family: unchanged, whatever the spelling.
    {MariaDb, "bigint(20) unsigned", Engine::MySql, "bigint(20) unsigned"},
    {Engine::ZeradEza, "enum('a','b')", MariaDb, "enum('a','b')"},
    {Sqlite, "weird type(1,2,3)", Sqlite, "weird type(1,2,3)"},
    {ClickHouse, "LowCardinality(Nullable(String))", ClickHouse, "LowCardinality(Nullable(String))", true},

    // MariaDB to SQLite: a spelling SQLite reads with an affinity that keeps
    // the values stays; otherwise SQLite's own type.
    {MariaDb, "int(11)", Sqlite, "int(11)"},
    {MariaDb, "tinyint(3) unsigned", Sqlite, "INTEGER"},
    {MariaDb, "int unsigned", Sqlite, "int unsigned"},
    {MariaDb, "bigint(20)", Sqlite, "bigint(20)"},
    {MariaDb, "bigint(20) unsigned", Sqlite, "TEXT"},
    {MariaDb, "bigint unsigned", Sqlite, "TEXT"},
    {MariaDb, "decimal(30,10)", Sqlite, "TEXT"},
    {MariaDb, "decimal(10,2) unsigned", Sqlite, "TEXT"},
    {MariaDb, "double", Sqlite, "double"},
    {MariaDb, "float unsigned", Sqlite, "float unsigned"},
    {MariaDb, "double(10,2) unsigned", Sqlite, "REAL"},
    {MariaDb, "datetime(6)", Sqlite, "datetime(6)"},
    {MariaDb, "date", Sqlite, "date"},
    {MariaDb, "time(3)", Sqlite, "time(3)"},
    {MariaDb, "year(4)", Sqlite, "TEXT"},
    {MariaDb, "varchar(255)", Sqlite, "varchar(255)"},
    {MariaDb, "longtext", Sqlite, "longtext"},
    {MariaDb, "json", Sqlite, "TEXT"},
    {MariaDb, "enum('zeta','alpha')", Sqlite, "TEXT"},
    {MariaDb, "set('a','b')", Sqlite, "TEXT"},
    {MariaDb, "bit(8)", Sqlite, "bit(8)"},
    {MariaDb, "bit(64)", Sqlite, "TEXT"},
    {MariaDb, "blob", Sqlite, "blob"},
    {MariaDb, "varbinary(16)", Sqlite, "BLOB"},
    {MariaDb, "uuid", Sqlite, "TEXT"},
    {MariaDb, "point", Sqlite, NO + "a spatial value is binary, and no text form of it is carried"},
    {MariaDb, "vector(3)", Sqlite, NO + "it is not a type this copy knows how to carry"},

    // SQLite to MariaDB: by affinity, as wide as SQLite's storage.
    {Sqlite, "INTEGER", MariaDb, "bigint"},
    {Sqlite, "tinyint", MariaDb, "bigint"},
    {Sqlite, "VARCHAR(40)", MariaDb, "varchar(40)"},
    {Sqlite, "CHAR(3)", MariaDb, "varchar(3)"},
    {Sqlite, "TEXT", MariaDb, "longtext"},
    {Sqlite, "TEXT", MariaDb, "varchar(255)", false, true},
    {Sqlite, "", MariaDb, "longtext"},
    {Sqlite, "BLOB", MariaDb, "longblob"},
    {Sqlite, "REAL", MariaDb, "double"},
    {Sqlite, "DECIMAL(38,10)", MariaDb, "decimal(38,10)"},
    {Sqlite, "NUMERIC", MariaDb, "decimal(65,30)"},
    {Sqlite, "BOOLEAN", MariaDb, "tinyint"},
    {Sqlite, "DATE", MariaDb, "date"},
    {Sqlite, "DATETIME", MariaDb, "datetime(6)"},
    {Sqlite, "datetime(3)", MariaDb, "datetime(3)"},
    {Sqlite, "JSON", MariaDb, "longtext"},
    {Sqlite, "MONEY", MariaDb, "longtext"},
    {Sqlite, "DECIMAL(70,2)", MariaDb, NO + "it holds 70 digits, and the widest decimal holds 65"},

    // ClickHouse to MariaDB: wrappers unwrapped.
    {ClickHouse, "UInt64", MariaDb, "bigint unsigned"},
    {ClickHouse, "Int8", MariaDb, "tinyint"},
    {ClickHouse, "UInt32", MariaDb, "int unsigned"},
    {ClickHouse, "Int128", MariaDb, "decimal(39,0)"},
    {ClickHouse, "UInt256", MariaDb, NO + "its integers have up to 78 digits, and the widest decimal holds 65"},
    {ClickHouse, "Nullable(Decimal(38, 10))", MariaDb, "decimal(38,10)", true},
    {ClickHouse, "Decimal64(4)", MariaDb, "decimal(18,4)"},
    {ClickHouse, "Float32", MariaDb, "float"},
    {ClickHouse, "DateTime('Europe/Berlin')", MariaDb, "datetime"},
    {ClickHouse, "DateTime64(3)", MariaDb, "datetime(3)"},
    {ClickHouse, "DateTime64(9, 'UTC')", MariaDb, NO + "it keeps 9 digits of a second, and datetime keeps at most 6"},
    {ClickHouse, "Date", MariaDb, "date"},
    {ClickHouse, "Nullable(String)", MariaDb, "longtext", true},
    {ClickHouse, "LowCardinality(String)", MariaDb, "longtext"},
    {ClickHouse, "String", MariaDb, "varchar(255)", false, true},
    {ClickHouse, "FixedString(3)", MariaDb, "varchar(3)"},
    {ClickHouse, "Enum8('it\\'s' = 2, 'a\\\\b' = -1, 'z' = 1)", MariaDb, "enum('a\\\\b','z','it''s')"},
    {ClickHouse, "UUID", MariaDb, "char(36)"},
    {ClickHouse, "IPv6", MariaDb, "varchar(45)"},
    {ClickHouse, "Bool", MariaDb, "enum('false','true')"},
    {ClickHouse, "Array(Nullable(String))", MariaDb, "longtext"},
    {ClickHouse, "Tuple(a String, b Array(UInt8))", MariaDb, "longtext"},
    {ClickHouse, "SimpleAggregateFunction(sum, UInt64)", MariaDb, "bigint unsigned"},
    {ClickHouse, "AggregateFunction(uniq, UInt64)", MariaDb,
     NO + "it holds partial aggregation states, which have no text form to carry"},

    // ClickHouse to SQLite.
    {ClickHouse, "UInt64", Sqlite, "TEXT"},
    {ClickHouse, "UInt32", Sqlite, "INTEGER"},
    {ClickHouse, "Int64", Sqlite, "INTEGER"},
    {ClickHouse, "Decimal(38, 10)", Sqlite, "TEXT"},
    {ClickHouse, "Float64", Sqlite, "REAL"},
    {ClickHouse, "DateTime64(3)", Sqlite, "DATETIME(3)"},
    {ClickHouse, "LowCardinality(Nullable(String))", Sqlite, "TEXT", true},
    {ClickHouse, "FixedString(2)", Sqlite, "VARCHAR(2)"},
    {ClickHouse, "Enum16('a' = 1)", Sqlite, "TEXT"},
    {ClickHouse, "Bool", Sqlite, "BOOLEAN"},
    {ClickHouse, "Nothing", Sqlite, NO + "it holds no values"},

    // MariaDB to ClickHouse: Nullable for a nullable column, never for a key.
    {MariaDb, "bigint(20) unsigned", ClickHouse, "UInt64", false, true},
    {MariaDb, "mediumint(8) unsigned", ClickHouse, "Nullable(UInt32)", true},
    {MariaDb, "tinyint(1)", ClickHouse, "Int8"},
    {MariaDb, "decimal(38,10)", ClickHouse, "Nullable(Decimal(38, 10))", true},
    {MariaDb, "decimal(65,30)", ClickHouse, NO + "it holds 65 digits, and this server's Decimal holds at most 38"},
    {MariaDb, "decimal(65,30)", ClickHouse, "Decimal(65, 30)", false, false, NEWER},
    {MariaDb, "datetime", ClickHouse, "DateTime"},
    {MariaDb, "datetime(6)", ClickHouse, NO + "it keeps 6 digits of a second, and this server has no DateTime64"},
    {MariaDb, "datetime(6)", ClickHouse, "Nullable(DateTime64(6))", true, false, NEWER},
    {MariaDb, "time", ClickHouse, "String"},
    {MariaDb, "year(4)", ClickHouse, "UInt16"},
    {MariaDb, "varchar(20)", ClickHouse, "Nullable(String)", true},
    {MariaDb, "enum('zeta','it''s','a\\\\b')", ClickHouse, "Enum8('zeta' = 1, 'it''s' = 2, 'a\\\\b' = 3)"},
    {MariaDb, "set('a','b')", ClickHouse, "String"},
    {MariaDb, "bit(3)", ClickHouse, "UInt64"},
    {MariaDb, "uuid", ClickHouse, "UUID"},
    {MariaDb, "double", ClickHouse, "Float64"},

    // SQLite to ClickHouse.
    {Sqlite, "INTEGER", ClickHouse, "Int64", false, true},
    {Sqlite, "TEXT", ClickHouse, "Nullable(String)", true},
    {Sqlite, "DECIMAL(38,10)", ClickHouse, "Decimal(38, 10)"},
    {Sqlite, "REAL", ClickHouse, "Float64"},
    {Sqlite, "DATE", ClickHouse, "Date"},
    {Sqlite, "DATETIME", ClickHouse, NO + "it keeps 6 digits of a second, and this server has no DateTime64"},
};

// Runs every row through target_column_type and expects either the exact declaration or a refusal
// with the right beginning and end.
TEST(TargetColumnType, PerEnginePair) {
    for (const auto& c : MAPPINGS) {
        // All rows share one test, so a failure needs the engine pair and the type to show which
        // row it came from.
        SCOPED_TRACE(std::string(model::engine_name(c.source)) + " " + c.type + " -> " +
                     std::string(model::engine_name(c.target)));
        const SourceColumn column{.name = "c", .type = c.type, .nullable = c.nullable, .key = c.key};
        // The quoting is the target's, because member names are written anew for it: ClickHouse's
        // 'it\'s' has to come out as 'it''s' for MariaDB. The source's own quoting follows from
        // the engine passed first.
        auto declared = target_column_type(c.source, Quoting::default_mode(c.target), column, c.clickhouse);
        if (c.expected.starts_with(NO)) {
            // An ASSERT leaves the whole test, not just this row, so a row with the wrong kind of
            // outcome keeps later rows from running; an EXPECT lets them go on. The declaration is
            // read for the message only on failure, when there is one.
            ASSERT_FALSE(declared) << *declared;
            // Checks the message up to the target's name, which is left out here and covered by
            // the next test.
            EXPECT_TRUE(declared.error().starts_with("column `c` of type " + c.type + " has no faithful type on "))
                << declared.error();
            // Drops the marker and compares the rest: "refused: it holds no values" asks for a
            // message ending in ": it holds no values".
            EXPECT_TRUE(declared.error().ends_with(": " + c.expected.substr(NO.size()))) << declared.error();
        } else {
            ASSERT_TRUE(declared) << declared.error();
            EXPECT_EQ(*declared, c.expected);
        }
    }
}

// Pins one refusal word for word, including the engine's display name, which the table's checks at
// both ends of the message pass over.
TEST(TargetColumnType, RefusalNamesColumnTypeAndTarget) {
    auto declared =
        target_column_type(MariaDb, Quoting::default_mode(Sqlite), SourceColumn{.name = "shape", .type = "point"});
    ASSERT_FALSE(declared);
    EXPECT_EQ(declared.error(), "column `shape` of type point has no faithful type on SQLite: a spatial value is "
                                "binary, and no text form of it is carried");
}

// A default has three outcomes: a literal rewritten for the target, nothing at all, or an error.
// Within one family an expression such as current_timestamp() passes unchanged; from another
// family expressions are dropped, and only numbers, strings and NULL are carried.
TEST(PortableDefault, OnlyPlainLiteralsCrossFamilies) {
    struct DefaultCase {
        Engine source;
        std::string value;
        // Empty means the call succeeded but the default is not carried over, which differs from a
        // refusal.
        std::optional<std::string> expected;
    };
    const DefaultCase cases[] = {
        {MariaDb, "current_timestamp()", "current_timestamp()"},
        {Sqlite, "CURRENT_TIMESTAMP", std::nullopt},
        {Sqlite, "-1.5", "-1.5"},
        {Sqlite, "null", "NULL"},
        // SQLite reads a backslash as itself; MariaDB needs it doubled.
        {Sqlite, "'it''s a\\b'", "'it''s a\\\\b'"},
        {ClickHouse, "'a\\'b'", "'a''b'"},
        {ClickHouse, "now()", std::nullopt},
        {ClickHouse, "toDate('2024-01-01')", std::nullopt},
    };
    // The writer stands for the target column, here a MariaDB text column, while each case names
    // its source engine. A string is read by the source's rules and written by the target's, so
    // ClickHouse's 'a\'b' becomes 'a''b'; a number such as -1.5 stays bare even for a varchar.
    const ColumnWriter text(Quoting::default_mode(MariaDb), "c", "varchar(20)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Unwraps only the outer result; the optional inside is compared, so a dropped default
        // matches nullopt and not some text.
        EXPECT_EQ(portable_default(c.source, text, c.value).value(), c.expected);
    }
    // The string is written for the target column: a BIT's number bare, and
    // what the column cannot take is refused.
    const ColumnWriter bits(Quoting::default_mode(MariaDb), "b", "bit(8)");
    // Quoted, '5' would be stored as the byte of its character, 0x35 or 53, instead of the number
    // 5.
    EXPECT_EQ(portable_default(Sqlite, bits, "'5'").value(), "5");
    EXPECT_EQ(portable_default(Sqlite, bits, "'five'").error(), "`b` (bit(8)) takes a number, and 'five' is not one.");
}

// For ClickHouse the type's text can answer by itself, even with the flag false; for the other
// engines here the flag decides.
TEST(HoldsNull, SeesNullableInsideLowCardinality) {
    EXPECT_TRUE(holds_null(ClickHouse, "LowCardinality(Nullable(String))", false));
    EXPECT_FALSE(holds_null(ClickHouse, "LowCardinality(String)", false));
    // The elements may be NULL, but the array itself may not, so only a Nullable around the
    // column's own value counts.
    EXPECT_FALSE(holds_null(ClickHouse, "Array(Nullable(String))", false));
    EXPECT_TRUE(holds_null(Sqlite, "INTEGER", true));
    // MariaDB has no such wrapper, so the spelling is not read as one and the false flag stands.
    EXPECT_FALSE(holds_null(MariaDb, "Nullable(int)", false));
}

// An empty list gives a server with neither family, and the names set their flags in whatever
// order they come: Decimal256 stands before DateTime64 here, the reverse of the fields in NEWER.
TEST(ClickHouseTypesTest, ReadsTheFamiliesTheServerNames) {
    EXPECT_EQ(clickhouse_types({}), ClickHouseTypes{});
    EXPECT_EQ(clickhouse_types({"Decimal256", "DateTime64"}), NEWER);
}

} // namespace
} // namespace zeradeza_client::db
