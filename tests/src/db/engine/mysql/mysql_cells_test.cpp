// Every MySQL column type through a real table: the type name each column
// reports and the text each value becomes, the same whether the statement
// went prepared (binary rows) or as plain text (text rows).
#include "db/engine/mysql/cells.hpp"
#include "db/engine/mysql/session.hpp"
#include "zc_test/async_run.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <tuple>

namespace zeradeza_client::db::mysql {
namespace {

// Builds one table with a column for each entry of a case list, inserts a single row and checks
// what comes back against that same list. A coroutine does all the server work and returns either
// four grids or an error text, and the test then only compares. Position ties the parts together:
// entry i is column i of the CREATE TABLE, value i of the INSERT and cell i of the row in every
// grid. The first test needs a server named by environment variables, the second needs none.
struct TypeCase {
    // Goes into the CREATE TABLE unquoted, so it has to be a plain identifier, and unique in the
    // list because one table holds all the columns.
    const char* column;
    // Everything that follows the column's name in the CREATE TABLE, so it may carry more than a
    // type, such as a COLLATE clause or NULL.
    const char* definition;
    // An SQL expression, not the bare value: strings bring their own quotes, and calls such as
    // REPEAT('t', 300) are worked out by the server.
    const char* value;
    // The reported name can differ from the definition: a SET reports CHAR, JSON reports TEXT,
    // LONGBLOB reports BLOB and TINYINT(1) reports BOOLEAN.
    const char* type_name;
    // The cell as queries show it, and as fetch shows it (text for binary).
    std::optional<std::string> cell;
    // Differs from the cell above only for binary columns whose bytes can be shown as text:
    // X'0102' becomes its two bytes, while X'FF00', which is not UTF-8, stays "[2 bytes]". In both
    // fields nullopt means SQL NULL, which is not the empty string of c_empty.
    std::optional<std::string> fetched;
};

// Expected text is what the server stores, not what was typed: BINARY(4) pads 'ab' with two zero
// bytes, b'1000000001' reads as 512 + 1 = 513, and FLOAT(7,4) rounds 3.14159 to 3.1416. Fractions
// of a second show three digits or six, so .5 in a TIMESTAMP(2) reads .500. Strings with a zero
// byte inside are given their length, since a bare literal would end at the first zero.
const TypeCase TYPE_CASES[] = {
    {"c_tinyint", "TINYINT", "-5", "TINYINT", "-5", "-5"},
    {"c_tinyint_u", "TINYINT UNSIGNED", "250", "TINYINT UNSIGNED", "250", "250"},
    {"c_bool", "TINYINT(1)", "1", "BOOLEAN", "1", "1"},
    {"c_bool_u", "TINYINT(1) UNSIGNED", "200", "BOOLEAN", "200", "200"},
    {"c_smallint", "SMALLINT", "-32768", "SMALLINT", "-32768", "-32768"},
    {"c_mediumint_u", "MEDIUMINT UNSIGNED", "16777215", "MEDIUMINT UNSIGNED", "16777215", "16777215"},
    {"c_int", "INT", "-5", "INT", "-5", "-5"},
    {"c_bigint", "BIGINT", "-9223372036854775808", "BIGINT", "-9223372036854775808", "-9223372036854775808"},
    {"c_bigint_u", "BIGINT UNSIGNED", "18446744073709551615", "BIGINT UNSIGNED", "18446744073709551615",
     "18446744073709551615"},
    {"c_float", "FLOAT", "0.1", "FLOAT", "0.1", "0.1"},
    {"c_double", "DOUBLE", "0.1", "DOUBLE", "0.1", "0.1"},
    {"c_double_big", "DOUBLE", "1e20", "DOUBLE", "100000000000000000000", "100000000000000000000"},
    {"c_decimal", "DECIMAL(10,2)", "12.5", "DECIMAL", "12.50", "12.50"},
    {"c_date", "DATE", "'2024-01-31'", "DATE", "2024-01-31", "2024-01-31"},
    // Zero and partly zero dates, and a day past the month's end, are what
    // the server holds; they show as its own client shows them.
    {"c_date_zero", "DATE", "'0000-00-00'", "DATE", "0000-00-00", "0000-00-00"},
    {"c_date_zero_day", "DATE", "'2024-00-00'", "DATE", "2024-00-00", "2024-00-00"},
    {"c_date_zero_month", "DATE", "'2024-00-15'", "DATE", "2024-00-15", "2024-00-15"},
    {"c_date_invalid", "DATE", "'2024-02-31'", "DATE", "2024-02-31", "2024-02-31"},
    {"c_time", "TIME", "'09:05:00'", "TIME", "09:05:00", "09:05:00"},
    {"c_time_frac", "TIME(6)", "'09:05:00.000120'", "TIME", "09:05:00.000120", "09:05:00.000120"},
    {"c_time_long", "TIME", "'100:00:01'", "TIME", "100:00:01", "100:00:01"},
    {"c_time_negative", "TIME", "'-01:30:00'", "TIME", "-01:30:00", "-01:30:00"},
    {"c_datetime", "DATETIME", "'2024-01-02 03:04:05'", "DATETIME", "2024-01-02 03:04:05", "2024-01-02 03:04:05"},
    {"c_datetime3", "DATETIME(3)", "'2024-01-02 03:04:05.120'", "DATETIME", "2024-01-02 03:04:05.120",
     "2024-01-02 03:04:05.120"},
    {"c_datetime6", "DATETIME(6)", "'0987-11-02 23:59:58.000123'", "DATETIME", "0987-11-02 23:59:58.000123",
     "0987-11-02 23:59:58.000123"},
    {"c_datetime_zero", "DATETIME", "'0000-00-00 00:00:00'", "DATETIME", "0000-00-00 00:00:00", "0000-00-00 00:00:00"},
    {"c_datetime_zero_day", "DATETIME(6)", "'2024-05-00 10:00:00.5'", "DATETIME", "2024-05-00 10:00:00.500",
     "2024-05-00 10:00:00.500"},
    {"c_timestamp_zero", "TIMESTAMP NULL", "'0000-00-00 00:00:00'", "TIMESTAMP", "0000-00-00 00:00:00",
     "0000-00-00 00:00:00"},
    {"c_timestamp", "TIMESTAMP NULL", "'2024-05-06 07:08:09'", "TIMESTAMP", "2024-05-06 07:08:09",
     "2024-05-06 07:08:09"},
    {"c_year", "YEAR", "2024", "YEAR", "2024", "2024"},
    {"c_char", "CHAR(3)", "'abc'", "CHAR", "abc", "abc"},
    {"c_varchar", "VARCHAR(20)", "'h\xC3\xA9llo'", "VARCHAR", "h\xC3\xA9llo", "h\xC3\xA9llo"},
    {"c_varchar_bin", "VARCHAR(20) COLLATE utf8mb4_bin", "'Case'", "VARCHAR", "Case", "Case"},
    {"c_binary", "BINARY(4)", "'ab'", "BINARY", "[4 bytes]", std::string("ab\0\0", 4)},
    {"c_varbinary", "VARBINARY(16)", "'abc'", "VARBINARY", "[3 bytes]", "abc"},
    {"c_varbinary_raw", "VARBINARY(16)", "X'FF00'", "VARBINARY", "[2 bytes]", "[2 bytes]"},
    {"c_blob", "BLOB", "X'0102'", "BLOB", "[2 bytes]", "\x01\x02"},
    {"c_longblob", "LONGBLOB", "REPEAT('x', 1000)", "BLOB", "[1000 bytes]", std::string(1000, 'x')},
    {"c_text", "TEXT", "REPEAT('t', 300)", "TEXT", std::string(300, 't'), std::string(300, 't')},
    {"c_bit1", "BIT(1)", "b'1'", "BIT", "1", "1"},
    {"c_bit10", "BIT(10)", "b'1000000001'", "BIT", "513", "513"},
    {"c_enum", "ENUM('small','large')", "'large'", "ENUM", "large", "large"},
    {"c_set", "SET('a','b','c')", "'a,c'", "CHAR", "a,c", "a,c"},
    {"c_json", "JSON", "'{\"k\": [1, 2]}'", "TEXT", "{\"k\": [1, 2]}", "{\"k\": [1, 2]}"},
    {"c_geometry", "POINT", "POINT(1, 2)", "GEOMETRY", "[unreadable GEOMETRY]", "[unreadable GEOMETRY]"},
    {"c_null", "INT", "NULL", "INT", std::nullopt, std::nullopt},
    // Values whose text form the two protocols write each their own way.
    {"c_double_sum", "DOUBLE", "0.1e0 + 0.2e0", "DOUBLE", "0.30000000000000004", "0.30000000000000004"},
    {"c_double_small", "DOUBLE", "-1.5e-7", "DOUBLE", "-0.00000015", "-0.00000015"},
    {"c_float_fixed", "FLOAT(7,4)", "3.14159", "FLOAT", "3.1416", "3.1416"},
    {"c_float_negative", "FLOAT", "-2.5", "FLOAT", "-2.5", "-2.5"},
    {"c_decimal_small", "DECIMAL(20,6)", "-0.000001", "DECIMAL", "-0.000001", "-0.000001"},
    {"c_time_min", "TIME", "'-838:59:59'", "TIME", "-838:59:59", "-838:59:59"},
    {"c_time_frac3", "TIME(3)", "'12:00:00.5'", "TIME", "12:00:00.500", "12:00:00.500"},
    {"c_datetime_max", "DATETIME(6)", "'9999-12-31 23:59:59.999999'", "DATETIME", "9999-12-31 23:59:59.999999",
     "9999-12-31 23:59:59.999999"},
    {"c_timestamp_frac", "TIMESTAMP(2) NULL", "'2024-05-06 07:08:09.5'", "TIMESTAMP", "2024-05-06 07:08:09.500",
     "2024-05-06 07:08:09.500"},
    {"c_year_zero", "YEAR", "0", "YEAR", "0000", "0000"},
    {"c_empty", "VARCHAR(5)", "''", "VARCHAR", "", ""},
    {"c_text_big", "MEDIUMTEXT", "REPEAT('m', 50000)", "TEXT", std::string(50000, 'm'), std::string(50000, 'm')},
    {"c_blob_big", "MEDIUMBLOB", "REPEAT('b', 40000)", "BLOB", "[40000 bytes]", std::string(40000, 'b')},
    {"c_nul_inside", "VARCHAR(10)", "CONCAT('a', CHAR(0), 'b')", "VARCHAR", std::string("a\0b", 3),
     std::string("a\0b", 3)},
};

// One table read four ways: prepared and as plain text, each with binary
// values as their size and as text.
struct Grids {
    // Made from the same rows as the next field, so the two differ only in the form of their
    // cells: c_blob is "[2 bytes]" here and the bytes themselves there.
    model::QueryRows queried;
    model::QueryRows fetched;
    model::QueryRows text_queried;
    model::QueryRows text_fetched;
};

// Takes the options by value, so the coroutine keeps its own copy while it is suspended.
asio::awaitable<std::expected<Grids, std::string>> read_all_types(MySqlConnectOptions options) {
    auto opened = co_await MySqlSession::open(options);
    if (!opened) co_return std::unexpected(db_error_text(opened.error()));
    auto& session = **opened;
    std::string columns;
    std::string values;
    // One pass fills both lists, which keeps them in the same order; the INSERT names no columns
    // and relies on that. The separator is left out while a list is still empty: "c_tinyint
    // TINYINT", then ", c_tinyint_u TINYINT UNSIGNED".
    for (const auto& c : TYPE_CASES) {
        columns += std::string(columns.empty() ? "" : ", ") + c.column + " " + c.definition;
        values += std::string(values.empty() ? "" : ", ") + c.value;
    }
    // Other worktrees run this test against the same server at the same time.
    const std::string db = "engines_types_" + std::to_string(::getpid());
    // The order counts: the mode must be set on this session before the INSERT, or values such as
    // '2024-02-31' would not be stored as written. The elements must all be std::string for the
    // braced list to have one type, hence the wrapped literal.
    for (const std::string& sql : {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db + " CHARACTER SET utf8mb4",
                                   "CREATE TABLE " + db + ".t (" + columns + ")",
                                   // Zero and invalid dates need a mode without
                                   // NO_ZERO_DATE and with ALLOW_INVALID_DATES.
                                   std::string("SET SESSION sql_mode = 'PIPES_AS_CONCAT,ALLOW_INVALID_DATES'"),
                                   "INSERT INTO " + db + ".t VALUES (" + values + ")"}) {
        auto done = co_await session.query_text(sql);
        // Several statements share this exit, so the text starts with the one that failed.
        if (!done) co_return std::unexpected(sql + ": " + db_error_text(done.error()));
    }
    auto rows = co_await session.fetch_all("SELECT * FROM " + db + ".t");
    // The server will not prepare an EXECUTE: it goes as plain text.
    auto prepared = co_await session.query_text("PREPARE s FROM 'SELECT * FROM " + db + ".t'");
    // The name s exists only on the session that prepared it, so the EXECUTE has to run on this
    // same session.
    auto text_rows = co_await session.fetch_all("EXECUTE s");
    // Dropped before the results are checked, so a failed read does not leave the database behind.
    co_await session.query_text("DROP DATABASE " + db);
    if (!rows) co_return std::unexpected(db_error_text(rows.error()));
    // Checked before the EXECUTE's rows: when the PREPARE fails the EXECUTE fails too, and this
    // error is the cause.
    if (!prepared) co_return std::unexpected(db_error_text(prepared.error()));
    if (!text_rows) co_return std::unexpected(db_error_text(text_rows.error()));
    // Each set of rows is turned into a grid twice without another read, so a difference between
    // the two forms comes from the conversion alone.
    co_return Grids{mysql_result_set(*rows, db::CellForm::Shown), mysql_result_set(*rows, db::CellForm::ShownText),
                    mysql_result_set(*text_rows, db::CellForm::Shown),
                    mysql_result_set(*text_rows, db::CellForm::ShownText)};
}

TEST(MySqlCells, EveryColumnType) {
    ZC_REQUIRE_ENV(host, "ZC_MARIADB_HOST");
    ZC_REQUIRE_ENV(port, "ZC_MARIADB_PORT");
    ZC_REQUIRE_ENV(user, "ZC_MARIADB_USER");
    ZC_REQUIRE_ENV(password, "ZC_MARIADB_PASSWORD");
    MySqlConnectOptions options;
    options.host = host;
    options.port = static_cast<std::uint16_t>(std::stoi(port));
    options.user = user;
    options.password = password;
    options.engine = model::Engine::MariaDb;
    auto grids = zc_test::run_async(read_all_types(options));
    // Stops the test here on an error, since the code below reaches into the grids.
    ASSERT_TRUE(grids.has_value()) << grids.error();
    // Both tuples must have the same type for the braced list; std::tuple turns the two names, of
    // different lengths, into const char*.
    for (const auto& [protocol, queried, fetched] : {std::tuple("binary", grids->queried, grids->fetched),
                                                     std::tuple("text", grids->text_queried, grids->text_fetched)}) {
        SCOPED_TRACE(protocol);
        ASSERT_EQ(queried.rows.size(), 1u);
        // Guards the indexing below, as the check on the row count does for rows[0].
        ASSERT_EQ(queried.columns.size(), std::size(TYPE_CASES));
        for (std::size_t i = 0; i < std::size(TYPE_CASES); ++i) {
            const auto& c = TYPE_CASES[i];
            SCOPED_TRACE(c.column);
            EXPECT_EQ(queried.columns[i], c.column);
            EXPECT_EQ(queried.column_types[i], c.type_name);
            // Compares optionals, so a NULL matches only nullopt and never an empty string.
            EXPECT_EQ(queried.rows[0][i], c.cell);
            EXPECT_EQ(fetched.rows[0][i], c.fetched);
        }
    }
    // The loop held each protocol against the list; here the two are held against each other, grid
    // by grid.
    EXPECT_EQ(grids->text_queried, grids->queried);
    EXPECT_EQ(grids->text_fetched, grids->fetched);
}

// An empty list of rows gives a default grid without column names, so a caller cannot learn the
// headings of an empty result from it.
TEST(MySqlCells, NoRowsMeansNoColumns) {
    EXPECT_EQ(mysql_result_set({}, db::CellForm::Shown), model::QueryRows{});
}

} // namespace
} // namespace zeradeza_client::db::mysql
