// Texts holding bytes that SQL text cannot carry raw everywhere (NUL, a
// carriage return before a line feed, Ctrl-Z, backslashes and quotes, and
// bytes that are not UTF-8 where the column takes them) moved by every path
// that writes literals: each engine reads the writer's literal back, a
// transfer lands them in SQLite and in MariaDB in either backslash mode, the
// SQL export and the slice scripts load with the mariadb and sqlite3 clients
// as a user runs them, and a ClickHouse FixedString keeps its NUL padding.
// Every value is compared byte for byte by the engine's own HEX().
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "db/sqltext/column_writer.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"
#include "zc_test/shell.hpp"

#include <filesystem>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using tools::transfer::TableResult;
using tools::transfer::TransferReport;

// About 40 KB with a NUL, a carriage return and a line feed every 20 bytes:
// thousands of places where a literal must step out of its quotes.
std::string scattered_text() {
    std::string text;
    for (int i = 0; text.size() < 40000; ++i)
        text += "row " + std::to_string(i) + std::string("\0\r\n", 3) + "\\'" + std::string(6, 'x');
    return text;
}

// Valid UTF-8 that every engine's text column holds.
const Strings TEXTS = {
    std::string("a\0b", 3),
    std::string("\0lead", 5),
    std::string("trail\0", 6),
    std::string("\0\0\0", 3),
    "c\r\nd\re\r",
    "x\x1ay",
    "it's \\ \\0 \\' and \\r",
    "emoji \xF0\x9F\x98\x80 \xC3\xA9\t\n",
    "n" + std::string(300, '\0'),
    scattered_text(),
};

// Bytes that are not UTF-8, which SQLite and ClickHouse hold. No read gives
// them to a data tool (SQLite's are read as UTF-8 with replacements,
// ClickHouse refuses a reply that holds them), but a literal still carries
// them where the column takes them.
const std::string NOT_UTF8 = "q\xFFz\xC3";

// A table's outcome when it was copied whole.
TableResult copied(std::string table, std::uint64_t rows, bool created) {
    return {.table = std::move(table), .rows = rows, .created = created, .error = std::nullopt};
}

Strings hexes_of(const Strings& texts) {
    Strings out;
    for (const auto& text : texts)
        out.push_back(hex(text));
    return out;
}

// Rows of hex text compared whole; a failure shows the first row that
// differs from where it differs, not kilobytes of hex.
void expect_same_hexes(const Strings& actual, const Strings& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        std::size_t at = 0;
        while (at < actual[i].size() && at < expected[i].size() && actual[i][at] == expected[i][at])
            ++at;
        ADD_FAILURE() << "row " << i + 1 << " differs at hex digit " << at << ": " << actual[i].substr(at, 80)
                      << " where " << expected[i].substr(at, 80) << " was expected";
        return;
    }
}

// The first cell of each row.
Strings first_cells(const model::QueryRows& rows) {
    Strings out;
    for (const auto& row : rows.rows)
        out.push_back(row.empty() ? "" : row.front().value_or("NULL"));
    return out;
}

zc_test::ShellRun sqlite_shell(const fs::path& file, const std::string& sql) {
    return zc_test::shell("sqlite3 -batch " + zc_test::shell_quote(file.string()) + " " + zc_test::shell_quote(sql) +
                          " 2>&1");
}

// Every row of `table` as a slice in `format`.
zc_test::Bytes slice_args(const std::string& id, const std::string& database, const std::string& table,
                          const std::string& format) {
    return subset_args(id, database, table, "", 100000, false, format);
}

class WholeBytes : public DataToolTest {
protected:
    // `database`.t (id INT PRIMARY KEY, v MEDIUMTEXT) holding TEXTS by id
    // from 1, written with the client's own statements.
    void seed_mariadb(const std::string& id, const std::string& database) {
        const auto t = db::quote_ident(database) + ".t";
        execute(id, {"CREATE TABLE " + t + " (id INT PRIMARY KEY, v MEDIUMTEXT) CHARSET=utf8mb4 COLLATE utf8mb4_bin"});
        for (std::size_t i = 0; i < TEXTS.size(); ++i)
            execute(id, {"INSERT INTO " + t + " VALUES (" + std::to_string(i + 1) + ", CONVERT(UNHEX('" +
                         hex(TEXTS[i]) + "') USING utf8mb4))"});
    }

    // HEX(v) of `table` by id, read on connection `id`.
    Strings stored_hexes(const std::string& id, const std::string& table) {
        return first_cells(fetch(id, "SELECT HEX(v) FROM " + table + " ORDER BY id"));
    }

    // A SQLite table holds each text as a text.
    void expect_texts_in_sqlite(const std::string& id, const std::string& table, const Strings& texts) {
        expect_same_hexes(stored_hexes(id, table), hexes_of(texts));
        EXPECT_EQ(first_cells(fetch(id, "SELECT DISTINCT typeof(v) FROM " + table)), Strings{"text"});
    }

    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("whole-bytes"))};
};

// The writer's literal for a text column, read back by each engine itself.
TEST_F(WholeBytes, EachEngineReadsTheWritersLiteralBack) {
    ZC_REQUIRE_DB(default_db, open_mariadb("default"));
    ZC_REQUIRE_DB(plain_db, open_mariadb("plain", "ZC_MARIADB_NO_BACKSLASH_PORT"));
    ZC_REQUIRE_DB(zeradeza_db, open_mariadb("zeradeza", "ZC_ZERADEZA_PORT"));
    ASSERT_TRUE(open_sqlite("lite"));
    const bool clickhouse = !open_clickhouse("ch").empty();
    if (!clickhouse && zc_test::under_ci()) FAIL() << "ClickHouse missing under CI";
    Strings ids = {"default", "plain", "zeradeza", "lite"};
    if (clickhouse) ids.push_back("ch");
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        const auto connection = conn(id);
        const auto writer = db::ColumnWriter::unknown(connection.quoting(), "v");
        const bool mysql = model::is_mysql_wire(connection.config.engine);
        Strings texts = TEXTS;
        if (!mysql) texts.push_back(NOT_UTF8);
        for (const auto& text : texts) {
            SCOPED_TRACE(hex(text.substr(0, 24)));
            const auto literal = writer.literal(text, db::ValueUse::Store);
            ASSERT_TRUE(literal) << literal.error();
            EXPECT_EQ(scalar(id, "SELECT hex(" + *literal + ")"), hex(text));
            if (connection.config.engine == model::Engine::Sqlite) {
                EXPECT_EQ(scalar(id, "SELECT typeof(" + *literal + ")"), "text");
            }
        }
        // A MySQL-protocol session sends its text as UTF-8.
        if (mysql) {
            EXPECT_EQ(writer.literal(NOT_UTF8, db::ValueUse::Store).error(),
                      "`v` takes text as UTF-8, and X'71FF7AC3' holds bytes that are not UTF-8.");
        }
    }
}

struct TransferCase {
    const char* name;
    // The source server and the MariaDB target.
    const char* source_port;
    const char* target_port;
};

class WholeBytesTransfer : public WholeBytes, public ::testing::WithParamInterface<TransferCase> {};

std::string transfer_case_name(const ::testing::TestParamInfo<TransferCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, WholeBytesTransfer,
    ::testing::Values(TransferCase{"DefaultToPlain", "ZC_MARIADB_PORT", "ZC_MARIADB_NO_BACKSLASH_PORT"},
                      TransferCase{"PlainToDefault", "ZC_MARIADB_NO_BACKSLASH_PORT", "ZC_MARIADB_PORT"},
                      TransferCase{"DefaultToDefault", "ZC_MARIADB_PORT", "ZC_ZERADEZA_PORT"}),
    transfer_case_name);

// Every text into a SQLite file and into the other MariaDB server, created
// by the copy; a second table pages past text keys that hold NUL bytes and
// carriage returns (more rows than one page), so the seek condition carries
// them too.
TEST_P(WholeBytesTransfer, TextsArriveWhole) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src", GetParam().source_port));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst", GetParam().target_port));
    ASSERT_TRUE(open_sqlite("lite"));
    seed_mariadb("src", source_db);
    const auto s = db::quote_ident(source_db);
    execute("src",
            {"CREATE TABLE " + s + ".k (k VARCHAR(30) PRIMARY KEY, n INT) CHARSET=utf8mb4 COLLATE utf8mb4_bin",
             "INSERT INTO " + s +
                 ".k SELECT CONCAT(ELT(1 + seq % 3, 'k', CHAR(0 USING utf8mb4), CHAR(13 USING utf8mb4)), "
                 "LPAD(seq, 5, '0'), ELT(1 + seq % 2, CHAR(0 USING utf8mb4), CHAR(13, 10 USING utf8mb4))), seq FROM " +
                 s + ".seq_1_to_1100"});
    const std::string keys = "SELECT HEX(k) FROM ";
    const auto source_keys = first_cells(fetch("src", keys + s + ".k ORDER BY n"));
    ASSERT_EQ(source_keys.size(), 1100u);

    auto report = call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "lite", "main", {"t", "k"}));
    EXPECT_EQ(report.tables, (std::vector<TableResult>{copied("t", TEXTS.size(), true), copied("k", 1100, true)}));
    expect_texts_in_sqlite("lite", "t", TEXTS);
    EXPECT_EQ(first_cells(fetch("lite", keys + "k ORDER BY n")), source_keys);

    report = call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "dst", target_db, {"t", "k"}));
    EXPECT_EQ(report.tables, (std::vector<TableResult>{copied("t", TEXTS.size(), true), copied("k", 1100, true)}));
    const auto t = db::quote_ident(target_db);
    expect_same_hexes(stored_hexes("dst", t + ".t"), hexes_of(TEXTS));
    EXPECT_EQ(first_cells(fetch("dst", keys + t + ".k ORDER BY n")), source_keys);

    // Back from the SQLite file into a table of the source server.
    execute("src", {"CREATE TABLE " + s + ".back (id INT PRIMARY KEY, v MEDIUMTEXT) CHARSET=utf8mb4"});
    execute("lite", {"ALTER TABLE t RENAME TO back"});
    report = call_as<TransferReport>("transfer_data",
                                     transfer_args("lite", "main", "src", source_db, {"back"}, false, true));
    EXPECT_EQ(report.tables, (std::vector<TableResult>{copied("back", TEXTS.size(), false)}));
    expect_same_hexes(stored_hexes("src", s + ".back"), hexes_of(TEXTS));
}

// ClickHouse pads a FixedString with NUL bytes; the padding is part of the
// value wherever it goes.
TEST_F(WholeBytes, ClickHouseFixedStringsKeepTheirPadding) {
    const auto ch_db = open_clickhouse("ch");
    if (ch_db.empty()) {
        if (zc_test::under_ci()) FAIL() << "ClickHouse missing under CI";
        GTEST_SKIP() << "ClickHouse missing";
    }
    const auto table = db::quote_ident(ch_db) + ".t";
    execute("ch", {"CREATE TABLE " + table + " (id UInt32, f FixedString(8), v String) ENGINE = MergeTree ORDER BY id",
                   "INSERT INTO " + table +
                       " VALUES (1, 'ab', 'a\\0b\\r\\n'), (2, '', ''), (3, 'abcdefgh', '\\\\\\''), (4, '\\0', "
                       "'\\0\\0')"});
    const auto source = fetch("ch", "SELECT hex(f), hex(v) FROM " + table + " ORDER BY id").rows;
    ASSERT_EQ(source.size(), 4u);
    EXPECT_EQ(source[0].at(0), "6162000000000000");

    ASSERT_TRUE(open_sqlite("lite"));
    auto report = call_as<TransferReport>("transfer_data", transfer_args("ch", ch_db, "lite", "main", {"t"}));
    EXPECT_EQ(report.tables, (std::vector<TableResult>{copied("t", 4, true)}));
    EXPECT_EQ(fetch("lite", "SELECT hex(f), hex(v) FROM t ORDER BY id").rows, source);
    EXPECT_EQ(first_cells(fetch("lite", "SELECT DISTINCT typeof(f) || typeof(v) FROM t")), Strings{"texttext"});

    ZC_REQUIRE_DB(target_db, open_unicode_mariadb("m"));
    report = call_as<TransferReport>("transfer_data", transfer_args("ch", ch_db, "m", target_db, {"t"}));
    EXPECT_EQ(report.tables, (std::vector<TableResult>{copied("t", 4, true)}));
    EXPECT_EQ(fetch("m", "SELECT HEX(f), HEX(v) FROM " + db::quote_ident(target_db) + ".t ORDER BY id").rows, source);
}

// The SQL export, as the grid holds the rows, loaded by the mariadb client
// with its own defaults into a server of each backslash mode.
TEST_F(WholeBytes, SqlExportLoadsWithTheMariadbClient) {
    std::vector<model::Row> rows;
    for (std::size_t i = 0; i < TEXTS.size(); ++i)
        rows.push_back({std::to_string(i + 1), TEXTS[i]});
    const fs::path file =
        call_as<std::string>("export_data", command_args(std::string("sql"), std::string("t"), Strings{"id", "v"}, rows,
                                                         Strings{"INT", "MEDIUMTEXT"}));
    const auto script = read_file(file);
    EXPECT_EQ(script.find('\0'), std::string::npos);
    EXPECT_EQ(script.find('\r'), std::string::npos);
    for (const char* port_key : {"ZC_MARIADB_PORT", "ZC_MARIADB_NO_BACKSLASH_PORT"}) {
        SCOPED_TRACE(port_key);
        ZC_REQUIRE_DB(database, open_mariadb(port_key, port_key));
        execute(port_key, {"CREATE TABLE " + db::quote_ident(database) +
                           ".t (id INT PRIMARY KEY, v MEDIUMTEXT) CHARSET=utf8mb4"});
        const auto loaded = mariadb_load(port_key, database, file);
        EXPECT_EQ(loaded.status, 0) << loaded.out;
        expect_same_hexes(stored_hexes(port_key, db::quote_ident(database) + ".t"), hexes_of(TEXTS));
    }
}

// A slice of a MariaDB table as a script the mariadb client loads with its
// own defaults, and as a SQLite file that the sqlite3 shell and the program
// read; a slice of a SQLite table as a script the sqlite3 shell loads.
TEST_F(WholeBytes, SlicesCarryEveryByte) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    seed_mariadb("src", source_db);

    const auto script =
        call_as<tools::subset::SubsetReport>("extract_subset", slice_args("src", source_db, "t", "Sql"));
    EXPECT_EQ(script.total_rows, TEXTS.size());
    EXPECT_EQ(read_file(script.path).find('\0'), std::string::npos);
    for (const char* port_key : {"ZC_MARIADB_PORT", "ZC_MARIADB_NO_BACKSLASH_PORT"}) {
        SCOPED_TRACE(port_key);
        ZC_REQUIRE_DB(copy, open_mariadb(port_key, port_key));
        execute(port_key,
                {"CREATE TABLE " + db::quote_ident(copy) + ".t (id INT PRIMARY KEY, v MEDIUMTEXT) CHARSET=utf8mb4"});
        const auto loaded = mariadb_load(port_key, copy, script.path);
        EXPECT_EQ(loaded.status, 0) << loaded.out;
        expect_same_hexes(stored_hexes(port_key, db::quote_ident(copy) + ".t"), hexes_of(TEXTS));
    }

    const auto file =
        call_as<tools::subset::SubsetReport>("extract_subset", slice_args("src", source_db, "t", "Sqlite"));
    const auto read = sqlite_shell(file.path, "SELECT hex(v) || ' ' || typeof(v) FROM t ORDER BY id");
    ASSERT_EQ(read.status, 0) << read.out;
    Strings expected;
    for (const auto& text : TEXTS)
        expected.push_back(hex(text) + " text");
    expect_same_hexes(output_lines(read), expected);
    ASSERT_TRUE(open_sqlite_file("slice", file.path));
    // The program reads the file's cells as the texts themselves.
    Strings cells;
    for (const auto& row : fetch("slice", "SELECT v FROM t ORDER BY id").rows)
        cells.push_back(hex(row.at(0).value_or("NULL")));
    expect_same_hexes(cells, hexes_of(TEXTS));

    // From SQLite, as a SQLite script.
    Strings setup = {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"};
    for (std::size_t i = 0; i < TEXTS.size(); ++i)
        setup.push_back("INSERT INTO t VALUES (" + std::to_string(i + 1) + ", CAST(X'" + hex(TEXTS[i]) + "' AS TEXT))");
    ASSERT_TRUE(open_sqlite("lite", {}, setup));
    const auto lite_script =
        call_as<tools::subset::SubsetReport>("extract_subset", slice_args("lite", "main", "t", "Sql"));
    const auto loaded_into = m_downloads.downloads() / "loaded.sqlite";
    const auto loaded = zc_test::shell("sqlite3 -batch " + zc_test::shell_quote(loaded_into.string()) +
                                       " 'CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)' && sqlite3 -batch -bail " +
                                       zc_test::shell_quote(loaded_into.string()) + " < " +
                                       zc_test::shell_quote(lite_script.path) + " 2>&1");
    ASSERT_EQ(loaded.status, 0) << loaded.out;
    expect_same_hexes(output_lines(sqlite_shell(loaded_into, "SELECT hex(v) || ' ' || typeof(v) FROM t ORDER BY id")),
                      expected);
}

} // namespace
} // namespace zeradeza_client::commands
