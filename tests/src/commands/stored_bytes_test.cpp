// A SQLite file as an application writes it, through Python's sqlite3:
// bytes stored as BLOBs in TEXT, VARCHAR, INTEGER and DATETIME columns (some
// of them valid UTF-8, some not, some holding NUL), texts that are not
// UTF-8, and a TEXT primary key holding 16-byte random blobs, two of which
// differ only in bytes that are not UTF-8, beside texts of the same bytes as
// a blob, with a child table referencing them. Each value goes through
// transfer (into SQLite and into MariaDB, created and existing tables) and
// through the slice (the SQLite file, and the script loaded by the sqlite3
// shell), and is compared by the engines' own clients: SQLite's hex() and
// typeof() of every cell, MariaDB's HEX().
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"
#include "zc_test/shell.hpp"

#include <algorithm>
#include <filesystem>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using tools::subset::SubsetReport;
using tools::transfer::TableResult;
using tools::transfer::TransferReport;

// The application's file. The tokens table holds more rows than one page of
// a transfer; in SQLite's order its keys are 499 texts, then 4 texts that
// are not UTF-8 (they begin with 0xFF), then 700 blobs, so a transfer's
// first page ends on a text that is not UTF-8 and its second on a blob.
// Note 1 holds a token of every kind, each named by one of the uses: the
// two twins, a blob and a text of the same bytes, a text that spells the
// blob's bytes after "2:", a text holding NUL and one that is not UTF-8.
constexpr std::string_view APPLICATION = R"PY(
import random, sqlite3, sys
rng = random.Random(78)
con = sqlite3.connect(sys.argv[1])
con.executescript("""
CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT NOT NULL, body TEXT);
CREATE TABLE tokens (token TEXT NOT NULL PRIMARY KEY, note_id INTEGER REFERENCES notes(id), issued TEXT NOT NULL);
CREATE TABLE uses (id INTEGER PRIMARY KEY, token TEXT REFERENCES tokens(token), at DATETIME);
CREATE TABLE kinds (id INTEGER PRIMARY KEY, t TEXT, v VARCHAR(20), n INTEGER, d DATETIME);
""")
# A text that is not UTF-8 is made as CAST(x'ff' AS TEXT) makes one.
notes = [(1, "bytes", b"\xff\xfe\x00text"), (2, "caf\u00e9", b"caf\xc3\xa9"), (3, "plain", "just text"),
         (5, "none", None), (6, "nul", "a\x00b"), (8, "number", "42")]
con.executemany("INSERT INTO notes VALUES (?, ?, ?)", notes)
con.executemany("INSERT INTO notes VALUES (?, ?, CAST(? AS TEXT))",
                [(4, "latin-1", b"caf\xe9"), (7, "escapes", b"\xff\\'\x00\r\n")])
tail = rng.randbytes(15)
twins = [b"\xfe" + tail, b"\xff" + tail]
blobs = twins + [b"legacy-0007"]
while len(blobs) < 700:
    key = rng.randbytes(16)
    if key not in blobs:
        blobs.append(key)
texts = ["legacy-\x00nul"] + ["legacy-%04d" % i for i in range(497)] + ["2:legacy-0007"]
odd = [b"\xfflegacy-%d" % i for i in range(4)]
special = set(twins + [b"legacy-0007", "legacy-0007", "legacy-\x00nul", "2:legacy-0007", odd[0]])
def note(key, i):
    return 1 if key in special else 2 + i % 7
for i, key in enumerate(texts):
    con.execute("INSERT INTO tokens VALUES (?, ?, ?)", (key, note(key, i), "2024-05-%02d" % (1 + i % 28)))
for i, key in enumerate(odd):
    con.execute("INSERT INTO tokens VALUES (CAST(? AS TEXT), ?, ?)", (key, note(key, i), "2024-04-01"))
for i, key in enumerate(blobs):
    issued = b"2024-05-01" if i % 100 == 3 else "2024-06-%02d" % (1 + i % 28)
    con.execute("INSERT INTO tokens VALUES (?, ?, ?)", (key, note(key, i), issued))
con.executemany("INSERT INTO uses VALUES (?, ?, ?)",
                [(1, twins[0], "2024-06-01 10:00:00"), (2, twins[1], b"\x00\x01"),
                 (3, "legacy-0007", b"2024-06-03"), (4, b"legacy-0007", "2024-06-04"),
                 (6, "legacy-\x00nul", None), (7, None, "2024-06-07"), (8, "legacy-0100", "2024-06-08"),
                 (9, "2:legacy-0007", "2024-06-09")])
con.execute("INSERT INTO uses VALUES (5, CAST(? AS TEXT), '2024-06-05')", (odd[0],))
con.executemany("INSERT INTO kinds VALUES (?, ?, ?, ?, ?)",
                [(1, b"caf\xc3\xa9", b"\x00", b"\xff", b"2024-01-02 03:04:05"),
                 (2, "text", "varchar", 42, "2024-01-02 03:04:05"),
                 (4, 5, 2.5, "7", 20240102), (5, None, None, None, None)])
con.execute("INSERT INTO kinds VALUES (3, CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), ?)",
            (b"\xff", b"caf\xe9", b"1\xff", b""))
con.commit()
con.close()
)PY";

// The application's tables and their columns, keys first.
struct AppTable {
    std::string name;
    Strings columns;
};
const std::vector<AppTable> APP_TABLES = {
    {"notes", {"id", "title", "body"}},
    {"tokens", {"token", "note_id", "issued"}},
    {"uses", {"id", "token", "at"}},
    {"kinds", {"id", "t", "v", "n", "d"}},
};

const AppTable& app_table(std::string_view name) {
    return *std::find_if(APP_TABLES.begin(), APP_TABLES.end(),
                         [&](const AppTable& table) { return table.name == name; });
}

// A select list of `table`'s cells joined by '|', each `cell` of its column:
// by || on SQLite, by CONCAT_WS on MariaDB, whose client reads || as OR.
template <class Cell> std::string app_cells(const AppTable& table, Cell cell, bool mariadb = false) {
    std::string select;
    for (const auto& column : table.columns)
        select += (select.empty() ? "" : mariadb ? ", " : " || '|' || ") + cell(column);
    return mariadb ? "CONCAT_WS('|', " + select + ")" : select;
}

// Every row of `table` in the SQLite file at `path`, each cell by its bytes
// and its class, in SQLite's order of the key; `where` picks some.
Strings app_rows(const std::string& path, const AppTable& table, const std::string& where = "") {
    const auto cells =
        app_cells(table, [](const std::string& c) { return "hex(" + c + ") || ' ' || typeof(" + c + ")"; });
    return sqlite_lines(path, "SELECT " + cells + " FROM " + table.name + (where.empty() ? "" : " WHERE " + where) +
                                  " ORDER BY " + table.columns.front());
}

// The rows of `table` by their cells' bytes alone, NULL apart, sorted: read
// from the SQLite file at `path` by sqlite3, or from `database` on a MariaDB
// server by the mariadb client (HEX of the text a number is written as, not
// of its value).
Strings app_bytes_in_sqlite(const std::string& path, const AppTable& table) {
    const auto cells = app_cells(
        table, [](const std::string& c) { return "CASE WHEN " + c + " IS NULL THEN 'NULL' ELSE hex(" + c + ") END"; });
    auto lines = sqlite_lines(path, "SELECT " + cells + " FROM " + table.name);
    std::sort(lines.begin(), lines.end());
    return lines;
}
Strings app_bytes_in_mariadb(const std::string& port_key, const std::string& database, const AppTable& table) {
    const auto cells = app_cells(
        table, [](const std::string& c) { return "IFNULL(HEX(CONCAT(" + c + ")), 'NULL')"; }, true);
    auto lines = mariadb_lines(port_key, "SELECT " + cells + " FROM " + db::quote_ident(database) + "." + table.name);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A slice's tables as the report lists them.
struct AppSliceTable {
    std::string table;
    std::uint32_t rows;
    std::string reason;
    bool operator==(const AppSliceTable&) const = default;
};

void PrintTo(const AppSliceTable& table, std::ostream* out) {
    *out << "{" << table.table << ", " << table.rows << ", " << table.reason << "}";
}

std::vector<AppSliceTable> app_slice_tables(const SubsetReport& report) {
    std::vector<AppSliceTable> tables;
    for (const auto& table : report.tables)
        tables.push_back({table.table, table.rows, table.reason});
    return tables;
}

TableResult refused(std::string table, std::string error) {
    return {.table = std::move(table), .rows = 0, .created = false, .error = std::move(error)};
}

TableResult carried(std::string table, std::uint64_t rows, bool created) {
    return {.table = std::move(table), .rows = rows, .created = created, .error = std::nullopt};
}

class StoredBytes : public DataToolTest {
protected:
    // Writes the application's file at a path of its own and opens it as
    // `id`; the path, or empty when Python could not write it.
    std::string open_application(const std::string& id) {
        const auto path = zc_test::scratch_dir(unique("stored-bytes-" + id)) + "/app.db";
        fs::remove(path);
        const auto wrote = zc_test::shell("python3 -c " + zc_test::shell_quote(std::string(APPLICATION)) + " " +
                                          zc_test::shell_quote(path) + " 2>&1");
        EXPECT_EQ(wrote.status, 0) << wrote.out;
        if (wrote.status != 0 || !open_sqlite_file(id, path)) return {};
        // What the tests stand on: blobs where the declared type names text,
        // a number or a date, and texts that are not UTF-8.
        EXPECT_EQ(sqlite_lines(path, "SELECT typeof(body), hex(body) FROM notes WHERE id IN (1, 2, 4) ORDER BY id"),
                  (Strings{"blob\tFFFE0074657874", "blob\t636166C3A9", "text\t636166E9"}));
        EXPECT_EQ(sqlite_lines(path, "SELECT typeof(token), count(*) FROM tokens GROUP BY 1 ORDER BY 1"),
                  (Strings{"blob\t700", "text\t503"}));
        EXPECT_EQ(sqlite_lines(path, "SELECT typeof(t), typeof(v), typeof(n), typeof(d) FROM kinds WHERE id = 1"),
                  Strings{"blob\tblob\tblob\tblob"});
        return path;
    }

    std::string path_of(const std::string& id) { return conn(id).config.path; }

    // The file at `copy` holds the application's tables as `source` does:
    // every row, every byte and every class.
    static void expect_same_tables(const std::string& source, const std::string& copy) {
        for (const auto& table : APP_TABLES) {
            SCOPED_TRACE(table.name);
            const auto rows = app_rows(source, table);
            EXPECT_FALSE(rows.empty());
            EXPECT_EQ(app_rows(copy, table), rows);
        }
    }

    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("stored-bytes-downloads"))};
};

// Into new and existing SQLite tables every value arrives as it is stored:
// the same bytes in the same class, the keys paged past a text that is not
// UTF-8 and past blobs. The existing kinds table declares no types, so it
// keeps whatever class each value comes in.
TEST_F(StoredBytes, TransferIntoSqliteKeepsEveryValue) {
    const auto source = open_application("app");
    ASSERT_FALSE(source.empty());
    const std::vector<TableResult> created = {carried("kinds", 5, true), carried("notes", 8, true),
                                              carried("tokens", 1203, true), carried("uses", 9, true)};
    ASSERT_TRUE(open_sqlite("created"));
    auto report = call_as<TransferReport>("transfer_data", transfer_args("app", "main", "created", "main", {}));
    EXPECT_EQ(report.tables, created);
    expect_same_tables(source, path_of("created"));

    ASSERT_TRUE(open_sqlite(
        "existing", {},
        {"CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT NOT NULL, body TEXT)",
         "CREATE TABLE tokens (token TEXT NOT NULL PRIMARY KEY, note_id INTEGER REFERENCES notes(id), issued TEXT NOT "
         "NULL)",
         "CREATE TABLE uses (id INTEGER PRIMARY KEY, token TEXT REFERENCES tokens(token), at DATETIME)",
         "CREATE TABLE kinds (id INTEGER PRIMARY KEY, t, v, n, d)"}));
    report = call_as<TransferReport>("transfer_data", transfer_args("app", "main", "existing", "main", {}, false));
    std::vector<TableResult> existing = created;
    for (auto& table : existing)
        table.created = false;
    EXPECT_EQ(report.tables, existing);
    expect_same_tables(source, path_of("existing"));
}

// A table MariaDB would create with text, number and date columns cannot
// hold the blobs or the texts that are not UTF-8: each is refused naming
// the column, the row's key and the value by its bytes, and no table is
// left behind, though the tokens were refused on their second page, after
// the first had gone in.
TEST_F(StoredBytes, NewMariaDbTablesRefuseWhatTheyCannotHold) {
    ZC_REQUIRE_DB(maria_db, open_unicode_mariadb("maria"));
    ASSERT_FALSE(open_application("app").empty());
    const auto report = call_as<TransferReport>("transfer_data", transfer_args("app", "main", "maria", maria_db, {}));
    EXPECT_EQ(
        report.tables,
        (std::vector<TableResult>{
            refused("kinds", "In the row whose `id` is '1': `t` (longtext) cannot hold a blob as its bytes, and "
                             "X'636166C3A9' is a blob."),
            refused("notes", "In the row whose `id` is '1': `body` (longtext) cannot hold a blob as its bytes, and "
                             "X'FFFE0074657874' is a blob."),
            refused("tokens", "In the row whose `token` is X'FF6C65676163792D30': `token` (varchar(255)) takes text "
                              "as UTF-8, and X'FF6C65676163792D30' holds bytes that are not UTF-8."),
            refused("uses", "In the row whose `id` is '1': `token` (longtext) cannot hold a blob as its bytes, and "
                            "X'FED4A381D0CC650A30B6F59418C1DA4C' is a blob."),
        }));
    EXPECT_EQ(report.total_rows, 0u);
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT",
                            "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + maria_db + "'"),
              Strings{"0"});
}

class StoredBytesInMariaDb : public StoredBytes, public ::testing::WithParamInterface<MariaDbServer> {};

std::string server_name(const ::testing::TestParamInfo<MariaDbServer>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Servers, StoredBytesInMariaDb, ::testing::ValuesIn(MARIADB_SERVERS), server_name);

// Binary columns of existing MariaDB tables take every value's bytes as
// they are, blobs and texts alike, whether or not they are UTF-8. Two
// SQLite keys that are one value there (a text and a blob of the same
// bytes) fail the table on the server's word, and a text that is not UTF-8
// is refused by a text column; either way the table keeps what it held.
TEST_P(StoredBytesInMariaDb, BinaryColumnsTakeTheBytes) {
    const auto port_key = GetParam().port_key;
    ZC_REQUIRE_DB(maria_db, open_unicode_mariadb("maria", port_key));
    const auto source = open_application("app");
    ASSERT_FALSE(source.empty());
    const auto db = db::quote_ident(maria_db);
    execute("maria", {"CREATE TABLE " + db + ".notes (id INT PRIMARY KEY, title VARCHAR(40) NOT NULL, body BLOB)",
                      "CREATE TABLE " + db +
                          ".tokens (token VARBINARY(16) NOT NULL PRIMARY KEY, note_id INT, issued VARBINARY(32) NOT "
                          "NULL)",
                      "CREATE TABLE " + db + ".uses (id INT PRIMARY KEY, token VARBINARY(16), at VARBINARY(32))",
                      "CREATE TABLE " + db +
                          ".kinds (id INT PRIMARY KEY, t BLOB, v VARBINARY(20), n VARBINARY(20), d VARBINARY(32))"});
    auto report = call_as<TransferReport>("transfer_data", transfer_args("app", "main", "maria", maria_db, {}, false));
    ASSERT_EQ(report.tables.size(), 4u);
    EXPECT_EQ(report.tables[0], carried("kinds", 5, false));
    EXPECT_EQ(report.tables[1], carried("notes", 8, false));
    EXPECT_EQ(report.tables[2].table, "tokens");
    EXPECT_NE(report.tables[2].error.value_or("").find("Duplicate entry 'legacy-0007'"), std::string::npos)
        << report.tables[2].error.value_or("");
    EXPECT_EQ(report.tables[3], carried("uses", 9, false));
    for (const auto& name : {"notes", "uses", "kinds"}) {
        SCOPED_TRACE(name);
        const auto& table = app_table(name);
        EXPECT_EQ(app_bytes_in_mariadb(port_key, maria_db, table), app_bytes_in_sqlite(source, table));
    }
    EXPECT_EQ(mariadb_lines(port_key, "SELECT COUNT(*) FROM " + db + ".tokens"), Strings{"0"});

    // Without the text twin of a blob every key arrives, paged past them all.
    execute("app", {"DELETE FROM uses WHERE token = 'legacy-0007'", "DELETE FROM tokens WHERE token = 'legacy-0007'"});
    report =
        call_as<TransferReport>("transfer_data", transfer_args("app", "main", "maria", maria_db, {"tokens"}, false));
    EXPECT_EQ(report.tables, std::vector<TableResult>{carried("tokens", 1202, false)});
    EXPECT_EQ(app_bytes_in_mariadb(port_key, maria_db, app_table("tokens")),
              app_bytes_in_sqlite(source, app_table("tokens")));

    // A title that is not UTF-8 cannot go into the text column; clearing
    // the table first is undone with the rest.
    const auto before = app_bytes_in_mariadb(port_key, maria_db, app_table("notes"));
    execute("app", {"UPDATE notes SET title = CAST(X'4361E9' AS TEXT) WHERE id = 3"});
    report = call_as<TransferReport>("transfer_data",
                                     transfer_args("app", "main", "maria", maria_db, {"notes"}, false, true));
    EXPECT_EQ(report.tables, std::vector<TableResult>{refused(
                                 "notes", "In the row whose `id` is '3': `title` (varchar(40)) takes text as UTF-8, "
                                          "and X'4361E9' holds bytes that are not UTF-8.")});
    EXPECT_EQ(app_bytes_in_mariadb(port_key, maria_db, app_table("notes")), before);
}

// A slice keeps every value as it is stored, in the SQLite file and in the
// script the sqlite3 shell loads into a copy of the schema, and follows the
// foreign keys through keys of every class: from uses to the tokens they
// name (blobs, a text and a blob of the same bytes, a text that is not
// UTF-8, a text holding NUL) and on to their note; and from the note down
// to its tokens and the uses of them. Blobs in INTEGER and DATETIME columns
// stay blobs too.
class StoredBytesSlice : public StoredBytes, public ::testing::WithParamInterface<std::string> {};

INSTANTIATE_TEST_SUITE_P(Formats, StoredBytesSlice, ::testing::Values("Sqlite", "Sql"),
                         [](const auto& info) { return info.param; });

TEST_P(StoredBytesSlice, FollowsAndKeepsEveryKey) {
    const auto source = open_application("app");
    ASSERT_FALSE(source.empty());
    struct Case {
        std::string table;
        std::string filter;
        bool children;
        std::vector<AppSliceTable> tables;
        // Per table, the source's rows the slice holds.
        std::vector<std::pair<std::string, std::string>> rows;
    };
    const std::string note_tokens = "token IN (SELECT token FROM tokens WHERE note_id = 1)";
    const std::vector<Case> cases = {
        {"uses",
         "id <= 6",
         false,
         {{"notes", 1, "referenced"}, {"tokens", 6, "referenced"}, {"uses", 6, "start"}},
         {{"notes", "id = 1"}, {"tokens", "token IN (SELECT token FROM uses WHERE id <= 6)"}, {"uses", "id <= 6"}}},
        {"notes",
         "id = 1",
         true,
         {{"notes", 1, "start"}, {"tokens", 7, "referencing"}, {"uses", 7, "referencing"}},
         {{"notes", "id = 1"}, {"tokens", "note_id = 1"}, {"uses", note_tokens}}},
        {"kinds", "", false, {{"kinds", 5, "start"}}, {{"kinds", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table + " " + c.filter);
        const auto report = call_as<SubsetReport>(
            "extract_subset", subset_args("app", "main", c.table, c.filter, 100, c.children, GetParam()));
        EXPECT_EQ(app_slice_tables(report), c.tables);
        std::string file = report.path;
        if (GetParam() == "Sql") {
            // Into a new file of the application's schema, as a user loads it.
            file += ".loaded";
            const auto loaded =
                zc_test::shell("sqlite3 -batch " + zc_test::shell_quote(source) + " .schema | sqlite3 -batch -bail " +
                               zc_test::shell_quote(file) + " && sqlite3 -batch -bail " + zc_test::shell_quote(file) +
                               " < " + zc_test::shell_quote(report.path) + " 2>&1");
            ASSERT_EQ(loaded.status, 0) << loaded.out;
        }
        for (const auto& [table, where] : c.rows) {
            SCOPED_TRACE(table);
            const auto rows = app_rows(source, app_table(table), where);
            EXPECT_FALSE(rows.empty());
            EXPECT_EQ(app_rows(file, app_table(table)), rows);
        }
    }
}

} // namespace
} // namespace zeradeza_client::commands
