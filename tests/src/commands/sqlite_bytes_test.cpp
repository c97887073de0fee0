// SQLite values that are not the text the grid shows, in files written as
// applications write them: Python's sqlite3 stores bytes as a blob in a
// column of any declared type, and CAST(x'ff' AS TEXT) is a text that is not
// UTF-8. Data sync finds a difference only in such bytes and applies it, a
// row keyed by one is named by its bytes, and a target column that cannot
// hold them refuses them by name before anything is written. Table pages
// reach every row keyed by such bytes and name it for its edits, and an edit
// of a cell that shows such a value as text is refused by its row, column
// and bytes. Every file is read back with the sqlite3 program, every MariaDB
// table with the mariadb client.
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"
#include "support/unicode_text.hpp"
#include "table_command_fixture.hpp"

#include <filesystem>
#include <fstream>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using tools::sync::DataSyncResult;
using Strings = std::vector<std::string>;

// The tables of a notes application: bodies and labels as an application
// stores them (bytes, Unicode text, a text that is not UTF-8), blobs in its
// INTEGER and DATETIME columns, and tokens keyed by 16 bytes or by a text
// that is not UTF-8.
const std::string NOTES = R"(
db.executescript('''
CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT NOT NULL, body TEXT, label VARCHAR(20), n INTEGER, at DATETIME);
CREATE TABLE tokens (token TEXT NOT NULL PRIMARY KEY, note_id INTEGER REFERENCES notes(id), issued TEXT NOT NULL);
''')
db.executemany('INSERT INTO notes VALUES (?, ?, ?, ?, ?, ?)', [
    (1, 'bytes', b'\xff\xfe\x00text', 'plain', 1, '2024-01-01 10:00:00'),
    (2, 'utf-8 bytes', b'caf\xc3\xa9', b'\x80label', b'\x00\x01', b'\xff2024'),
    (3, 'texts', 'caf\xe9', None, 3, None),
])
db.execute('INSERT INTO notes VALUES (4, ?, CAST(? AS TEXT), CAST(? AS TEXT), 4, NULL)',
           ('not utf-8', b'\xff\xfe', b'a\xff'))
db.executemany('INSERT INTO tokens VALUES (?, ?, ?)', [
    (b'\xff' * 16, 1, '2024-01-01'),
    (b'\xfe' * 16, 1, '2024-01-02'),
    (b'k3', 2, 'a'),
])
db.execute('INSERT INTO tokens VALUES (CAST(? AS TEXT), 4, ?)', (b'\xff\x01', 'new'))
)";

// What the sqlite3 program reads of every value of the two tables: its
// class and its bytes.
const std::string HELD_NOTES = "SELECT id, typeof(title), hex(title), typeof(body), hex(body), typeof(label), "
                               "hex(label), typeof(n), hex(n), typeof(at), hex(at) FROM notes ORDER BY id";
const std::string HELD_TOKENS =
    "SELECT typeof(token), hex(token), typeof(note_id), note_id, issued FROM tokens ORDER BY token";

std::string bytes_of(char byte, std::size_t count) {
    return std::string(count, byte);
}

class SqliteBytes : public DataToolTest {
protected:
    // A SQLite file written by Python's sqlite3 running `code` with `db` the
    // open file, committed and opened under `id`; its path.
    std::string python_file(const std::string& id, const std::string& code) {
        const fs::path folder = zc_test::scratch_dir(unique("sqlite-bytes-" + id));
        const fs::path path = folder / "data.db";
        fs::remove(path);
        const fs::path script = folder / "write.py";
        std::ofstream(script) << "import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\n"
                              << code << "\ndb.commit()\ndb.close()\n";
        const auto ran = zc_test::shell("python3 " + zc_test::shell_quote(script.string()) + " " +
                                        zc_test::shell_quote(path.string()) + " 2>&1");
        EXPECT_EQ(ran.status, 0) << ran.out;
        EXPECT_TRUE(open_sqlite_file(id, path.string()));
        return path.string();
    }

    DataSyncResult sync(const std::string& source, const std::string& source_db, const std::string& target,
                        const std::string& target_db, const std::string& table) {
        return call_as<DataSyncResult>("data_sync", data_sync_args(source, source_db, target, target_db, table));
    }
};

// A copy of the notes that differs from them only in bytes: an invalid byte
// of a body, a DATETIME and a label (each shows the same U+FFFD as the
// source's), a text where the source holds a blob of the same bytes and the
// reverse, blobs in an INTEGER column; tokens keyed by bytes that differ
// only in invalid ones, and a key held as a text where the source holds a
// blob of its bytes. Sync finds each, names each keyed row by its bytes,
// changes exactly those rows, and then finds nothing.
TEST_F(SqliteBytes, DataSyncFindsAndAppliesDifferencesOnlyInBytes) {
    const auto source = python_file("src", NOTES);
    const auto target = python_file("dst", NOTES + R"(
db.execute("UPDATE notes SET body = ? WHERE id = 1", (b'\xff\xfd\x00text',))
db.execute("UPDATE notes SET body = 'café', n = ?, at = ? WHERE id = 2", (b'\x00\x02', b'\xfe2024'))
db.execute("UPDATE notes SET body = ?, label = CAST(? AS TEXT) WHERE id = 4", (b'\xff\xfe', b'a\xfe'))
db.execute("DELETE FROM tokens")
db.executemany('INSERT INTO tokens VALUES (?, ?, ?)', [
    (b'\xff' * 16, 1, '2023-12-31'),
    ('k3', 2, 'a'),
    (b'\xfd' * 16, 1, '2024-01-03'),
])
db.execute('INSERT INTO tokens VALUES (CAST(? AS TEXT), 4, ?)', (b'\xff\x01', 'old'))
)");
    // Each side shows the same text for the rows that differ.
    EXPECT_EQ(fetch("src", "SELECT body FROM notes WHERE id = 1").rows,
              fetch("dst", "SELECT body FROM notes WHERE id = 1").rows);
    ASSERT_NE(sqlite_lines(source, HELD_NOTES), sqlite_lines(target, HELD_NOTES));

    auto notes = sync("src", "main", "dst", "main", "notes");
    EXPECT_EQ(notes.errors, Strings{});
    EXPECT_EQ(notes.statements,
              (Strings{"UPDATE `notes` SET `body` = X'FFFE0074657874' WHERE `id` = '1';",
                       "UPDATE `notes` SET `body` = X'636166C3A9', `n` = X'0001', `at` = X'FF32303234' WHERE `id` = "
                       "'2';",
                       "UPDATE `notes` SET `body` = (CAST(X'FFFE' AS TEXT)), `label` = (CAST(X'61FF' AS TEXT)) WHERE "
                       "`id` = '4';"}));
    EXPECT_EQ(notes.applied, 3u);
    EXPECT_EQ(sqlite_lines(target, HELD_NOTES), sqlite_lines(source, HELD_NOTES));

    auto tokens = sync("src", "main", "dst", "main", "tokens");
    EXPECT_EQ(tokens.errors, Strings{});
    const auto ff = db::blob_literal(bytes_of('\xff', 16));
    EXPECT_EQ(tokens.statements,
              (Strings{"UPDATE `tokens` SET `issued` = '2024-01-01' WHERE `token` = " + ff + ";",
                       "INSERT INTO `tokens` (`token`, `note_id`, `issued`) VALUES (" +
                           db::blob_literal(bytes_of('\xfe', 16)) + ", '1', '2024-01-02');",
                       "INSERT INTO `tokens` (`token`, `note_id`, `issued`) VALUES (X'6B33', '2', 'a');",
                       "UPDATE `tokens` SET `issued` = 'new' WHERE `token` = (CAST(X'FF01' AS TEXT));",
                       "DELETE FROM `tokens` WHERE `token` = 'k3';",
                       "DELETE FROM `tokens` WHERE `token` = " + db::blob_literal(bytes_of('\xfd', 16)) + ";"}));
    EXPECT_EQ(tokens.applied, 6u);
    EXPECT_EQ(sqlite_lines(target, HELD_TOKENS), sqlite_lines(source, HELD_TOKENS));

    for (const std::string table : {"notes", "tokens"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(sync("src", "main", "dst", "main", table).statements, Strings{"-- data is already in sync"});
    }
}

// Into MariaDB a value held as bytes goes where a column holds bytes: tokens
// keyed by VARBINARY arrive byte for byte, a second compare finds them in
// sync, and a change is applied to the row its bytes name. A text column
// refuses a blob, naming the column and the row, before anything is written.
TEST_F(SqliteBytes, DataSyncIntoMariaDbCarriesBytesOnlyWhereAColumnHoldsThem) {
    ZC_REQUIRE_DB(maria_db, open_unicode_mariadb("maria"));
    python_file("src", NOTES);
    const auto in_maria = [&](const std::string& table) { return db::quote_ident(maria_db) + "." + table; };
    execute("maria", {"CREATE TABLE " + in_maria("tokens") +
                          " (token VARBINARY(16) NOT NULL PRIMARY KEY, note_id INT, issued VARCHAR(20) NOT NULL)",
                      "CREATE TABLE " + in_maria("notes") +
                          " (id INT PRIMARY KEY, title TEXT NOT NULL, body TEXT, label VARCHAR(20), n INT, "
                          "at DATETIME)",
                      "INSERT INTO " + in_maria("notes") + " (id, title) VALUES (9, 'kept')"});
    const std::string held = "SELECT HEX(token), note_id, issued FROM " + in_maria("tokens") + " ORDER BY HEX(token)";
    const Strings expected = {"6B33\t2\ta", "FEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFE\t1\t2024-01-02", "FF01\t4\tnew",
                              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\t1\t2024-01-01"};

    auto tokens = sync("src", "main", "maria", maria_db, "tokens");
    EXPECT_EQ(tokens.errors, Strings{});
    EXPECT_EQ(tokens.applied, 4u);
    const auto insert = "INSERT INTO " + in_maria("`tokens`") + " (`token`, `note_id`, `issued`) VALUES ";
    EXPECT_EQ(tokens.statements,
              (Strings{insert + "(" + db::blob_literal(bytes_of('\xff', 16)) + ", '1', '2024-01-01');",
                       insert + "(" + db::blob_literal(bytes_of('\xfe', 16)) + ", '1', '2024-01-02');",
                       insert + "(X'6B33', '2', 'a');", insert + "(X'FF01', '4', 'new');"}));
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", held), expected);
    EXPECT_EQ(sync("src", "main", "maria", maria_db, "tokens").statements, Strings{"-- data is already in sync"});

    execute("src", {"UPDATE tokens SET issued = '2025-05-05' WHERE token = X'FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF'"});
    tokens = sync("src", "main", "maria", maria_db, "tokens");
    EXPECT_EQ(tokens.statements, Strings{"UPDATE " + db::quote_ident(maria_db) +
                                         ".`tokens` SET `issued` = '2025-05-05' WHERE `token` = "
                                         "X'FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF';"});
    EXPECT_EQ(tokens.applied, 1u);
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", held).back(), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\t1\t2025-05-05");

    // A blob and a text of the same bytes are two keys in SQLite and one in
    // a binary column.
    execute("src", {"INSERT INTO tokens VALUES (X'FF01', 4, 'blob')"});
    EXPECT_EQ(call_error("data_sync", data_sync_args("src", "main", "maria", maria_db, "tokens")),
              "command failed: Two source rows have keys that the target's `token` holds as one value, X'FF01', so "
              "the target cannot hold both rows.");
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", held).size(), 4u);

    EXPECT_EQ(call_error("data_sync", data_sync_args("src", "main", "maria", maria_db, "notes")),
              "command failed: In the row whose `id` is '1': `body` (text) cannot hold a blob as its bytes, and "
              "X'FFFE0074657874' is a blob.");
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "SELECT id, title FROM " + in_maria("notes")), Strings{"9\tkept"});
}

// Tokens keyed by bytes: 16-byte blobs, a blob and a text of the same bytes,
// and texts that are not UTF-8, two of each kind told apart only by bytes
// the grid shows alike. In a database of UTF-16 text, texts that are not
// ASCII or hold NUL, whose bytes there are UTF-16.
const std::vector<std::pair<std::string, std::string>> TOKEN_FILES = {
    {"utf8", R"(
db.execute('CREATE TABLE tokens (token TEXT NOT NULL PRIMARY KEY, note_id INTEGER, issued TEXT NOT NULL)')
for i, key in enumerate([b'\xff' * 16, b'\xfe' + b'\xff' * 15, b'k3', bytes(range(16))]):
    db.execute('INSERT INTO tokens VALUES (?, ?, ?)', (key, i, 'blob %d' % i))
for i, key in enumerate([b'a\xff', b'a\xfe', b'a\xff\x00b', b'caf\xc3\xa9', b'\xe2\x82', b'k3', b"it's\r"]):
    db.execute('INSERT INTO tokens VALUES (CAST(? AS TEXT), ?, ?)', (key, i, 'text %d' % i))
)"},
    {"utf16", R"(
db.execute("PRAGMA encoding = 'UTF-16le'")
db.execute('CREATE TABLE tokens (token TEXT NOT NULL PRIMARY KEY, note_id INTEGER, issued TEXT NOT NULL)')
for i, key in enumerate([b'\xff' * 16, b'\xfe' + b'\xff' * 15, b'-N']):
    db.execute('INSERT INTO tokens VALUES (?, ?, ?)', (key, i, 'blob %d' % i))
for i, key in enumerate(['\u4e2d', '\u0101', 'a\x00b', 'a', '-N', 'caf\xe9', "it's\r"]):
    db.execute('INSERT INTO tokens VALUES (?, ?, ?)', (key, i, 'text %d' % i))
)"},
    // Keys that hold a lone surrogate, which SQLite reads out as U+FFFD or
    // as another character (one that swallows the next), beside the keys
    // they would then be taken for; one's code units spell UTF-8 bytes. A
    // blob literal cast to a text is read in the file's encoding.
    {"utf16le_surrogates", R"(
db.execute("PRAGMA encoding = 'UTF-16le'")
db.execute('CREATE TABLE tokens (token TEXT NOT NULL PRIMARY KEY, note_id INTEGER, issued TEXT NOT NULL)')
for i, key in enumerate(['x\udc00', 'x\ufffd', 'xa', 'xb', '\udc00a', '\U00010061', '\udc41\u4180', '\ud800',
                         'a\x00\udc00', '\u4e2d']):
    text = 'CAST(X\'%s\' AS TEXT)' % key.encode('utf-16-le', 'surrogatepass').hex()
    db.execute('INSERT INTO tokens VALUES (' + text + ', ?, ?)', (i, 'text %d' % i))
)"},
    {"utf16be_surrogates", R"(
db.execute("PRAGMA encoding = 'UTF-16be'")
db.execute('CREATE TABLE tokens (token TEXT NOT NULL PRIMARY KEY, note_id INTEGER, issued TEXT NOT NULL)')
for i, key in enumerate(['x\udc00', 'x\ufffd', 'xa', 'xb', '\udc00a', '\U00010061', '\udc80\u4142', '\ud800',
                         'a\x00\udc00', '\u4e2d']):
    text = 'CAST(X\'%s\' AS TEXT)' % key.encode('utf-16-be', 'surrogatepass').hex()
    db.execute('INSERT INTO tokens VALUES (' + text + ', ?, ?)', (i, 'text %d' % i))
)"},
};

// Every row comes once, page after page at any page size, in the order the
// sqlite3 program sorts the key, and a change set reaches each row by the key
// its page gave it: every row is updated, then every other row deleted, and
// the file holds exactly that.
TEST_F(SqliteBytes, PagesReachAndNameEveryRowKeyedByBytes) {
    for (const auto& [name, code] : TOKEN_FILES) {
        SCOPED_TRACE(name);
        const auto path = python_file(name, code);
        const auto held = [&] { return sqlite_lines(path, "SELECT hex(token), issued FROM tokens ORDER BY token"); };
        const auto before = held();
        ASSERT_EQ(before.size(), sqlite_lines(path, "SELECT DISTINCT token FROM tokens").size());
        const auto in_order = sqlite_lines(path, "SELECT issued FROM tokens ORDER BY token");

        // issued and the row key of each row, in page order.
        std::vector<std::pair<std::string, std::string>> keyed;
        for (const std::uint32_t limit : {1u, 2u, 3u, 1000u}) {
            SCOPED_TRACE(limit);
            keyed.clear();
            std::optional<std::string> cursor;
            for (std::size_t page_no = 0; page_no <= before.size(); ++page_no) {
                const auto page = call_as<tools::browse::BrowsePage>(
                    "browse_table",
                    command_args(name, std::string("main"), std::string("tokens"), cursor, limit,
                                 std::vector<tools::browse::Filter>{}, std::vector<tools::browse::Sort>{}));
                ASSERT_EQ(page.keyset_column, "token");
                ASSERT_EQ(page.row_keys.size(), page.rows.size());
                for (std::size_t i = 0; i < page.rows.size(); ++i)
                    keyed.emplace_back(page.rows[i].at(2).value_or("NULL"), page.row_keys[i].value_or("NULL"));
                if (!page.has_more) break;
                cursor = page.next_cursor;
            }
            Strings issued;
            for (const auto& row : keyed)
                issued.push_back(row.first);
            EXPECT_EQ(issued, in_order);
        }

        tools::edit::ChangeSet changes{
            .database = "main", .table = "tokens", .pk_column = "token", .updates = {}, .inserts = {}, .deletes = {}};
        auto deletes = changes;
        Strings updated;
        Strings kept;
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            changes.updates.push_back({keyed[i].second, {{"issued", "new " + keyed[i].first}}});
            if (i % 2 == 0) deletes.deletes.push_back(keyed[i].second);
        }
        for (std::size_t i = 0; i < before.size(); ++i) {
            const auto tab = before[i].find('\t');
            updated.push_back(before[i].substr(0, tab + 1) + "new " + before[i].substr(tab + 1));
            if (i % 2 != 0) kept.push_back(updated.back());
        }
        // Each statement is UTF-8 a user reads, its keys by their bytes.
        for (const auto& statement : call_as<Strings>("preview_changes", command_args(name, changes)))
            EXPECT_TRUE(support::is_valid_utf8(statement)) << statement;
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(name, changes, false)), keyed.size());
        EXPECT_EQ(held(), updated);
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(name, deletes, false)), deletes.deletes.size());
        EXPECT_EQ(held(), kept);
    }
}

// A cell the grid shows as a text that is not its value (a blob in a TEXT,
// INTEGER or DATETIME column, a text that is not UTF-8) cannot be edited
// there: preview and apply refuse it by its row, column and value, whatever
// the new value, the text the cell shows included, and nothing of the change
// set is written. Other cells of those rows, and a Unicode text, edit as
// before.
TEST_F(SqliteBytes, EditsOfCellsShownAsAnotherTextAreRefused) {
    const auto path = python_file("lite", NOTES);
    const auto page = call_as<tools::browse::BrowsePage>(
        "browse_table",
        command_args(std::string("lite"), std::string("main"), std::string("notes"), std::optional<std::string>(),
                     std::uint32_t{1000}, std::vector<tools::browse::Filter>{}, std::vector<tools::browse::Sort>{}));
    ASSERT_EQ(page.rows.size(), 4u);
    ASSERT_EQ(page.row_keys, (std::vector<std::optional<std::string>>{"1", "2", "3", "4"}));
    // The text each such cell shows.
    EXPECT_EQ(page.rows[0][2], "\xEF\xBF\xBD\xEF\xBF\xBD" + std::string(1, '\0') + "text");
    EXPECT_EQ(page.rows[3][3], "a\xEF\xBF\xBD");

    struct Case {
        std::string key;
        std::string column;
        model::Cell value;
        std::string refusal;
    };
    const std::string as_blob = ", which the grid shows only as the text its bytes would read as, not as the value; "
                                "change it with a statement in the editor.";
    const std::vector<Case> cases = {
        {"1", "body", page.rows[0][2],
         "In the row whose `id` is '1': `body` (TEXT) holds a blob, X'FFFE0074657874'" + as_blob},
        {"2", "body", "café", "In the row whose `id` is '2': `body` (TEXT) holds a blob, X'636166C3A9'" + as_blob},
        {"2", "n", "7", "In the row whose `id` is '2': `n` (INTEGER) holds a blob, X'0001'" + as_blob},
        {"2", "at", std::nullopt,
         "In the row whose `id` is '2': `at` (DATETIME) holds a blob, X'FF32303234'" + as_blob},
        {"4", "label", page.rows[3][3],
         "In the row whose `id` is '4': `label` (VARCHAR(20)) holds a text that is not UTF-8, X'61FF', which the grid "
         "shows with U+FFFD in place of the bytes that are not; change it with a statement in the editor."},
    };
    const auto before = sqlite_lines(path, HELD_NOTES);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + c.column);
        // An edit the grid may make comes first, and is not written either.
        const tools::edit::ChangeSet changes{.database = "main",
                                             .table = "notes",
                                             .pk_column = "id",
                                             .updates = {{"3", {{"body", "cafe"}}}, {c.key, {{c.column, c.value}}}},
                                             .inserts = {},
                                             .deletes = {}};
        EXPECT_EQ(call_error("preview_changes", command_args(std::string("lite"), changes)),
                  "command failed: " + c.refusal);
        EXPECT_EQ(call_error("apply_changes", command_args(std::string("lite"), changes, false)),
                  "command failed: " + c.refusal);
        EXPECT_EQ(sqlite_lines(path, HELD_NOTES), before);
    }

    const tools::edit::ChangeSet allowed{
        .database = "main",
        .table = "notes",
        .pk_column = "id",
        .updates = {{"1", {{"title", "kept bytes"}}}, {"3", {{"body", "cafe"}}}, {"4", {{"n", "5"}}}},
        .inserts = {},
        .deletes = {}};
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(std::string("lite"), allowed, false)), 3u);
    EXPECT_EQ(
        sqlite_lines(path, "SELECT id, title, typeof(body), hex(body), hex(n), hex(label) FROM notes ORDER BY id"),
        (Strings{"1\tkept bytes\tblob\tFFFE0074657874\t31\t706C61696E",
                 "2\tutf-8 bytes\tblob\t636166C3A9\t0001\t806C6162656C", "3\ttexts\ttext\t63616665\t33\t",
                 "4\tnot utf-8\ttext\tFFFE\t35\t61FF"}));
}

} // namespace
} // namespace zeradeza_client::commands
