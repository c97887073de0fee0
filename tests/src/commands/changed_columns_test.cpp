// A table changed by another session under the statements that one
// connection's session keeps prepared: a column renamed, two names swapped,
// the table built again with as many columns of other types, a column added
// or dropped. Every tool on that connection, on the same pooled session,
// names each value by the column that holds it now, as the engine's own
// client prints the table: the query runner, a CSV export of its result, the
// table browser's page, an edit of a cell of that page, and the copies a
// transfer, a data sync and a slice make. An edit built from a page read
// before the change writes the column it names, or nothing. On MariaDB (also
// with NO_BACKSLASH_ESCAPES) and on a SQLite file opened twice.
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"

#include "tools/query/execute_script.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/bare_mysql.hpp"
#include "zc_test/co_eventually.hpp"
#include "zc_test/eventually.hpp"

#include <filesystem>
#include <ostream>
#include <sstream>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using tools::browse::BrowsePage;
using tools::edit::ChangeSet;
using tools::edit::RowUpdate;
using tools::query::ResultSet;
using tools::subset::SubsetReport;
using tools::sync::DataSyncResult;
using tools::transfer::TransferReport;
using Strings = std::vector<std::string>;

struct TestedServer {
    const char* name;
    model::Engine engine;
    // The MariaDB instance; none for SQLite.
    const char* port_key;
};

const TestedServer SERVERS[] = {
    {"MariaDb", model::Engine::MariaDb, "ZC_MARIADB_PORT"},
    {"NoBackslashEscapes", model::Engine::MariaDb, "ZC_MARIADB_NO_BACKSLASH_PORT"},
    {"Sqlite", model::Engine::Sqlite, nullptr},
};

void PrintTo(const TestedServer& server, std::ostream* out) {
    *out << server.name;
}

// A table as a client prints it: its header, then each row (NULL as
// "NULL").
struct Printed {
    Strings header;
    std::vector<Strings> rows;

    bool operator==(const Printed&) const = default;
};

void PrintTo(const Printed& table, std::ostream* out) {
    auto line = [out](const Strings& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            *out << (i == 0 ? "" : " | ") << cells[i];
        *out << "\n";
    };
    *out << "\n";
    line(table.header);
    for (const auto& row : table.rows)
        line(row);
}

Printed printed(const Strings& columns, const std::vector<model::Row>& rows) {
    Printed table{.header = columns, .rows = {}};
    for (const auto& row : rows) {
        Strings cells;
        for (const auto& cell : row)
            cells.push_back(cell.value_or("NULL"));
        table.rows.push_back(std::move(cells));
    }
    return table;
}

Strings split(const std::string& line, char separator) {
    Strings cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, separator))
        cells.push_back(cell);
    if (!line.empty() && line.back() == separator) cells.emplace_back();
    return cells;
}

// Tab-separated output whose first line is the header.
Printed parse_tabbed(const std::string& text) {
    Printed table;
    std::istringstream in(text);
    std::string line;
    if (std::getline(in, line)) table.header = split(line, '\t');
    while (std::getline(in, line))
        table.rows.push_back(split(line, '\t'));
    return table;
}

// What the sqlite3 program prints for `sql` on the file at `path`, whole.
std::string sqlite_output(const std::string& path, const std::string& sql) {
    const auto ran = zc_test::shell("sqlite3 -batch -header -tabs -nullvalue NULL " + zc_test::shell_quote(path) + " " +
                                    zc_test::shell_quote(sql) + " 2>&1");
    EXPECT_EQ(ran.status, 0) << sql << "\n" << ran.out;
    return ran.out;
}

// What the mariadb client prints for `sql` on the server `port_key` names.
std::string mariadb_output(const std::string& port_key, const std::string& sql) {
    zc_test::ScopedEnv password;
    password.set("MYSQL_PWD", zc_test::env("ZC_MARIADB_PASSWORD"));
    const auto ran =
        zc_test::shell("mariadb --skip-ssl --default-character-set=utf8mb4 --batch -h127.0.0.1 -P" +
                       zc_test::env(port_key).value_or("") + " -u" + zc_test::env("ZC_MARIADB_USER").value_or("") +
                       " -e " + zc_test::shell_quote(sql) + " 2>&1");
    EXPECT_EQ(ran.status, 0) << sql << "\n" << ran.out;
    return ran.out;
}

// Row `id`'s cell of `column` in `table`; fails the test when there is none.
std::string& cell_of(Printed& table, const std::string& id, const std::string& column) {
    static std::string none;
    const auto at = std::find(table.header.begin(), table.header.end(), column) - table.header.begin();
    for (auto& row : table.rows)
        if (!row.empty() && row.front() == id && static_cast<std::size_t>(at) < row.size()) return row[at];
    ADD_FAILURE() << "no cell of `" << column << "` in row " << id;
    return none;
}

asio::awaitable<bool> every_session_idle(db::OpenConn conn) {
    const auto [open, idle] = pool_counts(conn);
    co_return open == idle;
}

// A script gives its session back after it has answered: it is waited for,
// so the next statement finds that session (on SQLite, closed by then, the
// one its pool opens in its place) rather than opening another beside it.
asio::awaitable<bool> sessions_back(db::OpenConn conn) {
    auto waiting = zc_test::co_eventually([conn] { return every_session_idle(conn); });
    co_return co_await std::move(waiting);
}

// A change another session makes to `t3`: its statements on the MySQL
// protocol and on SQLite, split at ';', with `{t}` for the table.
struct Script {
    const char* mysql;
    const char* sqlite;
};

constexpr Script RENAMED = {"ALTER TABLE {t} RENAME COLUMN price TO cost",
                            "ALTER TABLE {t} RENAME COLUMN price TO cost"};
constexpr Script SWAPPED = {
    "ALTER TABLE {t} CHANGE price qty2 INT, CHANGE qty price INT;ALTER TABLE {t} CHANGE qty2 qty INT",
    "ALTER TABLE {t} RENAME COLUMN price TO qty2;ALTER TABLE {t} RENAME COLUMN qty TO price;"
    "ALTER TABLE {t} RENAME COLUMN qty2 TO qty"};
constexpr const char* REBUILD = "DROP TABLE {t};CREATE TABLE {t} (id INTEGER PRIMARY KEY, label VARCHAR(20), day "
                                "DATE);INSERT INTO {t} VALUES (1, 'abc', '2024-01-02'), (2, 'de', '2024-03-04')";
constexpr Script REBUILT = {REBUILD, REBUILD};
constexpr Script ADDED = {"ALTER TABLE {t} ADD COLUMN note TEXT;UPDATE {t} SET note = CONCAT('row ', id)",
                          "ALTER TABLE {t} ADD COLUMN note TEXT;UPDATE {t} SET note = 'row ' || id"};
constexpr Script DROPPED = {"ALTER TABLE {t} DROP COLUMN price", "ALTER TABLE {t} DROP COLUMN price"};

// A change, and which cell of row 1 an edit of the changed table changes,
// by the text it shows, and to what.
struct Change {
    const char* name;
    Script script;
    const char* edited;
    const char* typed;
};

const Change CHANGES[] = {
    {"Rename", RENAMED, "100", "101"},
    {"SwapNames", SWAPPED, "100", "101"},
    {"RebuiltWithOtherTypes", REBUILT, "abc", "abd"},
    {"ColumnAdded", ADDED, "row 1", "row one"},
    {"ColumnDropped", DROPPED, "5", "6"},
};

// Connections and tables on one server: the table `t3 (id, price, qty)` in
// a database (or file) read by the connection "reader" and changed by
// "changer", a second connection of its own; and the clients that print
// what the server holds.
class ChangingTables : public DataToolTest {
protected:
    // Opens "reader" and "changer" on one new database (or file) of
    // `server`; false when the service is missing.
    bool open_source(const TestedServer& server) {
        m_server = server;
        if (sqlite()) {
            m_source = new_file("source");
            return open_sqlite_file("reader", m_source) && open_sqlite_file("changer", m_source);
        }
        m_source = open_mariadb("reader", server.port_key);
        if (m_source.empty()) return false;
        auto changer = zc_test::mariadb_record("changer", server.port_key);
        return changer && open(*changer);
    }

    bool sqlite() const { return m_server.engine == model::Engine::Sqlite; }

    // A new, empty SQLite file of this test's own.
    std::string new_file(const std::string& name) {
        const auto path = zc_test::scratch_dir(unique("names-" + name)) + "/" + name + ".db";
        fs::remove(path);
        sqlite3* file = nullptr;
        sqlite3_open(path.c_str(), &file);
        sqlite3_close(file);
        return path;
    }

    // The database argument of the tools: the database, or "main" in a file.
    std::string database(const std::string& place) const { return sqlite() ? "main" : place; }

    // The table `name` in the database (or file) `place`, as SQL names it.
    std::string table_in(const std::string& place, const std::string& name = "t3") const {
        return sqlite() ? db::quote_ident(name) : db::qualified_name(m_server.engine, place, name);
    }

    // Runs `script` (statements split at ';', `{t}` standing for the table
    // `name` in `place`) on the connection `id`.
    void change(const std::string& id, const std::string& place, const std::string& script,
                const std::string& name = "t3") {
        std::vector<std::string> statements;
        for (auto& statement : split(script, ';')) {
            for (auto at = statement.find("{t}"); at != std::string::npos; at = statement.find("{t}"))
                statement.replace(at, 3, table_in(place, name));
            if (statement.find_first_not_of(' ') != std::string::npos) statements.push_back(statement);
        }
        execute(id, statements);
    }

    void create_t3(const std::string& id, const std::string& place) {
        change(id, place,
               "DROP TABLE IF EXISTS {t};CREATE TABLE {t} (id INTEGER PRIMARY KEY, price INT, qty INT);"
               "INSERT INTO {t} VALUES (1, 100, 5), (2, 200, 7)");
    }

    // What the server's own client prints for `sql`: the mariadb client,
    // or the sqlite3 program on the file `place`; its output whole.
    std::string client_output(const std::string& place, const std::string& sql) const {
        return sqlite() ? sqlite_output(place, sql) : mariadb_output(m_server.port_key, sql);
    }

    // Every row of the table `name` of `place` in the order of its first
    // column, as its client prints them.
    Printed client_table(const std::string& place, const std::string& name) const {
        return parse_tabbed(client_output(place, "SELECT * FROM " + table_in(place, name) + " ORDER BY 1"));
    }

    Printed client_t3(const std::string& place) const { return client_table(place, "t3"); }

    // What names the session of "reader" for as long as it lives: its
    // connection id, or a cache size set on it here that no new session has.
    std::string session_mark() {
        if (!sqlite()) return scalar("reader", "SELECT CONNECTION_ID()");
        execute("reader", {"PRAGMA cache_size = -4321"});
        return scalar("reader", "PRAGMA cache_size");
    }

    std::string session_now() {
        return sqlite() ? scalar("reader", "PRAGMA cache_size") : scalar("reader", "SELECT CONNECTION_ID()");
    }

    // The sessions "reader" holds: one, when every statement ran on it.
    PoolCounts reader_sessions() { return pool_counts(conn("reader")); }

    // Runs `script` on "reader" as the query editor does, in the source
    // database, and waits until its session is back in the pool.
    std::vector<ResultSet> run_script(const std::string& script) {
        auto running = tools::query::execute_script(conn("reader"), script, database(m_source), true,
                                                    std::shared_ptr<db::RunningQuery>());
        auto results = run(std::move(running));
        EXPECT_TRUE(results) << script << ": " << (results ? "" : db::run_error_text(results.error()));
        EXPECT_TRUE(run(sessions_back(conn("reader"))));
        return results.value_or(std::vector<ResultSet>{});
    }

    BrowsePage browse_t3() {
        return call_as<BrowsePage>(
            "browse_table", command_args(std::string("reader"), database(m_source), std::string("t3"),
                                         std::optional<std::string>(), std::uint32_t{1000},
                                         std::vector<tools::browse::Filter>{}, std::vector<tools::browse::Sort>{}));
    }

    // The change set that sets row `id`'s `column` on `page` to `value`.
    ChangeSet edit_of(const BrowsePage& page, const std::string& id, const std::string& column,
                      const std::string& value) const {
        ChangeSet set;
        set.database = database(m_source);
        set.table = "t3";
        set.pk_column = page.keyset_column.value_or("");
        const auto key_at = std::find(page.columns.begin(), page.columns.end(), set.pk_column) - page.columns.begin();
        for (std::size_t r = 0; r < page.rows.size(); ++r) {
            const auto& row = page.rows[r];
            if (static_cast<std::size_t>(key_at) >= row.size() || row[key_at] != id) continue;
            const auto key = r < page.row_keys.size() ? page.row_keys[r] : std::nullopt;
            set.updates.push_back(RowUpdate{.pk = key.value_or(id), .set = {{column, value}}});
        }
        EXPECT_EQ(set.updates.size(), 1u) << "row " << id << " on the page";
        return set;
    }

    std::string text_of(const Script& script) const { return sqlite() ? script.sqlite : script.mysql; }

    zc_test::Bytes apply_args(const ChangeSet& set) const { return command_args(std::string("reader"), set, false); }

    TestedServer m_server{};
    // The source's database, or its file.
    std::string m_source;
    // Where slices and exports go.
    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("names-downloads"))};
};

struct Case {
    TestedServer server;
    Change change;
};

std::vector<Case> every_case() {
    std::vector<Case> cases;
    for (const auto& server : SERVERS)
        for (const auto& change : CHANGES)
            cases.push_back({server, change});
    return cases;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.server.name << ", " << c.change.name;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.server.name) + "_" + info.param.change.name;
}

// Each tool reads `t3` once as created, which prepares and caches its
// statements on the one session of "reader"; another session changes the
// table (and the data sync's target the same way); then each tool reads it
// again on that session.
class ChangedTable : public ChangingTables, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        if (!open_source(GetParam().server)) {
            if (zc_test::under_ci()) FAIL() << "test service missing under CI";
            GTEST_SKIP() << "test service missing";
        }
        if (sqlite()) {
            m_copy = new_file("copy");
            m_synced = new_file("synced");
            ASSERT_TRUE(open_sqlite_file("copy", m_copy));
            ASSERT_TRUE(open_sqlite_file("synced", m_synced));
            ASSERT_TRUE(open_sqlite_file("synced-changer", m_synced));
        } else {
            m_copy = open_mariadb("copy", m_server.port_key);
            m_synced = open_mariadb("synced", m_server.port_key);
            auto changer = zc_test::mariadb_record("synced-changer", m_server.port_key);
            ASSERT_TRUE(changer && open(*changer));
        }
        create_t3("changer", m_source);
        create_t3("synced-changer", m_synced);
    }

    std::string script() const { return text_of(GetParam().change.script); }

    std::vector<ResultSet> query_t3() { return run_script("SELECT * FROM t3 ORDER BY id"); }

    // A new copy of `t3` in the copy's database (or file).
    TransferReport transfer_t3() {
        change("copy", m_copy, "DROP TABLE IF EXISTS {t}");
        return call_as<TransferReport>("transfer_data", transfer_args("reader", database(m_source), "copy",
                                                                      database(m_copy), {"t3"}, true, false));
    }

    DataSyncResult sync_t3() {
        return call_as<DataSyncResult>(
            "data_sync", data_sync_args("reader", database(m_source), "synced", database(m_synced), "t3"));
    }

    // A slice of every row of `t3` as a SQLite file, removed again; the
    // file's table as sqlite3 prints it.
    Printed slice_t3() {
        auto report = call_as<SubsetReport>("extract_subset",
                                            subset_args("reader", database(m_source), "t3", "", 100, false, "Sqlite"));
        if (report.path.empty()) return {};
        auto table = parse_tabbed(sqlite_output(report.path, "SELECT * FROM t3 ORDER BY 1"));
        fs::remove(report.path);
        return table;
    }

    std::string m_copy;
    std::string m_synced;
};

TEST_P(ChangedTable, EveryToolNamesEachValueByTheColumnThatHoldsItNow) {
    // On the MySQL protocol a script's session is reset when the script
    // gives it back, and its recent reads are prepared again then; on SQLite
    // it is closed, and the next tool opens another. So the query runner
    // reads first before the change, and the session is marked after it,
    // and reads last after the change: it neither prepares the other tools'
    // statements afresh after the change nor has its own prepared after it.
    ASSERT_EQ(query_t3().size(), 1u);
    const auto session = session_mark();
    ASSERT_FALSE(session.empty());
    browse_t3();
    ASSERT_EQ(transfer_t3().total_rows, 2u);
    ASSERT_EQ(sync_t3().statement_count, 1);
    slice_t3();

    change("changer", m_source, script());
    change("synced-changer", m_synced, script());
    const Printed now = client_t3(m_source);
    ASSERT_EQ(now.rows.size(), 2u) << ::testing::PrintToString(now);

    {
        SCOPED_TRACE("the table browser");
        const auto page = browse_t3();
        EXPECT_EQ(printed(page.columns, page.rows), now);
        EXPECT_EQ(page.row_keys.size(), 2u);
    }
    {
        SCOPED_TRACE("a transfer");
        const auto report = transfer_t3();
        ASSERT_EQ(report.tables.size(), 1u);
        EXPECT_EQ(report.tables[0].error, std::nullopt);
        EXPECT_EQ(report.total_rows, 2u);
        EXPECT_EQ(client_t3(m_copy), now);
    }
    {
        SCOPED_TRACE("a data sync");
        // The target loses row 2 and every value of row 1 but its key, so
        // the sync writes both rows: one by INSERT, one by UPDATE.
        std::string cleared;
        for (const auto& column : client_t3(m_synced).header)
            if (column != "id") cleared += (cleared.empty() ? "" : ", ") + column + " = NULL";
        change("synced-changer", m_synced, "DELETE FROM {t} WHERE id = 2;UPDATE {t} SET " + cleared + " WHERE id = 1");
        const auto result = sync_t3();
        EXPECT_EQ(result.errors, Strings{});
        EXPECT_EQ(result.inserts, 1);
        EXPECT_EQ(result.updates, 1);
        EXPECT_EQ(client_t3(m_synced), now);
    }
    {
        SCOPED_TRACE("a slice");
        EXPECT_EQ(slice_t3(), now);
    }
    Printed edited = now;
    {
        SCOPED_TRACE("an edit of a cell of the page");
        // The user edits the cell that shows this text in row 1; the column
        // that holds it takes the new value, and nothing else changes.
        const std::string shown = GetParam().change.edited;
        const std::string typed = GetParam().change.typed;
        const auto page = browse_t3();
        std::string column;
        for (const auto& row : page.rows)
            for (std::size_t i = 0; i < row.size() && i < page.columns.size(); ++i)
                if (row.front() == "1" && row[i] == shown) column = page.columns[i];
        ASSERT_FALSE(column.empty()) << "no cell shows " << shown;
        EXPECT_EQ(call_as<std::uint64_t>("apply_changes", apply_args(edit_of(page, "1", column, typed))), 1u);
        for (const auto& name : now.header)
            if (cell_of(edited, "1", name) == shown) cell_of(edited, "1", name) = typed;
        EXPECT_EQ(client_t3(m_source), edited);
    }
    // Every tool's statement ran on the one session that cached the first
    // reads: the pool never opened another, and the session is the same.
    EXPECT_EQ(reader_sessions(), PoolCounts(1, 1));
    EXPECT_EQ(session_now(), session);
    {
        SCOPED_TRACE("the query runner, and a CSV export of its result");
        const auto results = query_t3();
        ASSERT_EQ(results.size(), 1u);
        const Printed read = client_t3(m_source);
        EXPECT_EQ(printed(results[0].columns, results[0].rows), read);
        const auto path =
            call_as<std::string>("export_data", command_args(std::string("csv"), std::string("t3"), results[0].columns,
                                                             results[0].rows, results[0].column_types));
        std::string csv;
        for (const auto* line : {&read.header, &read.rows[0], &read.rows[1]}) {
            for (std::size_t i = 0; i < line->size(); ++i)
                csv += (i == 0 ? "" : ",") + (*line)[i];
            csv += "\r\n";
        }
        EXPECT_EQ(read_file(path), csv);
        fs::remove(path);
    }
    // The script ran on that session too, and left it reset on the MySQL
    // protocol; on SQLite it closed it.
    if (sqlite()) {
        EXPECT_EQ(reader_sessions(), PoolCounts(0, 0));
    } else {
        EXPECT_EQ(reader_sessions(), PoolCounts(1, 1));
        EXPECT_EQ(session_now(), session);
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ChangedTable, ::testing::ValuesIn(every_case()), case_name);

class ChangedTableOneServer : public ChangingTables, public ::testing::WithParamInterface<TestedServer> {
protected:
    void SetUp() override {
        if (!open_source(GetParam())) {
            if (zc_test::under_ci()) FAIL() << "test service missing under CI";
            GTEST_SKIP() << "test service missing";
        }
    }
};

// What users ran: one script that builds its table again between two reads
// of it, on the one session that runs a script; then reads of one
// connection between another connection's rename of the table's column and
// its building the table again with as many columns of other types, each
// script on the same pooled session on the MySQL protocol (reset between
// scripts), on a new one on SQLite (closed when its script ends). The
// editor's results are headed as the engine's own client heads the same
// reads.
TEST_P(ChangedTableOneServer, ScriptsReadTheColumnsTheTableHasNow) {
    const std::string rebuilding =
        sqlite() ? "create table t1 (f real); insert into t1 values (1.5); select * from t1; drop table t1; "
                   "create table t1 (c text); insert into t1 values ('abc'); select * from t1"
                 : "create table t1 (f double(4,3)); insert into t1 values (1.5); select * from t1; drop table t1; "
                   "create table t1 (c char(20)); insert into t1 values ('abc'); select * from t1";
    const auto rebuilt = run_script(rebuilding);
    ASSERT_EQ(rebuilt.size(), 7u);
    EXPECT_EQ(printed(rebuilt[2].columns, rebuilt[2].rows), (Printed{{"f"}, {{"1.5"}}}));
    EXPECT_EQ(printed(rebuilt[6].columns, rebuilt[6].rows), (Printed{{"c"}, {{"abc"}}}));
    // The client heads the two reads of the same script alike (it prints the
    // double with its declared scale, where the grid prints its value).
    const std::string again = "DROP TABLE t1; " + rebuilding;
    const auto lines = output_lines(
        {.status = 0,
         .out = client_output(m_source, sqlite() ? again : "USE " + db::quote_ident(m_source) + "; " + again)});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "f");
    EXPECT_EQ(lines[2], "c");
    EXPECT_EQ(lines[3], "abc");

    // On SQLite the first script takes the marked session its pool holds and
    // closes it, and each later one starts on a new session, whose cache size
    // is SQLite's own.
    const auto session = session_mark();
    const auto fresh = sqlite() ? parse_tabbed(client_output(m_source, "PRAGMA cache_size")).rows.at(0).at(0) : session;
    const std::string mark = sqlite() ? "PRAGMA cache_size" : "SELECT CONNECTION_ID()";
    change("changer", m_source, "CREATE TABLE {t} (a INT, b INT);INSERT INTO {t} VALUES (1, 2)", "t2");
    const char* changes[] = {
        "",
        "ALTER TABLE {t} RENAME COLUMN a TO renamed_a",
        "DROP TABLE {t};CREATE TABLE {t} (x VARCHAR(5), y DATE);INSERT INTO {t} VALUES ('q', '2024-01-02')",
    };
    const Strings headers[] = {{"a", "b"}, {"renamed_a", "b"}, {"x", "y"}};
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(changes[i]);
        change("changer", m_source, changes[i], "t2");
        const auto read = run_script(mark + "; select * from t2");
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(printed(read[0].columns, read[0].rows).rows, std::vector<Strings>{{i == 0 ? session : fresh}});
        EXPECT_EQ(read[1].columns, headers[i]);
        EXPECT_EQ(printed(read[1].columns, read[1].rows), client_table(m_source, "t2"));
    }
    EXPECT_EQ(reader_sessions(), sqlite() ? PoolCounts(0, 0) : PoolCounts(1, 1));
}

// A change another session makes between the read of a page and the apply
// of an edit built from it, which sets `price` of row 1: the part of the
// failure that says why, per engine, or none when the edit applies.
struct EditAfterChange {
    const char* name;
    Script script;
    const char* mysql_refusal;
    const char* sqlite_refusal;
};

constexpr const char* OTHER_ROWS = "DROP TABLE {t};CREATE TABLE {t} (id INTEGER PRIMARY KEY, price INT, qty INT);"
                                   "INSERT INTO {t} VALUES (10, 100, 5)";

const EditAfterChange EDITS_AFTER_CHANGES[] = {
    {"names swapped", SWAPPED, nullptr, nullptr},
    {"a column added", ADDED, nullptr, nullptr},
    {"the column renamed", RENAMED, "Unknown column 'price'", "no such column: price"},
    {"the column dropped", DROPPED, "Unknown column 'price'", "no such column: price"},
    {"rebuilt with other columns", REBUILT, "Unknown column 'price'", "no such column: price"},
    {"the key renamed",
     {"ALTER TABLE {t} RENAME COLUMN id TO ident", "ALTER TABLE {t} RENAME COLUMN id TO ident"},
     "Unknown column 'id'",
     "no such column: id"},
    {"rebuilt with other rows",
     {OTHER_ROWS, OTHER_ROWS},
     "touched 0 rows instead of exactly one",
     "touched 0 rows instead of exactly one"},
};

// An edit names its column and its row as the page did: it writes the
// column of that name as the table has it now, or, where the table has no
// such column or row any more, fails with the server's words and writes
// nothing.
TEST_P(ChangedTableOneServer, AnEditFromAnEarlierPageWritesItsColumnOrNothing) {
    for (const auto& c : EDITS_AFTER_CHANGES) {
        SCOPED_TRACE(c.name);
        create_t3("changer", m_source);
        const auto set = edit_of(browse_t3(), "1", "price", "101");
        change("changer", m_source, text_of(c.script));
        const auto before = client_t3(m_source);
        const char* refusal = sqlite() ? c.sqlite_refusal : c.mysql_refusal;
        if (refusal == nullptr) {
            EXPECT_EQ(call_as<std::uint64_t>("apply_changes", apply_args(set)), 1u);
            auto expected = before;
            cell_of(expected, "1", "price") = "101";
            EXPECT_EQ(client_t3(m_source), expected);
        } else {
            const auto error = call_error("apply_changes", apply_args(set));
            EXPECT_NE(error.find(refusal), std::string::npos) << error;
            EXPECT_EQ(client_t3(m_source), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ChangedTableOneServer, ::testing::ValuesIn(SERVERS),
                         [](const ::testing::TestParamInfo<TestedServer>& info) {
                             return std::string(info.param.name);
                         });

// A tool reads a table's columns from the catalogue and its rows after: a
// table that another session changes in between must not have its rows
// taken for the columns the catalogue listed. On MariaDB the tool is held
// between the two by a lock the test holds on what it reads next.
class ChangedWhileRead : public ChangingTables {
protected:
    void SetUp() override {
        if (!open_source(SERVERS[0])) {
            if (zc_test::under_ci()) FAIL() << "test service missing under CI";
            GTEST_SKIP() << "test service missing";
        }
    }

    // Calls `command` while a session of the test holds a write lock on
    // `locked`; once the command waits to read it, `change` runs on
    // "changer" and the lock goes. The command's answer.
    tirlo::CommandResult call_across_change(const std::string& command, const zc_test::Bytes& args,
                                            const std::string& locked, const std::string& change_place,
                                            const std::string& change_script, const std::string& changed = "t3") {
        const auto record = *zc_test::mariadb_record("locker", m_server.port_key);
        zc_test::BareMysql locker(record, zc_test::BareSession::Plain);
        zc_test::BareMysql watcher(record, zc_test::BareSession::Plain);
        EXPECT_EQ(locker.error(), std::nullopt);
        locker.rows("LOCK TABLES " + table_in(m_source, locked) + " WRITE");
        auto started = zc_test::start(m_io, m_commands.at(command)->call(m_ctx, args));
        // The names hold no quote: the pattern goes into the text as it is.
        const std::string waiting = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE = 'Waiting "
                                    "for table metadata lock' AND INFO LIKE 'SELECT % FROM " +
                                    table_in(m_source, locked) + "%'";
        m_io.restart();
        EXPECT_TRUE(zc_test::eventually([&] {
            m_io.poll();
            const auto count = watcher.rows(waiting);
            return !count.empty() && count.front().front() == "1";
        }));
        change("changer", change_place, change_script, changed);
        locker.rows("UNLOCK TABLES");
        zc_test::run_until_ready(m_io, started.done());
        return started.get();
    }

    static constexpr std::string_view CHANGED =
        "`t3` changed while it was being read: its rows came with the columns `id`, `qty`, where a moment before "
        "it had `id`, `price`, `qty`.";
};

// The copy of `t3` is prepared (its columns read, its target created) while
// another table's copy waits; `price` goes before its rows are read. The
// copy would have a column the source no longer has, left NULL: it fails,
// and the target table it created goes again.
TEST_F(ChangedWhileRead, ATransferRefusesRowsOfOtherColumnsThanItPrepared) {
    const auto copy = open_mariadb("copy", m_server.port_key);
    create_t3("changer", m_source);
    change("changer", m_source, "CREATE TABLE {t} (id INT PRIMARY KEY);INSERT INTO {t} VALUES (1)", "first");
    const auto result = call_across_change(
        "transfer_data", transfer_args("reader", m_source, "copy", copy, {"first", "t3"}, true, false), "first",
        m_source, text_of(DROPPED));
    const auto report = decoded<TransferReport>("transfer_data", result);
    ASSERT_EQ(report.tables.size(), 2u);
    EXPECT_EQ(report.tables[0].error, std::nullopt);
    EXPECT_EQ(report.tables[1].error, std::string(CHANGED) + " Nothing of it was copied; copy it again.");
    EXPECT_EQ(report.total_rows, 1u);
    EXPECT_EQ(mariadb_output(m_server.port_key, "SHOW TABLES FROM " + db::quote_ident(copy)),
              "Tables_in_" + copy + "\nfirst\n");
}

// A data sync reads both tables' columns, then the source's rows, then the
// target's: the target's `price` goes while the source's rows wait. Its
// rows would be compared with, and written by, columns it no longer has.
TEST_F(ChangedWhileRead, ADataSyncRefusesRowsOfOtherColumnsThanItRead) {
    const auto target = open_mariadb("synced", m_server.port_key);
    create_t3("changer", m_source);
    create_t3("changer", target);
    change("changer", m_source, "UPDATE {t} SET qty = 6 WHERE id = 1");
    const auto result = call_across_change("data_sync", data_sync_args("reader", m_source, "synced", target, "t3"),
                                           "t3", target, text_of(DROPPED));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(),
              "command failed: " + std::string(CHANGED) + " Nothing was synchronised; run the sync again.");
    EXPECT_EQ(client_t3(target), (Printed{{"id", "qty"}, {{"1", "5"}, {"2", "7"}}}));
}

// SELECT * leaves a MariaDB INVISIBLE column out, and the tools read the
// catalogue so: such a table has not changed.
TEST_F(ChangedWhileRead, AnInvisibleColumnIsNoChange) {
    const auto copy = open_mariadb("copy", m_server.port_key);
    const auto target = open_mariadb("synced", m_server.port_key);
    for (const auto& place : {m_source, target})
        change("changer", place,
               "CREATE TABLE {t} (id INT PRIMARY KEY, secret INT INVISIBLE, v INT);INSERT INTO {t} (id, v) VALUES "
               "(1, 10)");
    change("changer", m_source, "UPDATE {t} SET v = 11");
    const auto report =
        call_as<TransferReport>("transfer_data", transfer_args("reader", m_source, "copy", copy, {"t3"}, true, false));
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.tables[0].error, std::nullopt);
    EXPECT_EQ(report.total_rows, 1u);
    const auto synced =
        call_as<DataSyncResult>("data_sync", data_sync_args("reader", m_source, "synced", target, "t3"));
    EXPECT_EQ(synced.errors, Strings{});
    EXPECT_EQ(synced.updates, 1);
    EXPECT_EQ(client_t3(target), (Printed{{"id", "v"}, {{"1", "11"}}}));
    auto slice = call_as<SubsetReport>("extract_subset", subset_args("reader", m_source, "t3", "", 100, false, "Sql"));
    EXPECT_EQ(slice.total_rows, 1u);
    fs::remove(slice.path);
}

} // namespace
} // namespace zeradeza_client::commands
