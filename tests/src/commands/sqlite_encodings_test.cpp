// SQLite files as an application makes them in each encoding a file may
// store its text in (Python's sqlite3 after PRAGMA encoding): valid texts
// that are not ASCII in all three, and what an application stores without
// checking, bytes that are not UTF-8 in the file of UTF-8 text and a lone
// surrogate in the files of UTF-16 text, a key among them with a child
// table referencing it. Transfer, data sync, the slice (file and script) and
// test data carry a text byte for byte between files of one kind of text,
// as the same characters where it is valid, and refuse it before anything is
// written, naming its row, column, bytes and the target's encoding, where the
// target cannot hold it. Table pages of a file of UTF-16 text reach every
// row once at any page size, and an edit changes exactly the row it names
// or is refused in words. Every file is read back with the sqlite3
// program's hex() and typeof().
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"
#include "zc_test/shell.hpp"

#include <filesystem>
#include <map>

// A namespace of its own: the suite is compiled together with its
// neighbours, whose helpers share these names.
namespace zeradeza_client::commands::sqlite_encodings {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using tools::subset::SubsetReport;
using tools::sync::DataSyncResult;
using tools::transfer::TableResult;
using tools::transfer::TransferReport;

// The application's file, in the encoding argv[2] names. The variant argv[3]
// "app" holds every row; "empty" the tables alone; "old" notes as they were
// before: the odd key's value another, without the row 'xb'; "bare" a table
// of its own, so the file has its encoding but none of the application's
// tables. The odd text is the text with U+00FF standing for what is not
// valid there: the byte FF in a file of UTF-8 text, a lone U+DC00 in one of
// UTF-16.
constexpr std::string_view APPLICATION = R"PY(
import sqlite3, sys
path, encoding, variant = sys.argv[1:4]
db = sqlite3.connect(path)
db.execute("PRAGMA encoding = '%s'" % encoding)
if variant == "bare":
    db.execute("CREATE TABLE other (x)")
    db.commit()
    sys.exit(0)
db.executescript("""
CREATE TABLE words (id INTEGER PRIMARY KEY, w TEXT);
CREATE TABLE notes (k TEXT PRIMARY KEY, v TEXT);
CREATE TABLE refs (id INTEGER PRIMARY KEY, note TEXT REFERENCES notes(k));
CREATE TABLE tags (k TEXT PRIMARY KEY);
CREATE TABLE tagged (id INTEGER PRIMARY KEY, tag TEXT NOT NULL REFERENCES tags(k));
""")
# The odd text as SQL: a blob literal cast to a text is read in the file's
# encoding (a bound blob would be read as UTF-8).
def odd(text):
    if encoding == "UTF-8":
        data = text.encode("latin-1")
    else:
        codec = "utf-16-le" if encoding == "UTF-16le" else "utf-16-be"
        data = text.replace("\u00ff", "\udc00").encode(codec, "surrogatepass")
    return "CAST(X'%s' AS TEXT)" % data.hex()
if variant != "empty":
    db.executemany("INSERT INTO words VALUES (?, ?)", enumerate(
        ["caf\u00e9", "cafe\u0301", "\u4e2d\u6587", "\U0001F600", "Gr\u00fc\u00dfe", "a\x00b", "plain"], 1))
    notes = [("a", "Gr\u00fc\u00dfe"), ("xa", "\u4e2d")] + ([("xb", "b")] if variant == "app" else [])
    db.executemany("INSERT INTO notes VALUES (?, ?)", notes)
    value = odd("value: \u00ff") if variant == "app" else "'old'"
    db.execute("INSERT INTO notes VALUES (%s, %s)" % (odd("x\u00ff"), value))
    db.execute("INSERT INTO refs VALUES (1, 'a')")
    if variant == "app":
        db.execute("INSERT INTO refs VALUES (2, %s)" % odd("x\u00ff"))
        db.execute("INSERT INTO refs VALUES (3, 'xb')")
    db.execute("INSERT INTO tags VALUES (%s)" % odd("x\u00ff"))
db.commit()
db.close()
)PY";

// The three encodings, by the names the tests open their files under.
const std::map<std::string, std::string> ENCODINGS = {
    {"utf8", "UTF-8"}, {"utf16le", "UTF-16le"}, {"utf16be", "UTF-16be"}};

// The application's tables and their columns, keys first.
const std::map<std::string, Strings> TABLES = {{"words", {"id", "w"}},
                                               {"notes", {"k", "v"}},
                                               {"refs", {"id", "note"}},
                                               {"tags", {"k"}},
                                               {"tagged", {"id", "tag"}}};

// Every row of `table` in the file at `path`, each cell by its class and its
// bytes, in SQLite's order of the key; `where` picks some.
Strings held(const std::string& path, const std::string& table, const std::string& where = "") {
    std::string cells;
    for (const auto& column : TABLES.at(table))
        cells += (cells.empty() ? "" : " || '|' || ") + ("typeof(" + column + ") || ' ' || hex(" + column + ")");
    return sqlite_lines(path, "SELECT " + cells + " FROM " + table + (where.empty() ? "" : " WHERE " + where) +
                                  " ORDER BY " + TABLES.at(table).front());
}

std::string encoding_of(const std::string& path) {
    const auto lines = sqlite_lines(path, "PRAGMA encoding");
    return lines.empty() ? std::string() : lines.front();
}

TableResult carried(std::string table, std::uint64_t rows, bool created) {
    return {.table = std::move(table), .rows = rows, .created = created, .error = std::nullopt};
}

TableResult refused(std::string table, std::string error) {
    return {.table = std::move(table), .rows = 0, .created = false, .error = std::move(error)};
}

class SqliteEncodings : public DataToolTest {
protected:
    // The application's file of `encoding` ("utf8", "utf16le" or "utf16be")
    // in `variant`, opened as `id`; its path.
    std::string application(const std::string& id, const std::string& encoding, const std::string& variant = "app") {
        const auto path = zc_test::scratch_dir(unique("sqlite-encodings-" + id)) + "/app.db";
        fs::remove(path);
        const auto wrote =
            zc_test::shell("python3 -c " + zc_test::shell_quote(std::string(APPLICATION)) + " " +
                           zc_test::shell_quote(path) + " " + ENCODINGS.at(encoding) + " " + variant + " 2>&1");
        EXPECT_EQ(wrote.status, 0) << wrote.out;
        EXPECT_TRUE(open_sqlite_file(id, path));
        EXPECT_EQ(encoding_of(path), ENCODINGS.at(encoding));
        return path;
    }

    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("sqlite-encodings-downloads"))};
};

// Where the target is another file of the application in the same kind of
// text, it ends holding what the application's own file of the target's
// encoding holds: the same code units in the other byte order, the same
// characters of the valid texts in any encoding. Where it cannot hold a
// text, the table is refused by the row, the column, the bytes as the
// source holds them and both encodings, and the target keeps what it had.
TEST_F(SqliteEncodings, TransferCarriesConvertsOrRefusesEachText) {
    struct Case {
        std::string source;
        std::string target;
        std::string table;
        // The target file holds the tables empty; else the copy creates them.
        bool existing;
        TableResult result;
    };
    const std::vector<Case> cases = {
        {"utf8", "utf8", "notes", true, carried("notes", 4, false)},
        {"utf16le", "utf16le", "notes", true, carried("notes", 4, false)},
        {"utf16be", "utf16be", "notes", false, carried("notes", 4, true)},
        {"utf16le", "utf16be", "notes", true, carried("notes", 4, false)},
        {"utf16be", "utf16le", "notes", false, carried("notes", 4, true)},
        {"utf8", "utf16le", "words", true, carried("words", 7, false)},
        {"utf16le", "utf8", "words", false, carried("words", 7, true)},
        {"utf16be", "utf8", "words", true, carried("words", 7, false)},
        {"utf8", "utf16le", "notes", true,
         refused("notes", "In the row whose `k` is X'78FF': `k` (TEXT) takes text as UTF-16le, and X'78FF' holds bytes "
                          "that are not UTF-8.")},
        {"utf8", "utf16be", "notes", false,
         refused("notes", "In the row whose `k` is X'78FF': `k` (TEXT) takes text as UTF-16be, and X'78FF' holds bytes "
                          "that are not UTF-8.")},
        {"utf16le", "utf8", "notes", true,
         refused("notes", "In the row whose `k` is X'780000DC': `k` (TEXT) takes text as UTF-8, and X'780000DC' holds "
                          "bytes that are not UTF-16le.")},
        {"utf16be", "utf8", "notes", false,
         refused("notes", "In the row whose `k` is X'0078DC00': `k` (TEXT) takes text as UTF-8, and X'0078DC00' holds "
                          "bytes that are not UTF-16be.")},
    };
    std::map<std::string, std::string> sources;
    std::map<std::string, std::string> apps;
    for (const auto& [encoding, name] : ENCODINGS) {
        sources[encoding] = application("src-" + encoding, encoding);
        apps[encoding] = sources[encoding];
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.source + " to " + c.target + ", " + c.table);
        const auto id = "dst" + std::to_string(i);
        const auto target = application(id, c.target, c.existing ? "empty" : "bare");
        const auto report = call_as<TransferReport>(
            "transfer_data", transfer_args("src-" + c.source, "main", id, "main", {c.table}, !c.existing));
        EXPECT_EQ(report.tables, std::vector<TableResult>{c.result});
        if (c.result.error) {
            // A created table is dropped again; an existing one stays empty.
            EXPECT_EQ(sqlite_lines(target, "SELECT count(*) FROM sqlite_master WHERE name = '" + c.table + "'"),
                      Strings{c.existing ? "1" : "0"});
            if (c.existing) {
                EXPECT_EQ(held(target, c.table), Strings{});
            }
            continue;
        }
        EXPECT_EQ(encoding_of(target), ENCODINGS.at(c.target));
        const auto expected = held(apps.at(c.target), c.table);
        EXPECT_EQ(expected.size(), c.result.rows);
        EXPECT_EQ(held(target, c.table), expected);
    }
}

// Into MariaDB every valid text arrives as its characters, from either byte
// order of UTF-16; a lone surrogate is refused, by its bytes, and the table
// created for the copy is dropped again.
TEST_F(SqliteEncodings, TransferIntoMariaDbTakesOnlyText) {
    ZC_REQUIRE_DB(maria_db, open_unicode_mariadb("maria"));
    const auto utf8 = application("src-utf8", "utf8");
    Strings expected;
    for (const auto& line : sqlite_lines(utf8, "SELECT id, hex(w) FROM words ORDER BY id"))
        expected.push_back(line);
    for (const std::string encoding : {"utf16le", "utf16be"}) {
        SCOPED_TRACE(encoding);
        application(encoding, encoding);
        const auto db = db::quote_ident(maria_db);
        execute("maria", {"DROP TABLE IF EXISTS " + db + ".words", "DROP TABLE IF EXISTS " + db + ".notes"});
        const auto report =
            call_as<TransferReport>("transfer_data", transfer_args(encoding, "main", "maria", maria_db, {"words"}));
        EXPECT_EQ(report.tables, std::vector<TableResult>{carried("words", 7, true)});
        EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "SELECT id, HEX(w) FROM " + db + ".words ORDER BY id"), expected);
        const auto lone = encoding == "utf16le" ? std::string("780000DC") : std::string("0078DC00");
        const auto notes =
            call_as<TransferReport>("transfer_data", transfer_args(encoding, "main", "maria", maria_db, {"notes"}));
        ASSERT_EQ(notes.tables.size(), 1u);
        EXPECT_EQ(notes.tables[0].error.value_or(""), "In the row whose `k` is X'" + lone +
                                                          "': `k` (varchar(255)) takes text as UTF-8, and X'" + lone +
                                                          "' holds bytes that are not " + ENCODINGS.at(encoding) + ".");
        EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                                   "TABLE_SCHEMA = '" +
                                                       maria_db + "' AND TABLE_NAME = 'notes'"),
                  Strings{"0"});
    }
}

// The compare writes the odd text by its bytes in the target's encoding,
// where the target holds that kind of text, and the apply leaves the target
// as the application's own file of that encoding; a second compare finds
// nothing. Where the target cannot hold it, the compare is refused and the
// target keeps what it had. Valid texts compare equal whatever the encodings.
TEST_F(SqliteEncodings, DataSyncComparesAndAppliesEachText) {
    struct Case {
        std::string source;
        std::string target;
        std::string table;
        // The statements, or "command failed: " and the refusal.
        Strings statements;
    };
    const std::string lone_le = "(CAST(X'780000DC' AS TEXT))";
    const std::string value_le = "(CAST(X'760061006C00750065003A00200000DC' AS TEXT))";
    const Strings into_le = {"INSERT INTO `notes` (`k`, `v`) VALUES ('xb', 'b');",
                             "UPDATE `notes` SET `v` = " + value_le + " WHERE `k` = " + lone_le + ";"};
    const std::vector<Case> cases = {
        {"utf16le", "utf16le", "notes", into_le},
        {"utf16be", "utf16le", "notes", into_le},
        {"utf8",
         "utf8",
         "notes",
         {"INSERT INTO `notes` (`k`, `v`) VALUES ('xb', 'b');",
          "UPDATE `notes` SET `v` = (CAST(X'76616C75653A20FF' AS TEXT)) WHERE `k` = (CAST(X'78FF' AS TEXT));"}},
        {"utf8",
         "utf16le",
         "notes",
         {"command failed: In the row whose `k` is X'78FF': `k` (TEXT) takes text as UTF-16le, and X'78FF' holds "
          "bytes that are not UTF-8."}},
        {"utf16be",
         "utf8",
         "notes",
         {"command failed: In the row whose `k` is X'0078DC00': `k` (TEXT) takes text as UTF-8, and X'0078DC00' holds "
          "bytes that are not UTF-16be."}},
        {"utf8", "utf16be", "words", {"-- data is already in sync"}},
        {"utf16le", "utf8", "words", {"-- data is already in sync"}},
    };
    std::map<std::string, std::string> apps;
    for (const auto& [encoding, name] : ENCODINGS)
        apps[encoding] = application("src-" + encoding, encoding);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.source + " to " + c.target + ", " + c.table);
        const auto id = "dst" + std::to_string(i);
        const auto target = application(id, c.target, "old");
        const auto before = held(target, c.table);
        const auto args = data_sync_args("src-" + c.source, "main", id, "main", c.table);
        if (c.statements.front().starts_with("command failed: ")) {
            EXPECT_EQ(call_error("data_sync", args), c.statements.front());
            EXPECT_EQ(held(target, c.table), before);
            continue;
        }
        const auto result = call_as<DataSyncResult>("data_sync", args);
        EXPECT_EQ(result.errors, Strings{});
        EXPECT_EQ(result.statements, c.statements);
        EXPECT_EQ(held(target, c.table), held(apps.at(c.target), c.table));
        EXPECT_EQ(call_as<DataSyncResult>("data_sync", args).statements, Strings{"-- data is already in sync"});
    }
}

// A slice follows the foreign key through the odd key, from the child to
// its parent and from the parent to its children, and holds both rows byte
// for byte: its SQLite file is made in the source's encoding, and its
// script, loaded into a new file of that encoding with the source's schema,
// leaves the same rows there.
class SqliteEncodingsSlice : public SqliteEncodings, public ::testing::WithParamInterface<std::string> {};

INSTANTIATE_TEST_SUITE_P(Formats, SqliteEncodingsSlice, ::testing::Values("Sqlite", "Sql"),
                         [](const auto& info) { return info.param; });

TEST_P(SqliteEncodingsSlice, FollowsAndKeepsTheOddKey) {
    struct Case {
        std::string table;
        std::string filter;
        bool children;
    };
    const std::vector<Case> cases = {{"refs", "id = 2", false}, {"notes", "k NOT IN ('a', 'xa', 'xb')", true}};
    for (const auto& [encoding, name] : ENCODINGS) {
        SCOPED_TRACE(encoding);
        const auto source = application(encoding, encoding);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.table);
            const auto report = call_as<SubsetReport>(
                "extract_subset", subset_args(encoding, "main", c.table, c.filter, 100, c.children, GetParam()));
            ASSERT_EQ(report.tables.size(), 2u);
            auto file = report.path;
            if (GetParam() == "Sql") {
                file += ".loaded";
                const auto loaded = zc_test::shell(
                    "(echo \"PRAGMA encoding = '" + name + "';\"; sqlite3 -batch " + zc_test::shell_quote(source) +
                    " .schema) | sqlite3 -batch -bail " + zc_test::shell_quote(file) + " && sqlite3 -batch -bail " +
                    zc_test::shell_quote(file) + " < " + zc_test::shell_quote(report.path) + " 2>&1");
                ASSERT_EQ(loaded.status, 0) << loaded.out;
            }
            EXPECT_EQ(encoding_of(file), name);
            const auto notes = held(source, "notes", "k NOT IN ('a', 'xa', 'xb')");
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(held(file, "notes"), notes);
            EXPECT_EQ(held(file, "refs"), held(source, "refs", "id = 2"));
        }
    }
}

// Generated rows reference the one tag there is, the odd key, by the bytes
// its file holds, so every row passes the foreign key.
TEST_F(SqliteEncodings, TestDataReferencesTheOddKey) {
    for (const auto& [encoding, name] : ENCODINGS) {
        SCOPED_TRACE(encoding);
        const auto path = application(encoding, encoding);
        EXPECT_EQ(
            call_as<std::uint64_t>(
                "generate_data", zc_test::msg().arr(5).str(encoding).str("main").str("tagged").uint(20).boolean(false)),
            20u);
        EXPECT_EQ(sqlite_lines(path, "SELECT count(*), count(DISTINCT hex(tag)) FROM tagged WHERE tag = (SELECT k "
                                     "FROM tags) AND typeof(tag) = 'text'"),
                  Strings{"20\t1"});
        EXPECT_EQ(sqlite_lines(path, "PRAGMA foreign_key_check"), Strings{});
    }
}

// In a file of UTF-16 text a cell that shows a lone surrogate as U+FFFD
// cannot be edited in the grid, as one that is not UTF-8 cannot in a file of
// UTF-8 text, and the refusal names it by its bytes; the row's other cell
// edits through the key its page names it by, and only that row changes.
TEST_F(SqliteEncodings, EditsOfTheOddRowNameItExactly) {
    for (const std::string encoding : {"utf16le", "utf16be"}) {
        SCOPED_TRACE(encoding);
        const auto path = application(encoding, encoding);
        execute(encoding, {"CREATE TABLE marks (k TEXT PRIMARY KEY, v TEXT, n INTEGER)",
                           "INSERT INTO marks SELECT k, v, 0 FROM notes"});
        const auto page = call_as<tools::browse::BrowsePage>(
            "browse_table", command_args(encoding, std::string("main"), std::string("marks"),
                                         std::optional<std::string>(), std::uint32_t{1000},
                                         std::vector<tools::browse::Filter>{}, std::vector<tools::browse::Sort>{}));
        ASSERT_EQ(page.rows.size(), 4u);
        std::optional<std::size_t> odd;
        for (std::size_t i = 0; i < page.rows.size(); ++i)
            if (page.rows[i][1] == "value: \xEF\xBF\xBD") odd = i;
        ASSERT_TRUE(odd.has_value());
        const auto key = page.row_keys.at(*odd).value_or("");
        const auto bytes = encoding == "utf16le" ? std::string("760061006C00750065003A00200000DC")
                                                 : std::string("00760061006C00750065003A0020DC00");
        const auto row = encoding == "utf16le" ? std::string("X'780000DC'") : std::string("X'0078DC00'");
        const tools::edit::ChangeSet value{.database = "main",
                                           .table = "marks",
                                           .pk_column = "k",
                                           .updates = {{key, {{"v", "value: ?"}}}},
                                           .inserts = {},
                                           .deletes = {}};
        const auto before = sqlite_lines(path, "SELECT hex(k), hex(v), n FROM marks ORDER BY k");
        EXPECT_EQ(call_error("apply_changes", command_args(encoding, value, false)),
                  "command failed: In the row whose `k` is " + row + ": `v` (TEXT) holds a text that is not " +
                      ENCODINGS.at(encoding) + ", X'" + bytes +
                      "', which the grid shows with U+FFFD in place of the bytes that are not; change it with a "
                      "statement in the editor.");
        EXPECT_EQ(sqlite_lines(path, "SELECT hex(k), hex(v), n FROM marks ORDER BY k"), before);

        auto number = value;
        number.updates = {{key, {{"n", "7"}}}};
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(encoding, number, false)), 1u);
        EXPECT_EQ(sqlite_lines(path, "SELECT hex(k) FROM marks WHERE n = 7"), Strings{row.substr(2, row.size() - 3)});
        EXPECT_EQ(sqlite_lines(path, "SELECT count(*) FROM marks WHERE n = 0"), Strings{"3"});
    }
}

} // namespace
} // namespace zeradeza_client::commands::sqlite_encodings
