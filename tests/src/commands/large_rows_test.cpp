// Rows of tens of kilobytes through every data tool on servers at their
// default settings (max_allowed_packet 16 MB): a table whose pages and
// batches are far larger than one statement may be arrives whole, row for
// row, by transfer (into MariaDB and SQLite), data sync, the slice (its
// script loaded by the mariadb client, its SQLite file) and the SQL export
// (loaded by the mariadb client), and by a CSV import of larger rows still.
// A row too large for the target is refused with its table, key, size and
// the server's limit, and nothing of its table is written. A copy whose
// source read is killed from outside always says why it failed.
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "db/connection/held_connection.hpp"
#include "held_first_write.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"
#include "tools/transfer/transfer.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <regex>
#include <set>

namespace zeradeza_client::commands {
namespace {

using tools::transfer::TableResult;
using tools::transfer::TransferReport;
using Strings = std::vector<std::string>;

constexpr int ROWS = 600;
// Each body repeats a 27-byte line with a quote and a backslash (both
// doubled in a literal) 3000 times: 81 KB, 87 KB as a literal, so 200 rows
// make a statement past 16 MB and a page of 500 nearly 44 MB.
constexpr int LINES = 3000;
// A MariaDB server's default max_allowed_packet.
constexpr std::uint64_t DEFAULT_PACKET = 16 * 1024 * 1024;

std::string pages_ddl(const std::string& table) {
    return "CREATE TABLE " + table + " (id INT NOT NULL PRIMARY KEY, body LONGTEXT, note VARCHAR(20) NULL)";
}

// The source's rows: bodies differ by their row number; every seventh note is NULL.
std::string pages_rows(const std::string& table, const std::string& seq_table) {
    return "INSERT INTO " + table + " SELECT seq, REPEAT(CONCAT('it''s a \\\\ line of row ', seq, '; '), " +
           std::to_string(LINES) + "), IF(seq % 7 = 0, NULL, CONCAT('n', seq)) FROM " + seq_table;
}

// What differs between two row lists, without printing megabytes of text.
std::string first_difference(const std::vector<model::Row>& got, const std::vector<model::Row>& expected) {
    if (got.size() != expected.size())
        return "rows: " + std::to_string(got.size()) + " against " + std::to_string(expected.size());
    for (std::size_t r = 0; r < got.size(); ++r) {
        if (got[r] == expected[r]) continue;
        std::string which = "row " + std::to_string(r) + ", cells:";
        for (std::size_t c = 0; c < std::max(got[r].size(), expected[r].size()); ++c) {
            const auto a = c < got[r].size() ? got[r][c] : model::Cell{};
            const auto b = c < expected[r].size() ? expected[r][c] : model::Cell{};
            if (a != b)
                which += " " + std::to_string(c) + " (" + std::to_string(a ? a->size() : 0) + " against " +
                         std::to_string(b ? b->size() : 0) + " bytes)";
        }
        return which;
    }
    return {};
}

class LargeRows : public DataToolTest {
protected:
    // The source table `pages` on the MariaDB server of ZC_MARIADB_PORT under "src".
    std::string open_source() {
        auto database = open_mariadb("src");
        if (database.empty()) return database;
        const auto db = db::quote_ident(database);
        execute("src", {pages_ddl(db + ".pages"), pages_rows(db + ".pages", db + ".seq_1_to_" + std::to_string(ROWS))});
        m_source = fetch("src", "SELECT id, body, note FROM " + db + ".pages ORDER BY id").rows;
        return database;
    }

    ScratchDownloads m_downloads{
        zc_test::scratch_dir(unique("large-rows-") + testing::UnitTest::GetInstance()->current_test_info()->name())};
    std::vector<model::Row> m_source;
};

class LargeRowsMove;

// One way of moving the source's `pages` somewhere: it moves them and
// answers the rows as they landed, read back in key order.
struct Movement {
    std::string name;
    std::vector<model::Row> (*move)(LargeRowsMove&, const std::string& source_db);
};

class LargeRowsMove : public LargeRows, public ::testing::WithParamInterface<Movement> {
public:
    static std::vector<model::Row> transfer_into_mariadb(LargeRowsMove& t, const std::string& source_db) {
        const auto target_db = t.other_server();
        auto report = t.call_as<TransferReport>(
            "transfer_data", transfer_args("src", source_db, "dst", target_db, {"pages"}, true, false));
        EXPECT_EQ(report.tables.at(0), (TableResult{.table = "pages", .rows = ROWS, .created = true, .error = {}}));
        return t.landed("dst", db::quote_ident(target_db) + ".pages");
    }

    static std::vector<model::Row> transfer_into_sqlite(LargeRowsMove& t, const std::string& source_db) {
        EXPECT_TRUE(t.open_sqlite("dst"));
        auto report = t.call_as<TransferReport>("transfer_data",
                                                transfer_args("src", source_db, "dst", "main", {"pages"}, true, false));
        EXPECT_EQ(report.tables.at(0), (TableResult{.table = "pages", .rows = ROWS, .created = true, .error = {}}));
        return t.landed("dst", "pages");
    }

    static std::vector<model::Row> data_sync_into_mariadb(LargeRowsMove& t, const std::string& source_db) {
        const auto target_db = t.other_server();
        const auto table = db::quote_ident(target_db) + ".pages";
        // Row 5 differs and row 0 is gone from the source: one UPDATE, one DELETE.
        t.execute("dst", {pages_ddl(table), "INSERT INTO " + table + " VALUES (0, 'gone', NULL), (5, 'old', 'n5')"});
        auto result = t.call_as<tools::sync::DataSyncResult>(
            "data_sync", data_sync_args("src", source_db, "dst", target_db, "pages"));
        EXPECT_EQ(result.errors, Strings{});
        EXPECT_EQ(result.inserts, ROWS - 1);
        EXPECT_EQ(result.updates, 1);
        EXPECT_EQ(result.deletes, 1);
        EXPECT_EQ(result.applied, static_cast<std::uint64_t>(ROWS + 1));
        return t.landed("dst", table);
    }

    // The slice as a script, loaded by the mariadb client into an empty copy
    // of the schema on the same server: each statement near 1 MB, as a dump's.
    static std::vector<model::Row> slice_script_loaded(LargeRowsMove& t, const std::string& source_db) {
        const auto path = t.slice(source_db, "Sql");
        const auto script = read_file(path);
        std::size_t statements = 0;
        for (std::size_t at = 0, end = 0; (at = script.find("INSERT INTO", at)) != std::string::npos; at = end) {
            end = script.find(";\n", at);
            ++statements;
            EXPECT_LE(end - at, db::FILE_STATEMENT_BYTES) << "statement " << statements;
        }
        // 600 literals of 87 KB, 11 to a statement.
        EXPECT_GE(statements, static_cast<std::size_t>(ROWS / 12));
        const auto copy = t.open_mariadb("copy");
        t.execute("copy", {pages_ddl(db::quote_ident(copy) + ".pages")});
        const auto loaded = mariadb_load("ZC_MARIADB_PORT", copy, path);
        EXPECT_EQ(loaded.status, 0) << loaded.out;
        return t.landed("copy", db::quote_ident(copy) + ".pages");
    }

    static std::vector<model::Row> slice_sqlite_file(LargeRowsMove& t, const std::string& source_db) {
        EXPECT_TRUE(t.open_sqlite_file("slice", t.slice(source_db, "Sqlite")));
        return t.landed("slice", "pages");
    }

    // The SQL export of the rows as a result grid holds them, loaded by the
    // mariadb client.
    static std::vector<model::Row> export_loaded(LargeRowsMove& t, const std::string&) {
        const auto path =
            t.call_as<std::string>("export_data", command_args(std::string("sql"), std::string("pages"),
                                                               Strings{"id", "body", "note"}, t.m_source));
        const auto copy = t.open_mariadb("copy", "ZC_ZERADEZA_PORT");
        t.execute("copy", {pages_ddl(db::quote_ident(copy) + ".pages")});
        const auto loaded = mariadb_load("ZC_ZERADEZA_PORT", copy, path);
        EXPECT_EQ(loaded.status, 0) << loaded.out;
        return t.landed("copy", db::quote_ident(copy) + ".pages");
    }

protected:
    // The target database on the other MariaDB server, as "dst".
    std::string other_server() {
        auto database = open_mariadb("dst", "ZC_ZERADEZA_PORT");
        EXPECT_FALSE(database.empty());
        return database;
    }

    std::vector<model::Row> landed(const std::string& id, const std::string& table) {
        return fetch(id, "SELECT id, body, note FROM " + table + " ORDER BY id").rows;
    }

    // The path of the whole of `pages` extracted as a slice in `format`.
    std::string slice(const std::string& source_db, const std::string& format) {
        auto report = call_as<tools::subset::SubsetReport>(
            "extract_subset", subset_args("src", source_db, "pages", "", ROWS, false, format));
        return report.path;
    }
};

TEST_P(LargeRowsMove, ArrivesWholeRowForRow) {
    ZC_REQUIRE_DB(source_db, open_source());
    ASSERT_EQ(m_source.size(), static_cast<std::size_t>(ROWS));
    const auto rows = GetParam().move(*this, source_db);
    EXPECT_EQ(first_difference(rows, m_source), "");
}

const std::vector<Movement> MOVEMENTS = {
    {"TransferIntoMariaDb", LargeRowsMove::transfer_into_mariadb},
    {"TransferIntoSqlite", LargeRowsMove::transfer_into_sqlite},
    {"DataSyncIntoMariaDb", LargeRowsMove::data_sync_into_mariadb},
    {"SliceScriptLoadedByTheClient", LargeRowsMove::slice_script_loaded},
    {"SliceSqliteFile", LargeRowsMove::slice_sqlite_file},
    {"SqlExportLoadedByTheClient", LargeRowsMove::export_loaded},
};

INSTANTIATE_TEST_SUITE_P(Tools, LargeRowsMove, ::testing::ValuesIn(MOVEMENTS),
                         [](const auto& info) { return info.param.name; });

// 300 rows of 140 KB each, with every character CSV and SQL quote, in one
// import: twice the server's packet in each batch of 200.
TEST_F(LargeRows, CsvImportOfLargeRows) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto table = db::quote_ident(database) + ".imported";
    execute("m", {pages_ddl(table)});
    std::string csv = "id,body,note\n";
    std::vector<model::Row> expected;
    for (int i = 1; i <= 300; ++i) {
        std::string body;
        while (body.size() < 140 * 1024)
            body += "row " + std::to_string(i) + " says \"it's, a \\ line\"\n";
        expected.push_back({std::to_string(i), body, "n" + std::to_string(i)});
        std::string quoted;
        for (char c : body)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        csv += std::to_string(i) + ",\"" + quoted + "\",n" + std::to_string(i) + "\n";
    }
    auto result = call_as<tools::import::ImportResult>(
        "import_csv",
        zc_test::msg().arr(6).str("m").str(database).str("imported").str(csv).boolean(true).boolean(false));
    EXPECT_EQ(result.inserted, 300u);
    EXPECT_EQ(first_difference(fetch("m", "SELECT id, body, note FROM " + table + " ORDER BY id").rows, expected), "");
}

// The refusal of a row too large for the default server: its table, key,
// size, the limit and the setting; the statement would be at least 16 MB.
void expect_refusal(const std::string& text, const std::string& table, const std::string& row) {
    const std::regex form("In `" + table + "`, " + row +
                          " makes a statement of ([0-9]+) bytes, too large for the target server, which takes at "
                          "most " +
                          std::to_string(DEFAULT_PACKET) +
                          " bytes in one statement \\(its max_allowed_packet\\); nothing of `" + table +
                          "` was written\\. Raise max_allowed_packet on the server to carry this row\\.");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, form)) << text.substr(0, 400);
    EXPECT_GT(std::stoull(match[1].str()), DEFAULT_PACKET - db::STATEMENT_PACKET_ROOM);
}

// A SQLite source holds a row of 17 MB that no default MariaDB server takes
// in one statement, between rows that fit.
class TooLargeRow : public LargeRows {
protected:
    void SetUp() override {
        ASSERT_TRUE(open_sqlite("lite"));
        execute("lite", {"CREATE TABLE big (id INTEGER PRIMARY KEY, body TEXT)",
                         "INSERT INTO big VALUES (1, 'small'), (3, 'after')",
                         "INSERT INTO big VALUES (2, replace(hex(zeroblob(8500000)), '00', 'xy'))"});
    }

    // A fresh database on the default MariaDB server under `id`, holding an
    // empty `big` with the source's columns; empty when the service is missing.
    std::string open_target(const std::string& id) {
        auto database = open_mariadb(id);
        if (!database.empty())
            execute(id, {"CREATE TABLE " + db::quote_ident(database) + ".big (id INT PRIMARY KEY, body LONGTEXT)"});
        return database;
    }
};

TEST_F(TooLargeRow, TransferRefusesTheTableAndWritesNothing) {
    ZC_REQUIRE_DB(target_db, open_target("dst"));
    const auto table = db::quote_ident(target_db) + ".big";
    auto report = call_as<TransferReport>("transfer_data",
                                          transfer_args("lite", "main", "dst", target_db, {"big"}, false, false));
    ASSERT_TRUE(report.tables.at(0).error);
    expect_refusal(*report.tables[0].error, "big", "the row whose `id` is '2'");
    EXPECT_EQ(report.tables[0].rows, 0u);
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM " + table), "0");
}

TEST_F(TooLargeRow, DataSyncRefusesBeforeSendingAnything) {
    ZC_REQUIRE_DB(target_db, open_target("dst"));
    const auto table = db::quote_ident(target_db) + ".big";
    auto result =
        call_as<tools::sync::DataSyncResult>("data_sync", data_sync_args("lite", "main", "dst", target_db, "big"));
    ASSERT_EQ(result.errors.size(), 1u);
    expect_refusal(result.errors[0], "big", "the row whose `id` is '2'");
    EXPECT_EQ(result.applied, 0u);
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM " + table), "0");
}

TEST_F(TooLargeRow, CsvImportRefusesTheRowByItsPlace) {
    ZC_REQUIRE_DB(database, open_target("m"));
    const auto table = db::quote_ident(database) + ".big";
    const auto csv = "id,body\n1,small\n2," + std::string(17 * 1024 * 1024, 'x') + "\n3,after\n";
    const auto error = call_error(
        "import_csv", zc_test::msg().arr(6).str("m").str(database).str("big").str(csv).boolean(true).boolean(false));
    const std::string prefix = "command failed: ";
    ASSERT_TRUE(error.starts_with(prefix)) << error.substr(0, 400);
    expect_refusal(error.substr(prefix.size()), "big", "data row 2 of the CSV");
    EXPECT_EQ(scalar("m", "SELECT COUNT(*) FROM " + table), "0");
}

// Runs both statements on one held session: the error text of each, or "".
asio::awaitable<std::pair<std::string, std::string>> one_session_runs(db::OpenConn conn,
                                                                      std::pair<std::string, std::string> sql) {
    auto holding = db::Broker::hold(std::move(conn));
    auto held = co_await std::move(holding);
    if (!held) co_return std::pair{held.error(), held.error()};
    auto first = co_await held->execute(std::move(sql.first));
    auto second = co_await held->execute(std::move(sql.second));
    co_return std::pair{first ? std::string() : first.error(), second ? std::string() : second.error()};
}

// A statement typed or sent whole, longer than the server takes, is refused
// before it is sent, saying so; the session stays usable.
TEST_F(TooLargeRow, AStatementPastThePacketIsNotSent) {
    ZC_REQUIRE_DB(database, open_target("m"));
    const auto table = db::quote_ident(database) + ".big";
    const auto sql = "INSERT INTO " + table + " VALUES (1, '" + std::string(17 * 1024 * 1024, 'x') + "')";
    const auto [refused, after] =
        run(one_session_runs(conn("m"), {sql, "INSERT INTO " + table + " VALUES (2, 'fits')"}));
    EXPECT_EQ(refused, "This statement is " + std::to_string(sql.size()) +
                           " bytes, more than the server takes in one statement (16777216 bytes, its "
                           "max_allowed_packet), so it was not sent. Raise max_allowed_packet on the server, "
                           "or send the statement in smaller parts.");
    EXPECT_EQ(after, "");
    EXPECT_EQ(scalar("m", "SELECT GROUP_CONCAT(id) FROM " + table), "2");
}

// How the source's streaming read is stopped from outside, and the cause
// the copy must then give.
struct SourceKill {
    const char* name;
    const char* statement;
    const char* cause;
};

const SourceKill SOURCE_KILLS[] = {
    // The whole session: the copy's connection is cut while rows are still
    // on their way.
    {"the session", "KILL", ".*(Lost connection|gone away|Connection was killed).*"},
    // Only the statement: the server ends the rows it was sending with an
    // error, which must not read as the end of the table.
    {"the statement", "KILL QUERY", ".*Query execution was interrupted.*"},
};

// Stops, with `kill` ("KILL" or "KILL QUERY"), the one statement on the
// server of `killer` that reads `loose` of `source_db`: "" once it is sent,
// else what was found instead.
asio::awaitable<std::string> kill_source_read(db::OpenConn killer, std::string source_db, std::string kill) {
    const auto find =
        "SELECT ID FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND INFO LIKE " +
        db::sql_literal(db::Quoting::default_mode(model::Engine::MariaDb),
                        "SELECT %FROM " + db::quote_ident(source_db) + "." + db::quote_ident("loose") + "%");
    auto reading = db::Broker::query(killer, find);
    auto readers = co_await std::move(reading);
    if (!readers) co_return readers.error();
    if (readers->rows.size() != 1)
        co_return std::to_string(readers->rows.size()) + " statements read `loose` on the server, not one";
    auto killing = db::Broker::execute(killer, kill + " " + readers->rows[0].at(0).value_or("0"));
    auto killed = co_await std::move(killing);
    co_return killed ? std::string() : killed.error();
}

// The copy of `loose` from the source into the target's `loose`.
asio::awaitable<TableResult> copy_loose(db::Broker& broker, std::string source_db, std::string target_db) {
    tools::transfer::TransferRequest request{.source_id = "src",
                                             .source_db = std::move(source_db),
                                             .target_id = "dst",
                                             .target_db = std::move(target_db),
                                             .tables = {"loose"},
                                             .create_tables = false,
                                             .truncate_target = false,
                                             .confirm_production = false};
    auto copying = tools::transfer::transfer_data(broker, std::move(request));
    auto report = co_await std::move(copying);
    if (!report) co_return TableResult{.table = "loose", .rows = 0, .created = false, .error = report.error()};
    co_return report->tables.at(0);
}

// The copy, with its source read killed while its first INSERT waits for the
// lock that `lock` holds: the copy's result and what the kill answered.
asio::awaitable<std::tuple<TableResult, std::string>>
copy_killed_at_first_write(db::Broker& broker, db::OpenConn killer, TableLock lock, std::string source_db,
                           std::string target_db, std::string kill) {
    using namespace asio::experimental::awaitable_operators;
    const auto kill_read = [killer, source_db, kill] { return kill_source_read(killer, source_db, kill); };
    co_return co_await (copy_loose(broker, source_db, target_db) &&
                        act_at_first_write(killer, std::move(lock), target_db, "loose", kill_read));
}

// A table without a key is read in one streaming statement. Its first rows
// are narrow and the rest tens of megabytes, so once the copy has read the
// two pages it holds at most, the server is still sending when the test's
// lock on the target stops the copy at its first INSERT; the read stays on
// the server until the test kills it, on every round at any speed. The
// copy then fails saying why and leaves nothing on the target.
TEST_F(LargeRows, ACopyWhoseSourceIsKilledSaysWhy) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst"));
    ZC_REQUIRE_DB(killer_db, open_mariadb("killer"));
    const auto source = db::quote_ident(source_db) + ".loose";
    const auto target = db::quote_ident(target_db) + ".loose";
    const auto narrow_rows = std::to_string(2 * tools::transfer::PAGE_ROWS);
    execute("src", {"CREATE TABLE " + source + " (id INT, body LONGTEXT, note VARCHAR(20))",
                    "INSERT INTO " + source + " SELECT seq, CONCAT('narrow ', seq), NULL FROM " +
                        db::quote_ident(source_db) + ".seq_1_to_" + narrow_rows,
                    pages_rows(source, db::quote_ident(source_db) + ".seq_1_to_" + std::to_string(ROWS))});
    execute("dst", {"CREATE TABLE " + target + " (id INT, body LONGTEXT, note VARCHAR(20))"});
    for (const auto& kill : SOURCE_KILLS) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::string(kill.name) + ", round " + std::to_string(round));
            auto lock = run(lock_table(conn("dst"), target_db, "loose"));
            ASSERT_TRUE(lock.session) << lock.error;
            auto [result, killed] = run(copy_killed_at_first_write(*m_shared_broker, conn("killer"), std::move(lock),
                                                                   source_db, target_db, kill.statement));
            ASSERT_EQ(killed, "");
            ASSERT_TRUE(result.error) << "the copy succeeded with " << result.rows << " rows";
            // The cause as the server or the client library gave it.
            EXPECT_TRUE(std::regex_match(*result.error, std::regex(kill.cause))) << *result.error;
            EXPECT_EQ(result.rows, 0u);
            EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM " + target), "0");
        }
    }
}

} // namespace
} // namespace zeradeza_client::commands
