// Write-impact estimates against the real engines: counts, samples and notes
// for the statements of a script, and proof that measuring writes nothing.
#include "zc_test/broker_fixture.hpp"

#include "commands/command_frame.hpp"
#include "commands/impact_commands.hpp"
#include "tools/impact/impact_plan.hpp"
#include "tools/impact/write_impact.hpp"
#include "wire/decode.hpp"

#include "zc_test/broker_setup.hpp"
#include "zc_test/long_sql.hpp"
#include "zc_test/msg_builder.hpp"

#include <tirlo/container.hpp>

#include <sqlite3.h>
#include <unistd.h>

namespace zeradeza_client::tools::impact {
namespace {

using model::Engine;

// Builds a small database for the engine under test, asks for the impact of a script and compares
// each estimate field by field with an expected record. SetUp chooses a configuration, opens a
// connection, fills the tables and only then points `m_conn` at the new database, so the helpers
// that use `m_conn` depend on it having finished. From there `check` passes a script through
// `estimate`, while `rows_in` and `first_cell` read the tables directly to show what really
// changed. The derived fixtures reuse this set-up and serve to run their tests on fewer engines.
asio::awaitable<std::optional<std::string>> first_cell(db::OpenConn conn, std::string sql) {
    auto rows = co_await db::Broker::query(std::move(conn), std::move(sql));
    EXPECT_TRUE(rows) << (rows ? "" : rows.error());
    if (!rows || rows->rows.empty() || rows->rows.front().empty()) co_return std::nullopt;
    co_return rows->rows.front().front();
}

// What a case expects of one estimate; a note is matched by its beginning.
struct Expected {
    std::string verb;
    // Empty when no table could be given: an unreadable `DELETE FROM t WHERE`, or a statement that
    // is not counted, such as INSERT or SET GLOBAL.
    std::optional<std::string> table;
    // Empty means that no count was made, which differs from 0: `DELETE FROM e` expects 0, while
    // `DELETE FROM t LIMIT -1` expects empty and a note.
    std::optional<std::uint64_t> rows;
    // Expected for a DELETE without conditions and for each dropped table. A WHERE or a LIMIT
    // makes it false, even `UPDATE t SET a = 1 LIMIT 0`, which has no WHERE.
    bool whole_table = false;
    // The first column of the sample rows.
    std::vector<std::string> sample_ids;
    // Leaving this empty is itself an expectation: `check` then fails on an estimate that carries
    // a note.
    std::optional<std::string> note_prefix;
};

struct ScriptCase {
    std::string script;
    // In script order, one for each table of a reported statement. `DROP TABLE t, e` gives two,
    // while SELECT, USE and `SET NAMES` give none.
    std::vector<Expected> impacts;
};

// Each engine gets a table `t` of 50 rows (id 1 to 50, a = id * 2) and an
// empty table `e`, in a database of this process's own.
class WriteImpactOnServer : public db::BrokerTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override {
        std::optional<model::ConnConfig> record;
        // The process id keeps test processes that run side by side apart. Tests within one
        // process get the same name again.
        const std::string tag = "impact_" + std::to_string(::getpid());
        std::vector<std::string> setup;
        std::string numbers;
        // Yields one VALUES list, "(1, 2), (2, 4), …, (50, 100)". Because `a` follows from `id`, a
        // later query can recognise a row that was rewritten.
        for (int id = 1; id <= 50; ++id)
            numbers += (numbers.empty() ? "(" : ", (") + std::to_string(id) + ", " + std::to_string(id * 2) + ")";
        switch (GetParam()) {
        case Engine::Sqlite: {
            record.emplace();
            record->id = tag;
            record->engine = Engine::Sqlite;
            record->path = zc_test::scratch_dir(tag) + "/impact.db";
            sqlite3* db = nullptr;
            // Opening and closing leaves an empty database file at the path before the broker
            // opens its own connection to it.
            sqlite3_open(record->path.c_str(), &db);
            sqlite3_close(db);
            // `m_database` stays empty for SQLite, which the rest of the fixture reads as "no
            // prefix on table names" and "nothing to drop".
            setup = {"CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER)", "CREATE TABLE e (id INTEGER, a INTEGER)",
                     "CREATE TABLE log (x INTEGER)"};
            break;
        }
        case Engine::ClickHouse:
            record = clickhouse(tag);
            m_database = tag;
            // There is no `log` table here, because only the MariaDB and SQLite tests write to
            // one.
            setup = {"DROP DATABASE IF EXISTS " + tag, "CREATE DATABASE " + tag,
                     "CREATE TABLE " + tag + ".t (id Int32, a Int32) ENGINE = MergeTree ORDER BY id",
                     "CREATE TABLE " + tag + ".e (id Int32, a Int32) ENGINE = MergeTree ORDER BY id"};
            break;
        default:
            record = mariadb(tag);
            m_database = tag;
            // The drop comes first because an earlier test of this process used the same name, and
            // CREATE DATABASE would fail on a leftover.
            setup = {"DROP DATABASE IF EXISTS " + tag, "CREATE DATABASE " + tag,
                     "CREATE TABLE " + tag + ".t (id INT PRIMARY KEY, a INT)",
                     "CREATE TABLE " + tag + ".e (id INT, a INT)", "CREATE TABLE " + tag + ".log (x INT)"};
            break;
        }
        // Both exits below return from SetUp before `m_ready` is set. GoogleTest still calls
        // TearDown after a skip or a fatal failure, so that flag is what keeps it from using a
        // connection that was never opened.
        if (!record) {
            if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
            GTEST_SKIP();
        }
        m_conn = run(zc_test::open_connection(*m_broker, *record));
        // The server databases come into being only through the setup statements, so every table
        // in them is written with its database in front.
        const std::string table = m_database.empty() ? "t" : m_database + ".t";
        // Goes last, since the table it fills is created by the statements before it.
        setup.push_back("INSERT INTO " + table + " (id, a) VALUES " + numbers);
        auto errors = run(zc_test::execute_each(m_conn, setup));
        // A fatal assertion, so a half-built database never reaches a test body.
        ASSERT_TRUE(errors.empty()) << errors.front();
        // The estimates run in the test's database as the connection's own.
        m_conn.config.database = m_database;
        m_ready = true;
    }

    void TearDown() override {
        // SQLite has no database to drop, and errors of the drop are not examined.
        if (m_ready && !m_database.empty())
            run(zc_test::execute_each(m_conn, {"DROP DATABASE IF EXISTS " + m_database}));
    }

    // The empty last argument leaves the choice of database to `conn.config`, so a test can change
    // the configuration on its own copy and pass that in.
    std::vector<WriteImpact> estimate(const std::string& script, db::OpenConn conn) {
        return run(estimate_write_impact(std::move(conn), script, ""));
    }
    std::vector<WriteImpact> estimate(const std::string& script) { return estimate(script, m_conn); }

    void check(const ScriptCase& c) {
        SCOPED_TRACE(c.script);
        auto impacts = estimate(c.script);
        // Must be fatal: the loop indexes `c.impacts` by the position in `impacts`, and one
        // estimate too many would read past the end.
        ASSERT_EQ(impacts.size(), c.impacts.size());
        for (std::size_t i = 0; i < impacts.size(); ++i) {
            const auto& got = impacts[i];
            const auto& want = c.impacts[i];
            SCOPED_TRACE(i);
            EXPECT_FALSE(got.statement.empty());
            EXPECT_EQ(got.verb, want.verb);
            EXPECT_EQ(got.table, want.table);
            // A missing count is usually explained by the note, so the note is printed with the
            // mismatch.
            EXPECT_EQ(got.rows, want.rows) << got.note.value_or("");
            EXPECT_EQ(got.whole_table, want.whole_table);
            std::vector<std::string> ids;
            // The placeholders tell a row without cells ("?") from one whose first cell is null
            // ("NULL"); either one fails against the expected ids.
            for (const auto& row : got.sample)
                ids.push_back(row.empty() ? "?" : row.front().value_or("NULL"));
            EXPECT_EQ(ids, want.sample_ids);
            // Column names are expected only together with sample rows, so counting the empty
            // table `e` gives 0 rows and no columns.
            if (!want.sample_ids.empty())
                EXPECT_EQ(got.columns, (std::vector<std::string>{"id", "a"}));
            else
                EXPECT_TRUE(got.columns.empty());
            if (want.note_prefix) {
                // Fatal, because the next line dereferences the note.
                ASSERT_TRUE(got.note);
                EXPECT_TRUE(got.note->starts_with(*want.note_prefix)) << *got.note;
            } else {
                EXPECT_FALSE(got.note) << *got.note;
            }
        }
    }

    // A failed query comes back as 0, but `first_cell` has already recorded the failure, so the 0
    // cannot pass unnoticed even where 0 is expected.
    std::uint64_t rows_in(const std::string& table) {
        auto cell = run(first_cell(m_conn, "SELECT COUNT(*) FROM " + table));
        return cell ? std::stoull(*cell) : 0;
    }

    std::string m_database;
    db::OpenConn m_conn;
    bool m_ready = false;
};

TEST_P(WriteImpactOnServer, CountsAndSamplesWhatEachWriteWouldTouch) {
    // A sample stops at five rows while the count goes on: `DELETE FROM t` counts 50 and shows
    // these ids. The statement's own ORDER BY and LIMIT also apply, so `id > 10 ORDER BY id LIMIT
    // 3` matches 40 rows but counts 3 and shows 11, 12 and 13.
    const std::vector<std::string> first5 = {"1", "2", "3", "4", "5"};
    const std::vector<ScriptCase> cases = {
        {"SELECT 1; USE somewhere; SET NAMES utf8mb4", {}},
        {"SET NAMES utf8mb4; SET GLOBAL max_connections = 10",
         {{"SET", {}, {}, false, {}, std::string(NOTE_NOT_COUNTED)}}},
        {"DELETE FROM t", {{"DELETE", "t", 50, true, first5, {}}}},
        {"DELETE FROM t WHERE id > 10 ORDER BY id LIMIT 3", {{"DELETE", "t", 3, false, {"11", "12", "13"}, {}}}},
        {"DELETE FROM t WHERE id > 40 ORDER BY id DESC",
         {{"DELETE", "t", 10, false, {"50", "49", "48", "47", "46"}, {}}}},
        {"UPDATE t SET a = 1 LIMIT 0", {{"UPDATE", "t", 0, false, {}, {}}}},
        {"UPDATE t SET a = 1 WHERE a = 20", {{"UPDATE", "t", 1, false, {"10"}, {}}}},
        {"DELETE FROM t AS x WHERE x.id = 1", {{"DELETE", "t", 1, false, {"1"}, {}}}},
        {"DELETE FROM e", {{"DELETE", "e", 0, true, {}, {}}}},
        {"DELETE FROM t LIMIT -1", {{"DELETE", "t", {}, false, {}, std::string(NOTE_LIMIT_NOT_PLAIN)}}},
        {"DELETE FROM t WHERE", {{"DELETE", {}, {}, false, {}, std::string(NOTE_UNREADABLE)}}},
        {"INSERT INTO t VALUES (1, 1)", {{"INSERT", {}, {}, false, {}, std::string(NOTE_NOT_COUNTED)}}},
        {"DELETE FROM impact_missing WHERE id = 1",
         {{"DELETE", "impact_missing", {}, false, {}, std::string("Could not count: ")}}},
        {"DELETE FROM t WHERE id <= 2;\nSELECT * FROM t;\nDROP TABLE t, e",
         {{"DELETE", "t", 2, false, {"1", "2"}, {}},
          {"DROP TABLE", "t", 50, true, {}, {}},
          {"DROP TABLE", "e", 0, true, {}, {}}}},
    };
    for (const auto& c : cases)
        check(c);
    // Measuring changed nothing.
    const std::string table = m_database.empty() ? "t" : m_database + ".t";
    EXPECT_EQ(rows_in(table), 50u);
    // The row total would reveal an executed DELETE but not an UPDATE. Had `UPDATE t SET a = 1
    // WHERE a = 20` run, row 10 would hold 1 instead of 20 and be counted here.
    auto changed = run(first_cell(m_conn, "SELECT COUNT(*) FROM " + table + " WHERE a <> id * 2"));
    EXPECT_EQ(changed, "0");
}

// A condition of 50,000 terms is read, printed into the count and answered,
// by the count or by the server's refusal of so deep an expression; the
// next estimate counts as before. Not on the ClickHouse of the test
// services, whose own server ends on so deep an expression.
class WriteImpactOfALongCondition : public WriteImpactOnServer {};

TEST_P(WriteImpactOfALongCondition, GetsItsAnswer) {
    // Adding zeros lengthens the expression without changing its value, so the condition still
    // means `id = 1` and a server that answers must count exactly one row.
    const std::string statement = "DELETE FROM t WHERE id = 1" + zc_test::repeated(50'000, " + 0", "");
    auto impacts = estimate(statement);
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(impacts[0].verb, "DELETE");
    EXPECT_EQ(impacts[0].table, "t");
    // Which branch is taken depends on the server's own limits. Without a count, the note has to
    // give the reason.
    if (!impacts[0].rows) {
        ASSERT_TRUE(impacts[0].note);
        EXPECT_TRUE(impacts[0].note->starts_with("Could not count: ")) << *impacts[0].note;
    } else {
        EXPECT_EQ(impacts[0].rows, 1u);
    }
    check({"DELETE FROM t WHERE id <= 2", {{"DELETE", "t", 2, false, {"1", "2"}, {}}}});
}

// A SQLite file is its own database; the servers choose one by name.
class WriteImpactOnNamedDatabase : public WriteImpactOnServer {};

TEST_P(WriteImpactOnNamedDatabase, ReadsTheDatabaseArgumentBeforeTheConfiguredOne) {
    db::OpenConn elsewhere = m_conn.clone();
    // With no configured database, the unqualified `t` can be found only through the argument of
    // the next call.
    elsewhere.config.database = "";
    // The blanks around the name are deliberate: the argument has to work with them. Ids 1 to 4
    // satisfy the condition, hence the count of 4.
    auto impacts = run(estimate_write_impact(elsewhere, "DELETE FROM t WHERE id < 5", "  " + m_database + " "));
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(impacts[0].rows, 4u) << impacts[0].note.value_or("");
}

// The name generator puts the engine's name into the test name in place of an index.
INSTANTIATE_TEST_SUITE_P(Engines, WriteImpactOnServer,
                         ::testing::Values(Engine::MariaDb, Engine::Sqlite, Engine::ClickHouse),
                         [](const auto& info) { return std::string(model::engine_name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Engines, WriteImpactOfALongCondition, ::testing::Values(Engine::MariaDb, Engine::Sqlite),
                         [](const auto& info) { return std::string(model::engine_name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Engines, WriteImpactOnNamedDatabase, ::testing::Values(Engine::MariaDb, Engine::ClickHouse),
                         [](const auto& info) { return std::string(model::engine_name(info.param)); });

// A type of its own lets these tests be instantiated for MariaDB alone, since a parameterised
// suite runs on the engines listed for its fixture.
class WriteImpactOnMariaDb : public WriteImpactOnServer {};

// The count evaluates the user's condition before the user confirmed the
// write: a function with a side effect must not get to write.
TEST_P(WriteImpactOnMariaDb, ACountCannotWriteThroughTheCondition) {
    // The function returns 1 for any id, so the condition would match all 50 rows, and each call
    // that got through would insert a row into `log`.
    auto errors =
        run(zc_test::execute_each(m_conn, {"CREATE FUNCTION " + m_database +
                                           ".impact_touch(v INT) RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO " +
                                           m_database + ".log VALUES (v); RETURN 1; END"}));
    ASSERT_TRUE(errors.empty()) << errors.front();
    check({"DELETE FROM t WHERE impact_touch(id) = 1",
           {{"DELETE", "t", {}, false, {}, std::string("Could not count: ")}}});
    // The note shows that the count failed; this shows that the function's INSERT left nothing
    // behind.
    EXPECT_EQ(rows_in(m_database + ".log"), 0u);
    // The session went back to its pool writable and out of the transaction.
    errors = run(zc_test::execute_each(m_conn, {"INSERT INTO " + m_database + ".log VALUES (7)"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(rows_in(m_database + ".log"), 1u);
}

TEST_P(WriteImpactOnMariaDb, ASlowCountIsStoppedAtTheConnectionsShortTimeout) {
    db::OpenConn impatient = m_conn.clone();
    // SLEEP(1) returns 0 after a full second, so evaluating the condition for 50 rows would take
    // about 50 seconds, far beyond this limit. The clone leaves `m_conn` with its own timeout for
    // the check at the end.
    impatient.config.statement_timeout_secs = 1;
    auto impacts = estimate("DELETE FROM t WHERE SLEEP(1) = 0", impatient);
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(impacts[0].note,
              "Counting took longer than 1s and was stopped — expect the statement itself to be slow too.");
    EXPECT_FALSE(impacts[0].rows);
    // The stopped session was discarded; the next estimate works.
    check({"DELETE FROM t WHERE id = 3", {{"DELETE", "t", 1, false, {"3"}, {}}}});
}

INSTANTIATE_TEST_SUITE_P(MariaDb, WriteImpactOnMariaDb, ::testing::Values(Engine::MariaDb));

class WriteImpactOnSqlite : public WriteImpactOnServer {};

TEST_P(WriteImpactOnSqlite, ASlowCountIsStoppedAndTheFileStaysWritable) {
    db::OpenConn impatient = m_conn.clone();
    impatient.config.statement_timeout_secs = 1;
    // The recursion has no end condition, so `x` grows for ever and the count can finish only by
    // being stopped.
    auto impacts =
        estimate("DELETE FROM t WHERE id IN (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                 "SELECT x FROM c)",
                 impatient);
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(impacts[0].note,
              "Counting took longer than 1s and was stopped — expect the statement itself to be slow too.");
    // query_only was put back on every session the estimates used.
    check({"DELETE FROM t WHERE id = 3", {{"DELETE", "t", 1, false, {"3"}, {}}}});
    auto errors = run(zc_test::execute_each(m_conn, {"INSERT INTO log VALUES (1)", "INSERT INTO log VALUES (2)"}));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(rows_in("log"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, WriteImpactOnSqlite, ::testing::Values(Engine::Sqlite));

// The command as the interface calls it: a MessagePack array in, a list of
// eight-field maps out, and the broker's text for a connection not open.
TEST_P(WriteImpactOnMariaDb, AnswersTheInterfaceThroughTheCommand) {
    // A broker separate from the fixture's, so the command has just the connection opened below to
    // find.
    auto broker = std::make_shared<db::Broker>();
    auto record = mariadb("impact-command");
    record->database = m_database;
    run(zc_test::open_connection(*broker, *record));
    // (the database exists by now, so the record may name it)
    tirlo::Container container;
    container.bind(broker);
    // Binding has to be finished by this point, because the context shares the container as const.
    tirlo::ContainerRef ctx = std::make_shared<const tirlo::Container>(std::move(container));
    commands::TableCommand<commands::WriteImpactCommand> command;

    // The three strings are the connection id, the script and the database. The last is empty, so
    // the database set in the record above is the one used.
    auto body = zc_test::msg().arr(3).str("impact-command").str("DELETE FROM t WHERE id = 50").str("").bytes();
    auto answer = run(command.call(ctx, body));
    ASSERT_TRUE(answer) << answer.error().display();
    wire::Reader reader(*answer);
    auto impacts = wire::Decode<std::vector<WriteImpact>>::read(reader);
    ASSERT_TRUE(impacts) << impacts.error();
    ASSERT_EQ(impacts->size(), 1u);
    EXPECT_EQ((*impacts)[0].rows, 1u);
    // Row 50 holds a = 100, and both cells arrive as text.
    EXPECT_EQ((*impacts)[0].sample, (std::vector<std::vector<std::optional<std::string>>>{{"50", "100"}}));
    // One array holding one map whose first key is "statement".
    const std::vector<std::uint8_t> head = {0x91, 0x88, 0xa9, 's', 't', 'a', 't', 'e', 'm', 'e', 'n', 't'};
    // Only these leading bytes are compared, which fixes the list length, the number of fields and
    // the first key without depending on the values behind them.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), answer->begin()));

    // The script itself is valid, so the unknown id is the only cause of the refusal.
    auto missing = zc_test::msg().arr(3).str("impact-nope").str("DELETE FROM t").str("").bytes();
    auto refused = run(command.call(ctx, missing));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "command failed: no open connection with id 'impact-nope'");
    // TearDown knows nothing of this local broker, so its connection is closed here, before the
    // database is dropped.
    run(broker->disconnect("impact-command"));
}

} // namespace
} // namespace zeradeza_client::tools::impact
