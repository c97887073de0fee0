// SQLite sessions and pools on real database files.
#include "db/engine/sqlite/cells.hpp"
#include "db/engine/sqlite/pool.hpp"
#include "db/engine/sqlite/result_reader.hpp"
#include "support/unicode_encoding.hpp"
#include "zc_test/async_run.hpp"

#include "zc_test/test_env.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

namespace zeradeza_client::db::sqlite {
namespace {

using zc_test::run_async;

// A database file with a few tables, made with SQLite directly.
std::string make_database(const std::string& name) {
    auto path = zc_test::scratch_dir("engines-sqlite") + "/" + name;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE parent (id INTEGER PRIMARY KEY, code TEXT UNIQUE);"
                 "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id));"
                 "CREATE TABLE mixed (i INTEGER, t TEXT, b BLOB, r REAL, d DATETIME, bo BOOLEAN, n NUMERIC, "
                 "v VARCHAR(10), i8 INT8, dt DATE, tm TIME);"
                 "INSERT INTO parent VALUES (1, 'a');"
                 "INSERT INTO mixed VALUES ('abc', x'ff41', 7, 0.1, '2024-01-02 03:04:05', 1, 12.5, 'v', 8, "
                 "'2024-01-02', '03:04');"
                 "INSERT INTO mixed VALUES (5, 'text', 'blobtext', 2, NULL, NULL, NULL, NULL, NULL, NULL, NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

model::ConnConfig record(const std::string& path, bool read_only = false) {
    model::ConnConfig config;
    config.engine = model::Engine::Sqlite;
    config.path = path;
    config.read_only = read_only;
    return config;
}

asio::awaitable<std::string> run_statement(model::ConnConfig config, std::string sql) {
    auto pool = co_await open_sqlite_pool(std::move(config));
    if (!pool) co_return db_error_text(pool.error());
    auto session = co_await (*pool)->acquire();
    if (!session) co_return db_error_text(session.error());
    auto changed = co_await (*session)->execute(std::move(sql));
    if (!changed) co_return db_error_text(changed.error());
    co_return "changed " + std::to_string(*changed);
}

TEST(SqliteSessions, OpeningAndStatementErrors) {
    auto missing = zc_test::scratch_dir("engines-sqlite") + "/missing.db";
    EXPECT_EQ(run_async(run_statement(record(missing), "SELECT 1")), "Server error 14: unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(missing));

    auto not_a_database = zc_test::scratch_dir("engines-sqlite") + "/notes.txt";
    std::ofstream(not_a_database) << "plain text, long enough to be no database header at all....................";
    EXPECT_EQ(run_async(run_statement(record(not_a_database), "SELECT * FROM sqlite_master")),
              "Server error 26: file is not a database");

    auto path = make_database("errors.db");
    EXPECT_EQ(run_async(run_statement(record(path), "INSERT INTO parent VALUES (2, 'a')")),
              "Server error 2067: UNIQUE constraint failed: parent.code");
    EXPECT_EQ(run_async(run_statement(record(path), "INSERT INTO child VALUES (1, 99)")),
              "Server error 787: FOREIGN KEY constraint failed");
    EXPECT_EQ(run_async(run_statement(record(path, true), "INSERT INTO parent VALUES (3, 'c')")),
              "Server error 8: attempt to write a readonly database");
    EXPECT_EQ(run_async(run_statement(record(path), "INSERT INTO child VALUES (1, 1), (2, 1)")), "changed 2");
    EXPECT_EQ(run_async(run_statement(record(path), "SELEC 1")), "Server error 1: near \"SELEC\": syntax error");
}

asio::awaitable<std::expected<model::QueryRows, std::string>> grid(model::ConnConfig config, std::string sql) {
    auto pool = co_await open_sqlite_pool(std::move(config));
    if (!pool) co_return std::unexpected(db_error_text(pool.error()));
    auto session = co_await (*pool)->acquire();
    auto rows = co_await (*session)->fetch_all(std::move(sql));
    if (!rows) co_return std::unexpected(db_error_text(rows.error()));
    co_return sqlite_result_set(*rows);
}

TEST(SqliteCells, TypeNamesAndCells) {
    auto path = make_database("cells.db");
    auto rows = run_async(grid(record(path), "SELECT *, 1 + 1 AS expr, 'x' AS lit, NULL AS empty FROM mixed"));
    ASSERT_TRUE(rows.has_value()) << rows.error();
    EXPECT_EQ(rows->column_types,
              (std::vector<std::string>{"INTEGER", "TEXT", "BLOB", "REAL", "DATETIME", "BOOLEAN", "REAL", "TEXT",
                                        "INTEGER", "DATE", "TIME", "INTEGER", "TEXT", "NULL"}));
    EXPECT_EQ(rows->rows[0], (model::Row{"abc",
                                         "\xEF\xBF\xBD"
                                         "A",
                                         "", "0.1", "2024-01-02 03:04:05", "1", "12.5", "v", "8", "2024-01-02", "03:04",
                                         "2", "x", std::nullopt}));
    EXPECT_EQ(rows->rows[1],
              (model::Row{"5", "text", "[8 bytes]", "2", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, "2", "x", std::nullopt}));
    auto empty = run_async(grid(record(path), "SELECT * FROM mixed WHERE 0"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, model::QueryRows{});
}

// Each text of `sql`'s first column as the grid shows it and as a tool reads
// it stored, with the encoding the rows name, joined as "shown|stored|encoding".
asio::awaitable<std::vector<std::string>> texts_read(SqliteSession& session, std::string sql) {
    std::vector<std::string> texts;
    auto rows = co_await session.fetch_all(std::move(sql));
    if (!rows) co_return std::vector<std::string>{db_error_text(rows.error())};
    for (const auto& row : *rows)
        texts.push_back(sqlite_cell_value(row, 0).value_or("NULL") + "|" +
                        sqlite_stored_value(row.values[0], row.text_encoding).value_or("NULL") + "|" +
                        std::string(support::encoding_name(row.text_encoding)));
    co_return texts;
}

// A file of UTF-16 text is read as the code units it holds: a valid text as
// its UTF-8, a lone surrogate shown as U+FFFD and read stored as its own
// three bytes, where SQLite's conversion would swallow the character after
// it. A file made UTF-16 by the session's own first table is read so from
// then on.
asio::awaitable<std::vector<std::string>> utf16_texts(std::string path) {
    auto session = co_await SqliteSession::open(path, SqliteAccess::ReadWrite);
    if (!session) co_return std::vector<std::string>{db_error_text(session.error())};
    auto before = co_await texts_read(**session, "SELECT 'a'");
    for (const char* sql : {"PRAGMA encoding = 'UTF-16le'", "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)",
                            "INSERT INTO t VALUES (1, 'M\xC3\xBCller'), (2, 'x' || CAST(X'00DC' AS TEXT)), "
                            "(3, CAST(X'41DC8041' AS TEXT)), (4, CAST(X'3DD800DE' AS TEXT))"}) {
        auto done = co_await (*session)->execute(sql);
        if (!done) co_return std::vector<std::string>{db_error_text(done.error())};
    }
    auto after = co_await texts_read(**session, "SELECT v FROM t ORDER BY id");
    before.insert(before.end(), after.begin(), after.end());
    co_return before;
}

TEST(SqliteCells, TextsOfUtf16AreReadAsTheirCodeUnits) {
    const auto path = zc_test::scratch_dir("engines-sqlite") + "/utf16.db";
    std::filesystem::remove(path);
    std::ofstream{path};
    EXPECT_EQ(run_async(utf16_texts(path)),
              (std::vector<std::string>{"a|a|UTF-8", "M\xC3\xBCller|M\xC3\xBCller|UTF-16le",
                                        "x\xEF\xBF\xBD|x\xED\xB0\x80|UTF-16le",
                                        "\xEF\xBF\xBD\xE4\x86\x80|\xED\xB1\x81\xE4\x86\x80|UTF-16le",
                                        "\xF0\x9F\x98\x80|\xF0\x9F\x98\x80|UTF-16le"}));
}

// A file of UTF-16 text in `order` ("le" or "be"), made with SQLite
// directly: a row without a text, a valid text and a lone surrogate.
std::string make_utf16_file(const std::string& name, const std::string& order) {
    const auto path = zc_test::scratch_dir("engines-sqlite") + "/" + name;
    std::filesystem::remove(path);
    const std::string lone = order == "le" ? "780000DC" : "0078DC00";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const auto sql = "PRAGMA encoding = 'UTF-16" + order +
                     "'; CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
                     "INSERT INTO t VALUES (1, NULL), (2, 'M\xC3\xBCller'), (3, CAST(X'" +
                     lone + "' AS TEXT));";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return path;
}

// Each row as its cells, each as the grid shows it and as a tool reads it
// stored ("shown|stored", joined by ", "), and the encoding the row names,
// appended to `texts`.
void append_row_texts(std::vector<std::string>& texts, const std::vector<SqliteRow>& rows) {
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.values.size(); ++i)
            line += (i == 0 ? "" : ", ") + sqlite_cell_value(row, i).value_or("NULL") + "|" +
                    sqlite_stored_value(row.values[i], row.text_encoding).value_or("NULL");
        texts.push_back(line + "|" + std::string(support::encoding_name(row.text_encoding)));
    }
}

// Each row of `sql` as append_row_texts gives it.
asio::awaitable<std::vector<std::string>> row_texts(SqliteSession& session, std::string sql) {
    std::vector<std::string> texts;
    auto rows = co_await session.fetch_all(std::move(sql));
    if (!rows) co_return std::vector<std::string>{db_error_text(rows.error())};
    append_row_texts(texts, *rows);
    co_return texts;
}

// Runs `statements` in order on a session newly opened on `path`, each
// statement's rows as row_texts gives them.
asio::awaitable<std::vector<std::string>> texts_in_order(std::string path, std::vector<std::string> statements) {
    auto session = co_await SqliteSession::open(path, SqliteAccess::ReadWrite);
    if (!session) co_return std::vector<std::string>{db_error_text(session.error())};
    std::vector<std::string> texts;
    for (auto& sql : statements) {
        auto read = co_await row_texts(**session, std::move(sql));
        texts.insert(texts.end(), read.begin(), read.end());
    }
    co_return texts;
}

// A session reads nothing of its file before a statement needs it, so it
// meets a file's UTF-16 texts only at its first read of a table, and a
// literal read before that comes as UTF-8. Whatever the order, every text is
// read exactly, a literal beside a table's text in one row, and a literal
// read again once the session holds UTF-16 text (a statement SQLite ran
// before would hand its UTF-8 bytes over as code units).
TEST(SqliteCells, TextsOfUtf16AreReadExactlyWhateverASessionReadsFirst) {
    const std::string muller = "M\xC3\xBCller";
    const std::string lone_shown = "x\xEF\xBF\xBD";
    const std::string lone_stored = "x\xED\xB0\x80";
    struct Case {
        const char* name;
        std::vector<std::string> statements;
        // The rows, with "{}" for the file's encoding.
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a literal and a table's texts in the first row read",
         {"SELECT '\xC3\xA9', v FROM t WHERE id > 1 ORDER BY id"},
         {"\xC3\xA9|\xC3\xA9, " + muller + "|" + muller + "|{}",
          "\xC3\xA9|\xC3\xA9, " + lone_shown + "|" + lone_stored + "|{}"}},
        {"a literal before the first table and again after it",
         {"SELECT '\xC3\xA9', 'a' || char(233)", "SELECT v FROM t WHERE id = 3", "SELECT '\xC3\xA9', 'a' || char(233)"},
         {"\xC3\xA9|\xC3\xA9, a\xC3\xA9|a\xC3\xA9|UTF-8", lone_shown + "|" + lone_stored + "|{}",
          "\xC3\xA9|\xC3\xA9, a\xC3\xA9|a\xC3\xA9|{}"}},
        {"a function of a literal before a table read that gives no text, and again after it",
         {"SELECT upper('\xC3\xA9x')", "SELECT count(*) FROM t", "SELECT upper('\xC3\xA9x')"},
         {"\xC3\xA9X|\xC3\xA9X|UTF-8", "3|3|UTF-8", "\xC3\xA9X|\xC3\xA9X|{}"}},
    };
    for (const std::string order : {"le", "be"})
        for (const auto& c : cases) {
            SCOPED_TRACE(order + ": " + c.name);
            std::vector<std::string> expected;
            for (auto line : c.expected) {
                if (auto at = line.find("{}"); at != std::string::npos) line.replace(at, 2, "UTF-16" + order);
                expected.push_back(line);
            }
            const auto path = make_utf16_file("first-" + order + ".db", order);
            EXPECT_EQ(run_async(texts_in_order(path, c.statements)), expected);
        }
}

// On a session newly opened on `path`: the grid reads `literal`, a script
// runs `script` one statement after another in one trip (run_here and
// run_now), then the grid reads `literal` again; every row as
// append_row_texts gives it.
asio::awaitable<std::vector<std::string>> texts_around_script(std::string path, std::string literal,
                                                              std::vector<std::string> script) {
    auto session = co_await SqliteSession::open(path, SqliteAccess::ReadWrite);
    if (!session) co_return std::vector<std::string>{db_error_text(session.error())};
    auto texts = co_await row_texts(**session, literal);
    SqliteSession& held = **session;
    co_await held.run_here([&held, &script, &texts] {
        for (const auto& sql : script) {
            std::vector<SqliteRow> rows;
            if (auto ran = held.run_now(sql, std::numeric_limits<std::uint64_t>::max(), rows); !ran) {
                texts.push_back(db_error_text(ran.error()));
                return;
            }
            append_row_texts(texts, rows);
        }
    });
    auto after = co_await row_texts(**session, std::move(literal));
    texts.insert(texts.end(), after.begin(), after.end());
    co_return texts;
}

// A script's statements meet a file's UTF-16 texts as the grid's do: a
// literal the script reads before its first read of a table and again
// after it is read exactly both times, and so is the literal the grid read
// before the script, when the grid reads it again after.
TEST(SqliteCells, TextsOfUtf16AreReadExactlyAcrossAScript) {
    const std::string e_acute = "\xC3\xA9";
    const std::string literal = "SELECT '" + e_acute + "'";
    for (const std::string order : {"le", "be"}) {
        SCOPED_TRACE(order);
        const auto path = make_utf16_file("script-" + order + ".db", order);
        const std::string utf16 = "UTF-16" + order;
        EXPECT_EQ(
            run_async(texts_around_script(path, literal, {literal, "SELECT v FROM t WHERE id = 3", literal})),
            (std::vector<std::string>{e_acute + "|" + e_acute + "|UTF-8", e_acute + "|" + e_acute + "|UTF-8",
                                      "x\xEF\xBF\xBD|x\xED\xB0\x80|" + utf16, e_acute + "|" + e_acute + "|" + utf16,
                                      e_acute + "|" + e_acute + "|" + utf16}));
    }
}

// The rows of `sql` read as a data tool reads them, stored, on a session
// newly opened on `path`.
asio::awaitable<std::expected<model::QueryRows, std::string>> stored_rows(std::string path, std::string sql) {
    auto session = co_await SqliteSession::open(path, SqliteAccess::ReadOnly);
    if (!session) co_return std::unexpected(db_error_text(session.error()));
    auto stream = (*session)->stream(std::move(sql));
    SqliteResultReader reader(100, CellForm::Stored);
    auto read = co_await read_sqlite_rows(&stream, &reader, 100);
    co_await stream.finish();
    if (!read) co_return std::unexpected(db_error_text(read.error()));
    co_return reader.take();
}

// A data tool's read takes the encoding of its texts from the first row
// that holds one, where the rows before, holding none, could not tell it.
TEST(SqliteCells, StoredReadsTakeTheEncodingOfTheFirstText) {
    for (const std::string order : {"le", "be"}) {
        SCOPED_TRACE(order);
        const auto path = make_utf16_file("stored-" + order + ".db", order);
        auto rows = run_async(stored_rows(path, "SELECT id, v FROM t ORDER BY id"));
        ASSERT_TRUE(rows.has_value()) << rows.error();
        EXPECT_EQ(support::encoding_name(rows->text_encoding), "UTF-16" + order);
        EXPECT_EQ(rows->rows,
                  (std::vector<model::Row>{{"1", std::nullopt}, {"2", "M\xC3\xBCller"}, {"3", "x\xED\xB0\x80"}}));
    }
}

asio::awaitable<std::string> busy_wait(std::string path) {
    auto executor = co_await asio::this_coro::executor;
    auto pool = co_await open_sqlite_pool(record(path));
    if (!pool) co_return db_error_text(pool.error());
    // Another connection holds the write lock for a moment.
    sqlite3* other = nullptr;
    sqlite3_open(path.c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    asio::steady_timer release(executor, std::chrono::milliseconds(300));
    release.async_wait([other](std::error_code) {
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    auto session = co_await (*pool)->acquire();
    auto changed = co_await (*session)->execute("INSERT INTO parent VALUES (5, 'e')");
    co_return changed ? "changed " + std::to_string(*changed) : db_error_text(changed.error());
}

TEST(SqliteSessions, WaitsForAnotherWriter) {
    EXPECT_EQ(run_async(busy_wait(make_database("busy.db"))), "changed 1");
}

asio::awaitable<std::string> progress_and_streams(std::string path) {
    auto pool = co_await open_sqlite_pool(record(path));
    if (!pool) co_return db_error_text(pool.error());
    std::string out;
    {
        auto session = co_await (*pool)->acquire();
        (*session)->set_interrupt(1000, std::make_shared<std::atomic<bool>>(true), std::nullopt);
        auto endless = co_await (*session)->fetch_all(
            "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s) SELECT count(*) FROM s");
        out += endless ? "finished" : db_error_text(endless.error());
        (*session)->clear_progress_handler();
        auto rows = (*session)->stream(
            "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 1000) SELECT n FROM s");
        for (int i = 0; i < 3; ++i) {
            auto row = co_await rows.next();
            out += "," + (row && *row ? sqlite_cell_value(**row, 0).value_or("NULL") : std::string("?"));
        }
        co_await rows.finish();
        out += (*session)->reusable() ? ",reusable" : ",broken";
        auto after = co_await (*session)->fetch_all("SELECT count(*) FROM parent");
        out += after ? "," + sqlite_cell_value((*after)[0], 0).value_or("NULL") : "," + db_error_text(after.error());
    }
    {
        // A stream dropped while rows remain leaves a session the pool drops.
        auto session = co_await (*pool)->acquire();
        auto rows = (*session)->stream(
            "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 1000) SELECT n FROM s");
        (void)co_await rows.next();
    }
    out += ",size " + std::to_string((*pool)->size());
    co_return out;
}

// One session's interrupt, set anew before each statement as a script's run
// does: each statement is stopped by what was set for it, and only by that.
asio::awaitable<std::string> interrupt_per_statement(std::string path) {
    using Clock = std::chrono::steady_clock;
    auto pool = co_await open_sqlite_pool(record(path));
    if (!pool) co_return db_error_text(pool.error());
    auto session = co_await (*pool)->acquire();
    const auto flag = std::make_shared<std::atomic<bool>>(false);
    const auto later = Clock::now() + std::chrono::hours(1);
    const auto passed = Clock::now() - std::chrono::seconds(1);
    const std::vector<std::function<void()>> steps = {
        [&] { (*session)->set_interrupt(1000, flag, later); },
        // Only the deadline moves, to one already passed, and back.
        [&] { (*session)->set_interrupt(1000, flag, passed); },
        [&] { (*session)->set_interrupt(1000, flag, later); },
        // The run's cancel, with the handler as it was installed.
        [&] { flag->store(true); },
        [&] { (*session)->set_interrupt(1000, std::make_shared<std::atomic<bool>>(false), std::nullopt); },
        // Another run's flag, already set, in between, and none at all.
        [&] { (*session)->set_interrupt(1000, std::make_shared<std::atomic<bool>>(true), std::nullopt); },
        [&] { (*session)->set_interrupt(1000, nullptr, later); },
        [&] {
            (*session)->clear_progress_handler();
            (*session)->set_interrupt(1000, nullptr, passed);
        },
        [&] { (*session)->clear_progress_handler(); },
    };
    std::string out;
    for (const auto& set : steps) {
        set();
        auto counted = co_await (*session)->fetch_all(
            "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 100000) SELECT count(*) FROM s");
        out +=
            counted ? " " + sqlite_cell_value((*counted)[0], 0).value_or("NULL") : " " + db_error_text(counted.error());
    }
    co_return out;
}

TEST(SqliteSessions, EachStatementIsInterruptedByWhatWasSetForIt) {
    const std::string done = " 100000";
    const std::string stopped = " Server error 9: interrupted";
    EXPECT_EQ(run_async(interrupt_per_statement(make_database("interrupt.db"))),
              done + stopped + done + stopped + done + stopped + done + stopped + done);
}

TEST(SqliteSessions, ProgressHandlerAndRowStreams) {
    EXPECT_EQ(run_async(progress_and_streams(make_database("progress.db"))),
              "Server error 9: interrupted,1,2,3,reusable,1,size 0");
}

// Who changes the table under a cached statement.
enum class Changer : std::uint8_t { SameSession, OtherSession };

// Reads `SELECT * FROM t ORDER BY rowid` on one session (prepared and
// cached), runs `change` (statements split at ';') on that session or on a
// second session of the same file, then reads the cached SELECT twice more;
// answers the last result's column names, declared types and rows.
asio::awaitable<std::string> select_after_change(std::string path, std::string change, Changer changer) {
    auto first = co_await SqliteSession::open(path, SqliteAccess::ReadWrite);
    auto second = co_await SqliteSession::open(path, SqliteAccess::ReadWrite);
    if (!first || !second) co_return "open failed";
    auto& changing = changer == Changer::SameSession ? **first : **second;
    const std::string select = "SELECT * FROM t ORDER BY rowid";
    auto before = co_await (*first)->fetch_all(select);
    if (!before) co_return "first select: " + db_error_text(before.error());
    for (std::size_t at = 0; at < change.size();) {
        auto end = std::min(change.find(';', at), change.size());
        auto changed = co_await changing.execute(change.substr(at, end - at));
        if (!changed) co_return "change: " + db_error_text(changed.error());
        at = end + 1;
    }
    std::string report;
    for (int run = 0; run < 2; ++run) {
        auto after = co_await (*first)->fetch_all(select);
        if (!after) co_return "select: " + db_error_text(after.error());
        if (after->empty()) co_return "no rows";
        std::string text;
        for (const auto& column : *after->front().columns)
            text += column.name + " " + column.declared_type + ",";
        text += "|";
        for (const auto& row : *after) {
            for (std::size_t i = 0; i < row.values.size(); ++i)
                text += sqlite_cell_value(row, i).value_or("NULL") + ",";
            text += ";";
        }
        if (run == 1 && text != report) co_return "runs differ: " + report + " / " + text;
        report = text;
    }
    co_return report;
}

// SQLite prepares a cached statement again inside its first step when the
// schema changed; the result is headed by the names the table has now,
// whichever connection changed it and whether or not the number of columns
// stayed the same.
TEST(SqliteSessions, CachedStatementsFollowTheirTableChangingShape) {
    struct Case {
        const char* name;
        const char* change;
        const char* expected;
    };
    const Case cases[] = {
        {"rename", "ALTER TABLE t RENAME COLUMN price TO cost", "id INTEGER,cost INT,qty INT,|1,100,5,;"},
        {"swap names",
         "ALTER TABLE t RENAME COLUMN price TO tmp;ALTER TABLE t RENAME COLUMN qty TO price;"
         "ALTER TABLE t RENAME COLUMN tmp TO qty",
         "id INTEGER,qty INT,price INT,|1,100,5,;"},
        {"recreate with as many columns",
         "DROP TABLE t;CREATE TABLE t (c CHAR(20), d DATE, e REAL);INSERT INTO t VALUES ('abc', '2024-01-02', 1.5)",
         "c CHAR(20),d DATE,e REAL,|abc,2024-01-02,1.5,;"},
        {"add column", "ALTER TABLE t ADD COLUMN note TEXT;UPDATE t SET note = 'row ' || id",
         "id INTEGER,price INT,qty INT,note TEXT,|1,100,5,row 1,;"},
        {"drop column", "ALTER TABLE t DROP COLUMN price", "id INTEGER,qty INT,|1,5,;"},
    };
    for (auto changer : {Changer::SameSession, Changer::OtherSession})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (changer == Changer::SameSession ? " by the same session" : " by another session"));
            auto path = zc_test::scratch_dir("engines-sqlite") + "/changing.db";
            std::filesystem::remove(path);
            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            sqlite3_exec(
                db, "CREATE TABLE t (id INTEGER PRIMARY KEY, price INT, qty INT); INSERT INTO t VALUES (1, 100, 5)",
                nullptr, nullptr, nullptr);
            sqlite3_close(db);
            EXPECT_EQ(run_async(select_after_change(path, c.change, changer)), c.expected);
        }
}

} // namespace
} // namespace zeradeza_client::db::sqlite
