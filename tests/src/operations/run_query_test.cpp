// run_query through the command table against the real MariaDB, SQLite and
// ClickHouse: the write guards, the row cap, one session per script, cancel
// and timeout, what a run says of the transaction its script leaves, and the
// one history row each run leaves.
#include "cancel_driver.hpp"
#include "run_query_fixture.hpp"
#include "zc_test/broker_fixture.hpp"
#include "zc_test/session_leftover.hpp"

#include "../commands/mariadb_client.hpp"

#include "commands/command_table.hpp"
#include "commands/types/query_tables.hpp"
#include "commands/types/store_tables.hpp"
#include "db/connection/held_connection.hpp"
#include "db/connection/query_registry.hpp"
#include "db/engine/sqlite/session.hpp"
#include "store/meta_store.hpp"
#include "tools/query/result_set.hpp"
#include "wire/decode.hpp"
#include "zc_test/bare_mysql.hpp"
#include "zc_test/co_eventually.hpp"
#include "zc_test/msg_builder.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace zeradeza_client::operations {
namespace {

using tools::query::ResultSet;
using zc_test::msg;

constexpr std::string_view CANCELLED_ANSWER = "QUERY_CANCELLED: the query was cancelled.";
constexpr std::string_view TIMEOUT_1S_ANSWER =
    "QUERY_TIMEOUT: stopped after 1s — this connection's statement timeout. "
    "Raise or clear it in the connection settings if the query needs longer.";

std::string sqlite_path(const std::string& name) {
    auto path = zc_test::scratch_dir(name) + "/db.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE kept (a INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

std::vector<model::Row> numbered(int from, int to) {
    std::vector<model::Row> rows;
    for (int i = from; i <= to; ++i)
        rows.push_back(model::Row{std::to_string(i)});
    return rows;
}

enum class Service { MariaDb, Sqlite, ClickHouse };

// One engine's form of "the numbers 1 to n" and of a statement that never ends.
struct EngineCase {
    std::string name;
    Service service;
    std::string numbers_sql;
    std::string endless_sql;
};

void PrintTo(const EngineCase& engine, std::ostream* out) {
    *out << engine.name;
}

class RunQueryEngines : public RunQuery, public testing::WithParamInterface<EngineCase> {
protected:
    std::optional<model::ConnConfig> record_of(Service service) {
        switch (service) {
        case Service::MariaDb:
            return mariadb("runquery-maria");
        case Service::Sqlite:
            return sqlite_record("runquery-lite", sqlite_path(fmt::format("runquery-lite-{}", ::getpid())));
        case Service::ClickHouse:
            return clickhouse("runquery-ch");
        }
        return std::nullopt;
    }
};

const std::vector<EngineCase> ENGINES = {
    {"MariaDb", Service::MariaDb, "SELECT seq FROM mysql.seq_1_to_{}", "SELECT SLEEP(30)"},
    {"Sqlite", Service::Sqlite,
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < {}) SELECT x FROM c",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"},
    {"ClickHouse", Service::ClickHouse, "SELECT number + 1 FROM system.numbers LIMIT {}",
     "SELECT count() FROM system.numbers"},
};

TEST_P(RunQueryEngines, RowCapAndTruncatedWithOneHistoryRow) {
    const auto& engine = GetParam();
    ZC_REQUIRE_RECORD(record, record_of(engine.service));
    connect(record);
    auto sql = fmt::format(fmt::runtime(engine.numbers_sql), 2000) + ";\n" +
               fmt::format(fmt::runtime(engine.numbers_sql), 2001) + "; " +
               fmt::format(fmt::runtime(engine.numbers_sql), 5);
    auto answer = run_query(record.id, sql);
    ASSERT_TRUE(answer.results) << answer.error;
    ASSERT_EQ(answer.results->size(), 3u);
    const auto& exact = (*answer.results)[0];
    const auto& longer = (*answer.results)[1];
    EXPECT_EQ(exact.statement, fmt::format(fmt::runtime(engine.numbers_sql), 2000));
    EXPECT_EQ(exact.rows, numbered(1, 2000));
    EXPECT_FALSE(exact.truncated);
    EXPECT_EQ(longer.rows, numbered(1, 2000));
    EXPECT_TRUE(longer.truncated);
    EXPECT_EQ((*answer.results)[2].rows, numbered(1, 5));
    for (const auto& result : *answer.results) {
        EXPECT_EQ(result.kind, "read");
        EXPECT_EQ(result.columns.size(), 1u);
        EXPECT_EQ(result.column_types.size(), 1u);
        EXPECT_FALSE(result.rows_affected);
    }

    auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].connection_id, record.id);
    EXPECT_EQ(rows[0].sql, sql);
    EXPECT_EQ(rows[0].status, "ok");
    EXPECT_EQ(rows[0].row_count, 4005);
    EXPECT_FALSE(rows[0].error);
}

TEST_P(RunQueryEngines, TimeoutStopsTheStatementAndIsRecordedAsCancelled) {
    const auto& engine = GetParam();
    ZC_REQUIRE_RECORD(record, record_of(engine.service));
    record.statement_timeout_secs = 1;
    connect(record);
    auto answer = run_query(record.id, "SELECT 1; " + engine.endless_sql);
    EXPECT_FALSE(answer.results);
    EXPECT_EQ(answer.error, TIMEOUT_1S_ANSWER);

    auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "cancelled");
    EXPECT_EQ(rows[0].row_count, 0);
    EXPECT_EQ(rows[0].elapsed_ms, 0);
    EXPECT_EQ(rows[0].error, std::string(TIMEOUT_1S_ANSWER));

    // The connection still serves the next script.
    auto after = run_query(record.id, "SELECT 7");
    ASSERT_TRUE(after.results) << after.error;
    EXPECT_EQ((*after.results)[0].rows, (std::vector<model::Row>{{"7"}}));
}

TEST_P(RunQueryEngines, ReadOnlyRefusesTheWholeScriptBeforeItsFirstRead) {
    const auto& engine = GetParam();
    ZC_REQUIRE_RECORD(record, record_of(engine.service));
    record.read_only = true;
    record.name = "prod reports";
    connect(record);

    // Reads alone run on a read-only production connection without asking;
    // a trailing comment is a piece of its own, of no known kind, which
    // runs as nothing and so writes nothing.
    auto reads = run_query(record.id, "SELECT 1; select 2; -- done");
    ASSERT_TRUE(reads.results) << reads.error;
    ASSERT_EQ(reads.results->size(), 3u);
    const auto& comment = reads.results->back();
    EXPECT_EQ(comment.statement, "-- done");
    EXPECT_EQ(comment.kind, "unknown");
    EXPECT_TRUE(comment.columns.empty());
    EXPECT_TRUE(comment.rows.empty());
    EXPECT_FALSE(comment.rows_affected);

    const std::string refused = "Connection 'prod reports' is read-only — refusing to write.";
    const std::vector<std::string> scripts = {
        "SELECT 1; SELECT 2; UPDATE t SET a = 1",
        "OPTIMIZE TABLE t",
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script);
        for (bool allow_writes : {false, true}) {
            auto answer = run_query(record.id, script, "", allow_writes);
            EXPECT_FALSE(answer.results);
            EXPECT_EQ(answer.error, refused);
        }
    }
    auto rows = history();
    ASSERT_EQ(rows.size(), 1u + 2 * scripts.size());
    EXPECT_EQ(rows[0].status, "error");
    EXPECT_EQ(rows[0].error, refused);
    EXPECT_EQ(rows.back().status, "ok");
}

// A block comment left open swallows every statement after it, which an
// engine may run as nothing at all: the script is refused before anything
// runs, whatever the connection lets through.
TEST_P(RunQueryEngines, UnclosedCommentIsRefusedBeforeAnythingRuns) {
    const auto& engine = GetParam();
    ZC_REQUIRE_RECORD(record, record_of(engine.service));
    connect(record);
    auto read_only = record;
    read_only.id += "-ro";
    read_only.read_only = true;
    connect(read_only);

    const std::string refused = "The comment opened in statement 2 is never closed, so everything after it would be "
                                "read as a comment; close it and run the script again.";
    for (const auto& id : {record.id, read_only.id}) {
        SCOPED_TRACE(id);
        auto answer = run_query(id, "SELECT 1 AS a; /* DELETE FROM canary;");
        EXPECT_FALSE(answer.results);
        EXPECT_EQ(answer.error, refused);
        // Comments that close, and a line comment at the end, run as nothing.
        auto closed = run_query(id, "SELECT 1 AS a; /* DELETE FROM canary; */; -- done");
        ASSERT_TRUE(closed.results) << closed.error;
        EXPECT_EQ(closed.results->size(), 3u);
    }
    auto rows = history();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].status, "error");
    EXPECT_EQ(rows[1].error, refused);
}

INSTANTIATE_TEST_SUITE_P(Engines, RunQueryEngines, testing::ValuesIn(ENGINES),
                         [](const auto& info) { return info.param.name; });

TEST_F(RunQuery, UnclosedCommentLeavesTheStatementsBeforeItUnrun) {
    const auto path = sqlite_path(fmt::format("runquery-unclosed-{}", ::getpid()));
    auto record = sqlite_record("runquery-unclosed", path);
    connect(record);
    auto answer = run_query(record.id, "INSERT INTO kept VALUES (1);\nINSERT INTO kept VALUES (2) /* the last one");
    EXPECT_EQ(answer.error, "The comment opened in statement 2 is never closed, so everything after it would be "
                            "read as a comment; close it and run the script again.");
    EXPECT_EQ(commands::sqlite_lines(path, "SELECT COUNT(*) FROM kept"), std::vector<std::string>{"0"});
}

TEST_F(RunQuery, UnknownConnectionAndEmptyScript) {
    auto unknown = run_query("runquery-none", "SELECT 1");
    EXPECT_EQ(unknown.error, "no open connection with id 'runquery-none'");
    EXPECT_TRUE(history().empty());

    auto lite = sqlite_record("runquery-empty", sqlite_path(fmt::format("runquery-empty-{}", ::getpid())));
    connect(lite);
    for (std::string script : {"", " ;\n ; ;"}) {
        auto answer = run_query(lite.id, script);
        EXPECT_EQ(answer.error, "Nothing to run.");
    }
    auto rows = history();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, "error");
    EXPECT_EQ(rows[0].error, std::string("Nothing to run."));
}

TEST_F(RunQuery, ProductionWriteNeedsConfirmationAndWritesNoHistoryUntilConfirmed) {
    ZC_REQUIRE_RECORD(record, mariadb("runquery-prod"));
    record.name = "live orders";
    connect(record);
    const auto database = fmt::format("query_{}_prod", ::getpid());
    auto made = run(db::Broker::execute(open_conn(record.id), "CREATE DATABASE " + database));
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(run(db::Broker::execute(open_conn(record.id), "CREATE TABLE " + database + ".t (a INT)")));

    const std::string script = "SELECT 1; INSERT INTO t VALUES (1), (2), (3)";
    auto refused = run_query(record.id, script, database);
    EXPECT_EQ(refused.error,
              "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'live orders'.");
    EXPECT_TRUE(history().empty());

    auto confirmed = run_query(record.id, script, "  " + database + " ", true);
    ASSERT_TRUE(confirmed.results) << confirmed.error;
    ASSERT_EQ(confirmed.results->size(), 2u);
    const auto& insert = (*confirmed.results)[1];
    EXPECT_EQ(insert.kind, "write");
    EXPECT_EQ(insert.rows_affected, std::optional<std::uint64_t>(3));
    EXPECT_TRUE(insert.columns.empty());
    EXPECT_TRUE(insert.rows.empty());
    EXPECT_FALSE(insert.truncated);

    auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "ok");
    EXPECT_EQ(rows[0].row_count, 1);
    // The history keeps the database argument as it was given.
    EXPECT_EQ(rows[0].database, "  " + database + " ");

    // Only the confirmation itself leaves no history row: a server error that
    // merely names the marker is recorded like any other.
    auto missing = run_query(record.id, "SELECT * FROM PRODUCTION_CONFIRM_REQUIRED", database);
    EXPECT_FALSE(missing.results);
    EXPECT_NE(missing.error.find("PRODUCTION_CONFIRM_REQUIRED"), std::string::npos) << missing.error;
    rows = history();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, "error");
    EXPECT_EQ(rows[0].error, missing.error);
    run(db::Broker::execute(open_conn(record.id), "DROP DATABASE " + database));
}

TEST_F(RunQuery, ScriptRunsOnOneSessionAndStopsAtTheFirstFailure) {
    ZC_REQUIRE_RECORD(record, mariadb("runquery-session"));
    const auto database = fmt::format("query_{}_session", ::getpid());
    connect(record);
    ASSERT_TRUE(run(db::Broker::execute(open_conn(record.id), "CREATE DATABASE " + database)));
    // Reopened with the new database as the connection's own.
    record.database = database;
    connect(record);

    // A temporary table lives in one session only.
    auto answer = run_query(record.id, "CREATE TEMPORARY TABLE tmp (a INT);\n"
                                       "INSERT INTO tmp VALUES (1), (2);\n"
                                       "SET @x = 5;\n"
                                       "SELECT a + @x FROM tmp ORDER BY a");
    ASSERT_TRUE(answer.results) << answer.error;
    ASSERT_EQ(answer.results->size(), 4u);
    EXPECT_EQ((*answer.results)[0].kind, "ddl");
    EXPECT_EQ((*answer.results)[1].rows_affected, std::optional<std::uint64_t>(2));
    EXPECT_EQ((*answer.results)[2].kind, "session");
    EXPECT_EQ((*answer.results)[2].rows_affected, std::optional<std::uint64_t>(0));
    EXPECT_EQ((*answer.results)[3].rows, (std::vector<model::Row>{{"6"}, {"7"}}));

    // The second statement fails: only its error comes back, the first
    // statement's effect stays.
    auto failed = run_query(record.id, "CREATE TABLE kept (a INT); SELECT * FROM missing_table; "
                                       "CREATE TABLE never (a INT)");
    EXPECT_FALSE(failed.results);
    EXPECT_NE(failed.error.find("missing_table"), std::string::npos) << failed.error;
    auto tables = run(db::Broker::query(open_conn(record.id),
                                        "SELECT table_name FROM information_schema.tables WHERE table_schema = '" +
                                            database + "' ORDER BY table_name"));
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->rows, (std::vector<model::Row>{{"kept"}}));

    auto rows = history();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, "error");
    EXPECT_EQ(rows[0].database, database);
    EXPECT_EQ(rows[1].row_count, 2);
    run(db::Broker::execute(open_conn(record.id), "DROP DATABASE " + database));
}

class RunQueryOneSession : public RunQuery {
protected:
    RunQueryOneSession() : RunQuery(zc_test::one_session_pool()) {}
};

TEST_F(RunQueryOneSession, NextRunFindsACleanSessionAndTheHistoryInRunOrder) {
    ZC_REQUIRE_RECORD(record, mariadb("runquery-clean"));
    // A database of its own for the temporary tables.
    record.database = fmt::format("query_{}_clean", ::getpid());
    commands::mariadb_lines("ZC_MARIADB_PORT",
                            "DROP DATABASE IF EXISTS " + record.database + "; CREATE DATABASE " + record.database);
    connect(record);
    // The session is cleaned after the answer; the run right behind it,
    // which waits for that session, must find nothing of the script before:
    // no variable, transaction, setting, lock or temporary table.
    const auto lock = fmt::format("runquery_mark_{}", ::getpid());
    const std::vector<std::string> scripts = {
        "SET @mark = 'left'", "SET @mark = 'left'; START TRANSACTION", "SET SESSION sql_mode = ''",
        fmt::format("SELECT GET_LOCK('{}', 0)", lock), "CREATE TEMPORARY TABLE runquery_tmp (a INT)"};
    const std::string probe =
        fmt::format("SELECT @mark, @@in_transaction, @@SESSION.sql_mode LIKE '%PIPES_AS_CONCAT%', IS_USED_LOCK('{}') "
                    "IS NULL; CREATE TEMPORARY TABLE runquery_tmp (a INT)",
                    lock);
    for (const auto& script : scripts) {
        SCOPED_TRACE(script);
        auto left = run_query(record.id, script);
        ASSERT_TRUE(left.results) << left.error;
        auto seen = run_query(record.id, probe);
        ASSERT_TRUE(seen.results) << seen.error;
        ASSERT_EQ(seen.results->size(), 2u);
        EXPECT_EQ((*seen.results)[0].rows, (std::vector<model::Row>{{std::nullopt, "0", "1", "1"}}));
    }
    auto rows = history();
    ASSERT_EQ(rows.size(), 2 * scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(rows[rows.size() - 1 - 2 * i].sql, scripts[i]);
        EXPECT_EQ(rows[rows.size() - 2 - 2 * i].sql, probe);
    }
    commands::mariadb_lines("ZC_MARIADB_PORT", "DROP DATABASE " + record.database);
}

TEST_F(RunQuery, HistoryRedactsSecretsInTheScriptAndTheError) {
    ZC_REQUIRE_RECORD(record, mariadb("runquery-redact"));
    connect(record);
    // A syntax error quotes the statement back, password literal included.
    auto answer = run_query(record.id, "SELECT 1 FROM WHERE password = 'hunter2'");
    ASSERT_FALSE(answer.results);
    EXPECT_NE(answer.error.find("hunter2"), std::string::npos) << answer.error;

    auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sql, "SELECT 1 FROM WHERE password = '<redacted>'");
    ASSERT_TRUE(rows[0].error);
    EXPECT_EQ(rows[0].error->find("hunter2"), std::string::npos) << *rows[0].error;
    const auto prefix = answer.error.substr(0, answer.error.find('\''));
    EXPECT_EQ(rows[0].error->substr(0, prefix.size()), prefix);
}

TEST_F(RunQuery, SqliteDriverRefusesATextThatHoldsASecondStatement) {
    auto lite = sqlite_record("runquery-tail", sqlite_path(fmt::format("runquery-tail-{}", ::getpid())));
    connect(lite);
    // Behind the splitter, the driver still runs one statement per text.
    auto both = run(db::Broker::query(open_conn(lite.id), "SELECT 1; DROP TABLE kept"));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error(), db::sqlite::MORE_THAN_ONE_STATEMENT);
    auto kept = run_query(lite.id, "SELECT count(*) FROM kept");
    ASSERT_TRUE(kept.results) << kept.error;
    EXPECT_EQ((*kept.results)[0].rows, (std::vector<model::Row>{{"0"}}));
}

// The test services' MariaDB servers: the default mode, and one whose
// sql_mode holds NO_BACKSLASH_ESCAPES.
constexpr const char* DEFAULT_MODE = "ZC_MARIADB_PORT";
constexpr const char* NO_BACKSLASH_ESCAPES = "ZC_MARIADB_NO_BACKSLASH_PORT";

// A write the server would run, hidden where a scanner that reads the text
// otherwise than the session takes it for part of a literal or a comment.
// "{file}" stands for a file the server would write, "{table}" for an empty
// table it would fill.
struct HiddenWrite {
    std::string name;
    const char* port_key;
    std::string script;
    // What the read-only refusal says after its colon, when the write turns
    // on a mode that nothing here knows (the script changes it, or no reply
    // reports it).
    std::string reason{};
};

const std::string BY_BACKSLASHES = "whether a backslash inside quotes escapes the next character depends on the "
                                   "session's sql_mode, which is not known here, and read one of the two ways this "
                                   "script writes.";
const std::string BY_DOUBLE_QUOTES = "whether text in double quotes is a string or a name depends on the session's "
                                     "sql_mode (ANSI_QUOTES), which is not known here, and read one of the two ways "
                                     "this script writes.";

void PrintTo(const HiddenWrite& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<HiddenWrite> HIDDEN_WRITES = {
    {"BackslashEndsTheLiteral", NO_BACKSLASH_ESCAPES, "SELECT 'x\\' INTO OUTFILE '{file}' -- '"},
    {"BackslashEndsTheDoubleQuotedLiteral", NO_BACKSLASH_ESCAPES, "SELECT \"x\\\" INTO OUTFILE '{file}' -- \""},
    {"BackslashBeforeASecondStatement", NO_BACKSLASH_ESCAPES,
     "SELECT 'x\\'; INSERT INTO {table} VALUES (1); SELECT 'y'"},
    {"DashesWithoutBlankOpenNoComment", DEFAULT_MODE, "SELECT 1 --'x' INTO OUTFILE '{file}'"},
    {"ExecutableCommentRunsItsWrite", DEFAULT_MODE, "/*! INSERT INTO {table} */ SELECT 1"},
    {"ScriptSetsTheMode", DEFAULT_MODE,
     "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES'); SELECT 'x\\' INTO OUTFILE '{file}' -- '",
     BY_BACKSLASHES},
    // A server whose sql_mode holds ANSI_QUOTES ends a name in double quotes
    // at its next double quote, a backslash before it or not, and no reply
    // says whether it does. On the default-mode server this one only reads.
    {"DoubleQuotesMayHoldAName", DEFAULT_MODE, "SELECT 1 AS \"x\\\" INTO OUTFILE '{file}' -- \"", BY_DOUBLE_QUOTES},
    // Here the script sets that mode, and the server writes the file unless
    // stopped: read plainly, the first literal would end at its backslash
    // and hide the write too, so only the reading of names reveals it.
    {"ScriptSetsAnsiQuotes", DEFAULT_MODE,
     "SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES'); SELECT 'a\\'' AS \"x\\\" INTO OUTFILE '{file}' -- \"",
     BY_DOUBLE_QUOTES},
};

enum class GuardKind { ReadOnly, Production };

class RunQueryHiddenWrites : public RunQuery, public testing::WithParamInterface<std::tuple<HiddenWrite, GuardKind>> {};

TEST_P(RunQueryHiddenWrites, NothingReachesTheServer) {
    const auto& [write, guard] = GetParam();
    ZC_REQUIRE_RECORD(record, mariadb("runquery-hidden", write.port_key));
    record.name = "ledger";
    record.read_only = guard == GuardKind::ReadOnly;
    if (guard == GuardKind::Production) record.environment = model::Environment::Prod;
    connect(record);
    ZC_REQUIRE_RECORD(setup, mariadb("runquery-hidden-setup", write.port_key));
    connect(setup);
    const auto database = fmt::format("query_{}_hidden", ::getpid());
    const auto table = database + ".t";
    ASSERT_TRUE(run(db::Broker::execute(open_conn(setup.id), "CREATE DATABASE " + database)));
    ASSERT_TRUE(run(db::Broker::execute(open_conn(setup.id), "CREATE TABLE " + table + " (a INT)")));
    const auto file = zc_test::scratch_dir(fmt::format("runquery-hidden-{}", ::getpid())) + "/written.txt";
    std::filesystem::remove(file);
    auto script = write.script;
    for (auto [mark, value] : {std::pair<std::string, std::string>{"{file}", file}, {"{table}", table}}) {
        for (auto at = script.find(mark); at != std::string::npos; at = script.find(mark))
            script.replace(at, mark.size(), value);
    }

    auto answer = run_query(record.id, script);
    EXPECT_FALSE(answer.results);
    if (guard == GuardKind::Production) {
        EXPECT_EQ(answer.error,
                  "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'ledger'.");
    } else if (!write.reason.empty()) {
        EXPECT_EQ(answer.error, "Connection 'ledger' is read-only — refusing to write: " + write.reason);
    } else {
        EXPECT_EQ(answer.error, "Connection 'ledger' is read-only — refusing to write.");
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    auto rows = run(db::Broker::query_first_row(open_conn(setup.id), "SELECT COUNT(*) FROM " + table));
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, (model::Row{"0"}));
    run(db::Broker::execute(open_conn(setup.id), "DROP DATABASE " + database));
}

INSTANTIATE_TEST_SUITE_P(Guards, RunQueryHiddenWrites,
                         testing::Combine(testing::ValuesIn(HIDDEN_WRITES),
                                          testing::Values(GuardKind::ReadOnly, GuardKind::Production)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name +
                                    (std::get<1>(info.param) == GuardKind::ReadOnly ? "_ReadOnly" : "_Production");
                         });

// A script is cut where the server that runs it ends its literals and
// comments, including after a statement of the script changed the mode.
TEST_F(RunQuery, ScriptsAreCutWhereTheirServerCutsThem) {
    struct Case {
        std::string name;
        std::function<std::optional<model::ConnConfig>()> record;
        std::string script;
        std::vector<std::string> statements;
        // The rows of each statement that fetches rows, in order.
        std::vector<std::vector<model::Row>> rows;
    };
    const std::vector<Case> cases = {
        {"NoBackslashEscapes",
         [this] { return mariadb("runquery-cut-plain", NO_BACKSLASH_ESCAPES); },
         "SELECT 'a\\' AS s; SELECT 2 AS n",
         {"SELECT 'a\\' AS s", "SELECT 2 AS n"},
         {{{"a\\"}}, {{"2"}}}},
        {"DefaultMode",
         [this] { return mariadb("runquery-cut-default", DEFAULT_MODE); },
         "SELECT 'a\\';b' AS s; SELECT 2 AS n",
         {"SELECT 'a\\';b' AS s", "SELECT 2 AS n"},
         {{{"a';b"}}, {{"2"}}}},
        {"DashesWithoutBlank",
         [this] { return mariadb("runquery-cut-dashes", DEFAULT_MODE); },
         "SELECT 1 --'x';\nSELECT 2",
         {"SELECT 1 --'x'", "SELECT 2"},
         {{{"1"}}, {{"2"}}}},
        {"ModeSetByTheScript",
         [this] { return mariadb("runquery-cut-set", DEFAULT_MODE); },
         "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES'); SELECT 'a\\' AS s; SELECT 2 AS n",
         {"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", "SELECT 'a\\' AS s", "SELECT 2 AS n"},
         {{{"a\\"}}, {{"2"}}}},
        // The write check stops at the first statement that writes, so the
        // statements after the change of mode are cut by the run alone.
        {"ModeSetAfterAWrite",
         [this] { return mariadb("runquery-cut-set-late", DEFAULT_MODE); },
         "DO 1; SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES'); SELECT 'a\\' AS s; SELECT 2 AS n",
         {"DO 1", "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", "SELECT 'a\\' AS s",
          "SELECT 2 AS n"},
         {{}, {{"a\\"}}, {{"2"}}}},
        // The write check weighs double quotes read as names too, which cut
        // this script elsewhere; the run cuts it as its session reads it.
        {"DoubleQuotesWeighedBothWays",
         [this] { return mariadb("runquery-cut-quotes", DEFAULT_MODE); },
         "SELECT \"a\\\";b\" AS s; SELECT 2 AS n",
         {"SELECT \"a\\\";b\" AS s", "SELECT 2 AS n"},
         {{{"a\";b"}}, {{"2"}}}},
        {"Sqlite",
         [] {
             return std::optional(
                 sqlite_record("runquery-cut-lite", sqlite_path(fmt::format("runquery-cut-lite-{}", ::getpid()))));
         },
         "SELECT 'a\\' AS s; SELECT 2 AS n",
         {"SELECT 'a\\' AS s", "SELECT 2 AS n"},
         {{{"a\\"}}, {{"2"}}}},
        {"ClickHouse",
         [this] { return clickhouse("runquery-cut-ch"); },
         "SELECT 1 AS `a\\`;b`; SELECT 2 AS n",
         {"SELECT 1 AS `a\\`;b`", "SELECT 2 AS n"},
         {{{"1"}}, {{"2"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZC_REQUIRE_RECORD(record, c.record());
        connect(record);
        auto answer = run_query(record.id, c.script);
        ASSERT_TRUE(answer.results) << answer.error;
        std::vector<std::string> statements;
        std::vector<std::vector<model::Row>> rows;
        for (const auto& result : *answer.results) {
            statements.push_back(result.statement);
            if (!result.rows_affected) rows.push_back(result.rows);
        }
        EXPECT_EQ(statements, c.statements);
        EXPECT_EQ(rows, c.rows);
    }
    // The session that changed its mode goes back to its pool as it came.
    ZC_REQUIRE_RECORD(record, mariadb("runquery-cut-set", DEFAULT_MODE));
    auto after = run_query(record.id, "SELECT 'a\\';b'");
    ASSERT_TRUE(after.results) << after.error;
    EXPECT_EQ((*after.results)[0].rows, (std::vector<model::Row>{{"a';b"}}));
}

// A statement that changes the session's database or sql_mode changes what
// the same text means later in the script, as the server reads it.
TEST_F(RunQuery, LaterStatementsReadByTheDatabaseAndModeTheScriptSet) {
    struct Case {
        std::string name;
        std::string script;
        // The rows of each statement that fetches rows, in order.
        std::vector<std::vector<model::Row>> rows;
    };
    ZC_REQUIRE_RECORD(record, mariadb("runquery-switch"));
    const auto a = fmt::format("query_{}_switch_a", ::getpid());
    const auto b = fmt::format("query_{}_switch_b", ::getpid());
    connect(record);
    for (const auto& [name, value] : {std::pair{a, "a"}, std::pair{b, "b"}}) {
        for (const auto& sql :
             {"DROP DATABASE IF EXISTS " + name, "CREATE DATABASE " + name,
              "CREATE TABLE " + name + ".t (v VARCHAR(10))", "INSERT INTO " + name + ".t VALUES ('" + value + "')"}) {
            auto done = run(db::Broker::execute(open_conn(record.id), sql));
            ASSERT_TRUE(done) << sql << ": " << done.error();
        }
    }
    // Reopened with the first database as the connection's own.
    record.database = a;
    connect(record);
    const std::vector<Case> cases = {
        {"Use", "SELECT v FROM t; USE " + b + "; SELECT v FROM t", {{{"a"}}, {{"b"}}}},
        {"UseAndBack",
         "SELECT v FROM t; USE " + b + "; SELECT v FROM t; USE " + a + "; SELECT v FROM t",
         {{{"a"}}, {{"b"}}, {{"a"}}}},
        {"AnsiQuotes",
         "SELECT \"v\" FROM t; SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES'); SELECT \"v\" FROM t",
         {{{"v"}}, {{"a"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = run_query(record.id, c.script);
        ASSERT_TRUE(answer.results) << answer.error;
        std::vector<std::vector<model::Row>> rows;
        for (const auto& result : *answer.results)
            if (!result.rows_affected) rows.push_back(result.rows);
        EXPECT_EQ(rows, c.rows);
    }
    for (const auto& name : {a, b})
        run(db::Broker::execute(open_conn(record.id), "DROP DATABASE " + name));
}

// The history keeps no password whichever way the session reads the
// backslashes and double quotes around it, and a quote inside a name or a
// comment does not cut one in two. Nothing of these scripts runs: their first statement fails.
TEST_F(RunQuery, HistoryRedactsPasswordsAsTheSessionReadsThem) {
    struct Case {
        const char* port_key;
        std::string script;
        std::string stored;
    };
    const std::string failing = "SELECT * FROM runquery_no_such_table; ";
    const std::vector<Case> cases = {
        {NO_BACKSLASH_ESCAPES, failing + "SET PASSWORD FOR 'u'@'%' = 'a\\'; ALTER USER 'u'@'%' IDENTIFIED BY 'hunter2'",
         failing + "SET PASSWORD FOR '<redacted>'@'<redacted>' = '<redacted>'; ALTER USER '<redacted>'@'<redacted>' "
                   "IDENTIFIED BY '<redacted>'"},
        {NO_BACKSLASH_ESCAPES, failing + "CREATE USER 'u'@'%' IDENTIFIED BY 'p\\', 'v'@'%' IDENTIFIED BY 'hunter2'",
         failing + "CREATE USER 'u'@'%' IDENTIFIED BY '<redacted>', '<redacted>'@'<redacted>' IDENTIFIED BY "
                   "'<redacted>'"},
        {DEFAULT_MODE, failing + "CREATE USER u IDENTIFIED BY 'a', `it's`@'%' IDENTIFIED BY 'hunter2'",
         failing + "CREATE USER u IDENTIFIED BY '<redacted>', `it's`@'<redacted>' IDENTIFIED BY '<redacted>'"},
        {DEFAULT_MODE, failing + "SET PASSWORD FOR u -- don't\n= 'hunter2'",
         failing + "SET PASSWORD FOR u -- don'<redacted>'\n= '<redacted>'"},
        {DEFAULT_MODE, failing + "ALTER USER u IDENTIFIED BY 'it\\'s hunter2'",
         failing + "ALTER USER u IDENTIFIED BY '<redacted>'"},
        // A server with ANSI_QUOTES would read a user name there, which ends
        // at its second double quote; as a string it would leave the last
        // password outside every literal.
        {DEFAULT_MODE, failing + "SET PASSWORD FOR \"x\\\"@'%' = 'a\"b'; SET PASSWORD = 'hunter2'",
         failing + "SET PASSWORD FOR \"<redacted>\"b'<redacted>'<redacted>'<redacted>'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ZC_REQUIRE_RECORD(record, mariadb(std::string("runquery-secret-") + c.port_key, c.port_key));
        connect(record);
        auto answer = run_query(record.id, c.script);
        ASSERT_FALSE(answer.results);
        auto rows = history();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].sql, c.stored);
        EXPECT_EQ(rows[0].sql.find("hunter2"), std::string::npos);
    }
}

TEST_F(RunQuery, CancelStopsTheScriptAndIsRecorded) {
    ZC_REQUIRE_RECORD(record, mariadb("runquery-cancel"));
    connect(record);
    auto conn = open_conn(record.id);
    // It sleeps past every bound the test waits, so it ends only by the cancel.
    const std::string sleeper = fmt::format("SELECT SLEEP(600) AS runquery_{}", ::getpid());
    const std::string probe =
        fmt::format("SELECT count(*) FROM information_schema.processlist WHERE info = '{}'", sleeper);
    auto state = std::make_shared<CancelState>(m_io.get_executor());
    auto result = run(run_and_cancel(
        conn, m_commands.at("run_query").get(), m_commands.at("cancel_query").get(), m_ctx,
        body(record.id, "SELECT 1; " + sleeper + "; SELECT 2", "", false, "runquery-token"), probe, state));
    auto answer = answer_of(result);
    EXPECT_TRUE(state->seen) << "the statement was never seen on the server";
    EXPECT_FALSE(answer.results);
    EXPECT_EQ(answer.error, CANCELLED_ANSWER);
    EXPECT_TRUE(state->answer);

    auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "cancelled");
    EXPECT_EQ(rows[0].row_count, 0);
    EXPECT_EQ(rows[0].error, std::string(CANCELLED_ANSWER));

    // The kill reached the server: the statement leaves it, which the
    // server may finish a moment after the run has answered.
    EXPECT_TRUE(run(until_count_reads(conn, probe, "0")));
    // The token is gone once the run ended.
    zc_test::Bytes again = msg().arr(2).str(record.id).str("runquery-token");
    auto late = run(m_commands.at("cancel_query")->call(m_ctx, again));
    ASSERT_TRUE(late);
    EXPECT_EQ(*late, zc_test::Bytes{0xc2});
}

// The words of a run whose script leaves a transaction behind, as the query
// tab shows them and the history keeps them.
constexpr std::string_view ENDED_OPEN = "The script ended with a transaction still open, so the transaction was rolled "
                                        "back and none of its changes were kept. End the script with COMMIT to keep "
                                        "them.";
constexpr std::string_view ROLLED_BACK = "The transaction the script had open was rolled back, and none of its changes "
                                         "were kept.";
constexpr std::string_view NOTHING_OPEN = "COMMIT found no open transaction, so it committed nothing. A transaction "
                                          "does not outlast the run that opened it: one still open when a run ends is "
                                          "rolled back.";
constexpr std::string_view AUTOCOMMITTED = "COMMIT found no open transaction, so it committed nothing: each statement "
                                           "before it was committed as it ran.";
constexpr std::string_view ALREADY_ENDED = "COMMIT found no open transaction, so it committed nothing: the transaction "
                                           "opened before it in this script had already ended.";

std::string then(std::string_view first, std::string_view second) {
    return std::string(first) + "\n" + std::string(second);
}

// The rows of t (id, v) as the engine's own client prints them.
const std::vector<std::string> AS_MADE = {"1\t10", "2\t20"};
const std::vector<std::string> WITH_THIRD = {"1\t10", "2\t20", "3\t30"};

// The engines a script of a case runs on: both MySQL-protocol servers, or
// SQLite.
enum class Family { MySql, Sqlite };

// A script run on table t, holding AS_MADE, with a statement timeout when
// not 0: its answer (empty for success) and what t holds afterwards. The
// MySQL-protocol servers have a function add_row() that inserts (3, 30).
struct TransactionCase {
    const char* name;
    Family family;
    std::string script;
    std::uint32_t timeout_secs;
    std::string answer;
    std::vector<std::string> kept;
};

const std::vector<TransactionCase> TRANSACTION_CASES = {
    {"StartTransactionLeftOpen", Family::MySql,
     "START TRANSACTION; INSERT INTO t VALUES (3, 30); UPDATE t SET v = v + 1", 0, std::string(ENDED_OPEN), AS_MADE},
    {"AutocommitOffLeftOpen", Family::MySql, "SET autocommit = 0; INSERT INTO t VALUES (3, 30)", 0,
     std::string(ENDED_OPEN), AS_MADE},
    {"BeginLeftOpen", Family::MySql, "BEGIN; INSERT INTO t VALUES (3, 30)", 0, std::string(ENDED_OPEN), AS_MADE},
    // The user's own read of INNODB_TRX fills InnoDB's cache of it, which
    // the INSERT does not refresh.
    {"InnodbTrxReadBeforeTheWrite", Family::MySql,
     "START TRANSACTION; SELECT COUNT(*) FROM t; SELECT trx_rows_modified FROM information_schema.INNODB_TRX WHERE "
     "trx_mysql_thread_id = CONNECTION_ID(); INSERT INTO t (id, v) VALUES (3, 30)",
     0, std::string(ENDED_OPEN), AS_MADE},
    // A read that calls a stored function writes through it.
    {"ReadThatWritesThroughAFunction", Family::MySql, "START TRANSACTION; SELECT add_row()", 0, std::string(ENDED_OPEN),
     AS_MADE},
    {"SetThatWritesThroughAFunction", Family::MySql, "SET autocommit = 0; SET @r = add_row()", 0,
     std::string(ENDED_OPEN), AS_MADE},
    {"FailureInside", Family::MySql, "START TRANSACTION; INSERT INTO t VALUES (3, 30); INSERT INTO t VALUES (1, 0)", 0,
     then("Server error 23000: Duplicate entry '1' for key 'PRIMARY'", ROLLED_BACK), AS_MADE},
    {"TimeoutInside", Family::MySql, "START TRANSACTION; INSERT INTO t VALUES (3, 30); SELECT SLEEP(30)", 1,
     then(TIMEOUT_1S_ANSWER, ROLLED_BACK), AS_MADE},
    // DDL commits the transaction before it runs, even when it then fails.
    {"FailedDdlCommittedFirst", Family::MySql,
     "START TRANSACTION; INSERT INTO t VALUES (3, 30); CREATE TABLE t (a INT)", 0,
     "Server error 42S01: Table 't' already exists", WITH_THIRD},
    {"Committed", Family::MySql, "START TRANSACTION; INSERT INTO t VALUES (3, 30); COMMIT", 0, "", WITH_THIRD},
    // A COMMIT after statements that committed as they ran commits nothing
    // and loses nothing: the server answers OK and the script goes on.
    {"HabitualCommits",
     Family::MySql,
     "INSERT INTO t VALUES (3, 30); COMMIT; INSERT INTO t VALUES (4, 40); COMMIT",
     0,
     "",
     {"1\t10", "2\t20", "3\t30", "4\t40"}},
    {"CommitUnderLockTables",
     Family::MySql,
     "LOCK TABLES t WRITE; INSERT INTO t VALUES (3, 30); COMMIT; UNLOCK TABLES; UPDATE t SET v = 31 WHERE id = 3",
     0,
     "",
     {"1\t10", "2\t20", "3\t31"}},
    {"SecondCommit", Family::MySql, "START TRANSACTION; INSERT INTO t VALUES (3, 30); COMMIT; COMMIT", 0, "",
     WITH_THIRD},
    {"CommitAndChain", Family::MySql, "START TRANSACTION; INSERT INTO t VALUES (3, 30); COMMIT AND CHAIN", 0, "",
     WITH_THIRD},
    {"RollbackAndChain", Family::MySql, "START TRANSACTION; INSERT INTO t VALUES (3, 30); ROLLBACK AND CHAIN", 0, "",
     AS_MADE},
    {"ChainThenWriteLeftOpen", Family::MySql,
     "START TRANSACTION; INSERT INTO t VALUES (3, 30); COMMIT AND CHAIN; UPDATE t SET v = 0", 0,
     std::string(ENDED_OPEN), WITH_THIRD},
    {"OpenedOnly", Family::MySql, "START TRANSACTION", 0, "", AS_MADE},
    {"OpenedWithAComment", Family::MySql, "START TRANSACTION /* nothing yet */", 0, "", AS_MADE},
    {"ReadOnlyTransaction", Family::MySql, "START TRANSACTION READ ONLY; SELECT COUNT(*) FROM t", 0, "", AS_MADE},
    {"ReadOfNoTableLeftOpen", Family::MySql, "START TRANSACTION; SELECT 1", 0, "", AS_MADE},
    {"SnapshotReadsLeftOpen", Family::MySql,
     "START TRANSACTION WITH CONSISTENT SNAPSHOT; SELECT COUNT(*) FROM t; SELECT SUM(v) FROM t", 0, "", AS_MADE},
    {"AutocommitOffReadsLeftOpen", Family::MySql, "SET autocommit = 0; SELECT COUNT(*) FROM t", 0, "", AS_MADE},
    {"LockingReadLeftOpen", Family::MySql, "START TRANSACTION; SELECT * FROM t FOR UPDATE", 0, "", AS_MADE},
    {"UpdateOfNoRowLeftOpen", Family::MySql, "START TRANSACTION; UPDATE t SET v = 0 WHERE id = 99", 0, "", AS_MADE},
    {"ReadsThenWriteLeftOpen", Family::MySql,
     "START TRANSACTION; SELECT COUNT(*) FROM t; UPDATE t SET v = v + 1 WHERE id = 2", 0, std::string(ENDED_OPEN),
     AS_MADE},
    {"CommentAfterTheCommit", Family::MySql, "BEGIN; INSERT INTO t VALUES (3, 30); COMMIT; -- done", 0, "", WITH_THIRD},
    {"CommentLineAfterTheLast",
     Family::MySql,
     "UPDATE t SET v = v + 1 WHERE id = 1;\n-- next",
     0,
     "",
     {"1\t11", "2\t20"}},
    {"BlockCommentAfterTheLast", Family::MySql, "SELECT 1; /* x */", 0, "", AS_MADE},
    // A statement that fails opens nothing: the transaction open before it
    // goes on, with the change it holds.
    {"FailedXaStartInside", Family::MySql, "START TRANSACTION; INSERT INTO t VALUES (3, 30); XA START 'x'", 0,
     then("Server error XAE09: XAER_OUTSIDE: Some work is done outside global transaction", ROLLED_BACK), AS_MADE},
    // The server undoes a failed statement whole, though its counters count
    // the row it tried: the transaction held nothing to lose.
    {"ReadThenFailureInside", Family::MySql, "START TRANSACTION; SELECT COUNT(*) FROM t; INSERT INTO t VALUES (1, 0)",
     0, "Server error 23000: Duplicate entry '1' for key 'PRIMARY'", AS_MADE},
    {"UpdateOfNoRowThenFailureInside", Family::MySql,
     "START TRANSACTION; UPDATE t SET v = 0 WHERE id = 99; INSERT INTO t VALUES (1, 0)", 0,
     "Server error 23000: Duplicate entry '1' for key 'PRIMARY'", AS_MADE},
    {"UpdatesOfNoRowThenFailureInside", Family::MySql,
     "START TRANSACTION; UPDATE t SET v = 0 WHERE id = 99; UPDATE t SET v = 1 WHERE id = 98; UPDATE t SET v = 2 "
     "WHERE id > 50; INSERT INTO t VALUES (1, 0)",
     0, "Server error 23000: Duplicate entry '1' for key 'PRIMARY'", AS_MADE},
    {"UpdatesOfNoRowLeftOpen", Family::MySql,
     "START TRANSACTION; UPDATE t SET v = 0 WHERE id = 99; UPDATE t SET v = 1 WHERE id = 98", 0, "", AS_MADE},
    // A row found but given its own value is no change.
    {"UpdateToTheSameValueThenFailureInside", Family::MySql,
     "START TRANSACTION; UPDATE t SET v = v WHERE id = 1; INSERT INTO t VALUES (1, 0)", 0,
     "Server error 23000: Duplicate entry '1' for key 'PRIMARY'", AS_MADE},
    // An UPDATE that matches no row may still write through a function it
    // calls (to another table than its own, which the server requires).
    {"FunctionWriteInAnUpdateOfNoRowThenFailureInside", Family::MySql,
     "CREATE TEMPORARY TABLE u (x INT); INSERT INTO u VALUES (1); START TRANSACTION; UPDATE u SET x = 0 WHERE "
     "add_row() = 0; INSERT INTO t VALUES (1, 0)",
     0, then("Server error 23000: Duplicate entry '1' for key 'PRIMARY'", ROLLED_BACK), AS_MADE},
    {"FailureOpensTheTransaction", Family::MySql, "SET autocommit = 0; INSERT INTO t VALUES (1, 0)", 0,
     "Server error 23000: Duplicate entry '1' for key 'PRIMARY'", AS_MADE},
    {"FunctionWriteThenFailureInside", Family::MySql,
     "START TRANSACTION; SELECT add_row(); SELECT COUNT(*) FROM t; INSERT INTO t VALUES (1, 0)", 0,
     then("Server error 23000: Duplicate entry '1' for key 'PRIMARY'", ROLLED_BACK), AS_MADE},
    {"BeginLeftOpen", Family::Sqlite, "BEGIN; INSERT INTO t VALUES (3, 30); UPDATE t SET v = v + 1", 0,
     std::string(ENDED_OPEN), AS_MADE},
    {"BeginTransactionLeftOpen", Family::Sqlite, "BEGIN TRANSACTION; INSERT INTO t VALUES (3, 30)", 0,
     std::string(ENDED_OPEN), AS_MADE},
    {"SavepointLeftOpen", Family::Sqlite, "SAVEPOINT s; INSERT INTO t VALUES (3, 30)", 0, std::string(ENDED_OPEN),
     AS_MADE},
    // SQLite keeps DDL in the transaction, and its count of changes does not
    // see it.
    {"DdlLeftOpen", Family::Sqlite, "BEGIN; DELETE FROM t WHERE id = 99; ALTER TABLE t ADD COLUMN w INTEGER", 0,
     std::string(ENDED_OPEN), AS_MADE},
    {"FailureInside", Family::Sqlite, "BEGIN; INSERT INTO t VALUES (3, 30); INSERT INTO t VALUES (1, 0)", 0,
     then("Server error 1555: UNIQUE constraint failed: t.id", ROLLED_BACK), AS_MADE},
    {"TimeoutInside", Family::Sqlite,
     "BEGIN; INSERT INTO t VALUES (3, 30); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT "
     "count(*) FROM c",
     1, then(TIMEOUT_1S_ANSWER, ROLLED_BACK), AS_MADE},
    {"Committed", Family::Sqlite, "BEGIN; INSERT INTO t VALUES (3, 30); COMMIT", 0, "", WITH_THIRD},
    // SQLite fails a COMMIT that finds no transaction; the run says why.
    {"HabitualCommit", Family::Sqlite, "INSERT INTO t VALUES (3, 30); COMMIT", 0, std::string(AUTOCOMMITTED),
     WITH_THIRD},
    {"SecondEnd", Family::Sqlite, "BEGIN; INSERT INTO t VALUES (3, 30); END; END", 0, std::string(ALREADY_ENDED),
     WITH_THIRD},
    {"ReadInside", Family::Sqlite, "BEGIN; SELECT COUNT(*) FROM t", 0, "", AS_MADE},
    {"ImmediateReadLeftOpen", Family::Sqlite, "BEGIN IMMEDIATE; SELECT COUNT(*) FROM t", 0, "", AS_MADE},
    {"SavepointReadLeftOpen", Family::Sqlite, "SAVEPOINT s; SELECT COUNT(*) FROM t", 0, "", AS_MADE},
    {"UpdateOfNoRowLeftOpen", Family::Sqlite, "BEGIN IMMEDIATE; UPDATE t SET v = 0 WHERE id = 99", 0, "", AS_MADE},
    {"OpenedOnly", Family::Sqlite, "BEGIN IMMEDIATE", 0, "", AS_MADE},
    {"CommentAfterTheCommit", Family::Sqlite, "BEGIN; INSERT INTO t VALUES (3, 30); COMMIT; -- done", 0, "",
     WITH_THIRD},
    {"CommentLineAfterTheLast",
     Family::Sqlite,
     "UPDATE t SET v = v + 1 WHERE id = 1;\n-- next",
     0,
     "",
     {"1\t11", "2\t20"}},
    {"BlockCommentAfterTheLast", Family::Sqlite, "SELECT 1; /* x */", 0, "", AS_MADE},
    {"FailedBeginInside", Family::Sqlite, "BEGIN; INSERT INTO t VALUES (3, 30); BEGIN", 0,
     then("Server error 1: cannot start a transaction within a transaction", ROLLED_BACK), AS_MADE},
    {"ReadThenFailureInside", Family::Sqlite, "BEGIN; SELECT COUNT(*) FROM t; INSERT INTO t VALUES (1, 0)", 0,
     "Server error 1555: UNIQUE constraint failed: t.id", AS_MADE},
    // ON CONFLICT FAIL keeps the rows a statement changed before the one
    // that failed: in the transaction, which is then rolled back, and
    // committed without one.
    {"FailKeepsEarlierRowsInside", Family::Sqlite, "BEGIN; INSERT OR FAIL INTO t VALUES (3, 30), (1, 0)", 0,
     then("Server error 1555: UNIQUE constraint failed: t.id", ROLLED_BACK), AS_MADE},
    {"FailKeepsEarlierRows", Family::Sqlite, "INSERT OR FAIL INTO t VALUES (3, 30), (1, 0)", 0,
     "Server error 1555: UNIQUE constraint failed: t.id", WITH_THIRD},
};

// The service a script runs on.
enum class TransactionService { MariaDb, ZeradEza, Sqlite };

struct TransactionRun {
    TransactionCase script;
    TransactionService service;
};

std::string service_name(TransactionService service) {
    switch (service) {
    case TransactionService::MariaDb:
        return "MariaDb";
    case TransactionService::ZeradEza:
        return "ZeradEza";
    case TransactionService::Sqlite:
        return "Sqlite";
    }
    return "";
}

void PrintTo(const TransactionRun& c, std::ostream* out) {
    *out << service_name(c.service) << c.script.name;
}

std::vector<TransactionRun> transaction_runs() {
    std::vector<TransactionRun> runs;
    for (const auto& script : TRANSACTION_CASES) {
        if (script.family == Family::Sqlite) {
            runs.push_back({script, TransactionService::Sqlite});
            continue;
        }
        runs.push_back({script, TransactionService::MariaDb});
        runs.push_back({script, TransactionService::ZeradEza});
    }
    return runs;
}

// t as AS_MADE on one service, the engine's own client on it, and runs of
// scripts through run_query on a pool of one session.
class TransactionTable : public RunQuery {
protected:
    // A MariaDB time-out stops its statement with a KILL sent on another
    // session of the pool, which a pool of one does not have.
    TransactionTable(TransactionService service, std::uint32_t timeout_secs)
        : RunQuery(service != TransactionService::Sqlite && timeout_secs != 0 ? db::PoolSettings{}
                                                                              : zc_test::one_session_pool()),
          m_service(service) {}

    void TearDown() override {
        // A prepared XA transaction holds its locks on t past any session.
        if (!m_xid.empty()) commands::mariadb_client(port_key(), "XA ROLLBACK " + m_xid);
        if (!m_database.empty()) commands::mariadb_client(port_key(), "DROP DATABASE IF EXISTS " + m_database);
    }

    const char* port_key() const {
        return m_service == TransactionService::ZeradEza ? "ZC_ZERADEZA_PORT" : "ZC_MARIADB_PORT";
    }

    // Connects the service with t made as AS_MADE; false when the service
    // is missing.
    bool open_table(std::uint32_t timeout_secs) {
        std::optional<model::ConnConfig> record;
        if (m_service == TransactionService::Sqlite) {
            m_path = sqlite_path(fmt::format("runquery-txn-{}", ::getpid()));
            record = sqlite_record("runquery-txn", m_path);
        } else {
            record = mariadb("runquery-txn", port_key());
            if (!record) return false;
            m_database = fmt::format("query_{}_txn", ::getpid());
            commands::mariadb_lines(port_key(), "DROP DATABASE IF EXISTS " + m_database + "; CREATE DATABASE " +
                                                    m_database + "; CREATE TABLE " + m_database +
                                                    ".t (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
            record->database = m_database;
        }
        make_table();
        record->statement_timeout_secs = timeout_secs;
        connect(*record);
        m_id = record->id;
        if (!m_database.empty()) {
            // One statement with a body of several: sent whole, as the
            // client's line splitting would cut it.
            // Called once per row of a scan, it adds its row once.
            auto made = run(zc_test::execute_each(
                open_conn(m_id), {"CREATE FUNCTION add_row() RETURNS INT MODIFIES SQL DATA BEGIN INSERT IGNORE INTO t "
                                  "VALUES (3, 30); RETURN 1; END"}));
            EXPECT_TRUE(made.empty()) << made.front();
        }
        return true;
    }

    // t holding AS_MADE again.
    void make_table() {
        if (m_service == TransactionService::Sqlite) {
            client("DROP TABLE IF EXISTS t; CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER NOT NULL); INSERT INTO "
                   "t VALUES (1, 10), (2, 20)");
        } else {
            client("DELETE FROM t; INSERT INTO t VALUES (1, 10), (2, 20)");
        }
    }

    // What the engine's own client prints for `sql`, on the file or in the
    // case's database.
    std::vector<std::string> client(const std::string& sql) {
        if (m_service == TransactionService::Sqlite) return commands::sqlite_lines(m_path, sql);
        return commands::mariadb_lines(port_key(), "USE " + m_database + "; " + sql);
    }

    // The script run by the engine's own client on a session of its own,
    // which it ends when the script stops: at its end, or at its first
    // failure, as the program's run stops there.
    void client_runs(const std::string& script) {
        if (m_service == TransactionService::Sqlite) {
            zc_test::shell("sqlite3 -batch -bail " + zc_test::shell_quote(m_path) + " " + zc_test::shell_quote(script) +
                           " >/dev/null 2>&1");
        } else {
            commands::mariadb_client(port_key(), "USE " + m_database + "; " + script);
        }
    }

    std::vector<std::string> rows_of_t() { return client("SELECT id, v FROM t ORDER BY id"); }

    TransactionService m_service;
    // An XA transaction the test may leave prepared.
    std::string m_xid;
    std::string m_path;
    std::string m_database;
    std::string m_id;
};

// The parameter comes first, so the pool can be chosen by it.
class RunQueryTransactions : public testing::WithParamInterface<TransactionRun>, public TransactionTable {
protected:
    RunQueryTransactions() : TransactionTable(GetParam().service, GetParam().script.timeout_secs) {}
};

TEST_P(RunQueryTransactions, TheRunSaysWhatItKeptAsTheEnginesOwnClientKeepsIt) {
    const auto& c = GetParam().script;
    if (!open_table(c.timeout_secs)) {
        if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
        GTEST_SKIP();
    }
    auto answer = run_query(m_id, c.script);
    EXPECT_EQ(answer.error, c.answer);
    EXPECT_EQ(answer.results.has_value(), c.answer.empty());
    // The run after it waits for the session the script gave back, which
    // the rollback came with.
    auto commit = run_query(m_id, "COMMIT");
    EXPECT_EQ(commit.error, NOTHING_OPEN);
    EXPECT_EQ(rows_of_t(), c.kept);

    auto rows = history();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, "error");
    EXPECT_EQ(rows[0].error, std::string(NOTHING_OPEN));
    const bool timed_out = c.answer.starts_with("QUERY_TIMEOUT: ");
    EXPECT_EQ(rows[1].status, c.answer.empty() ? "ok" : timed_out ? "cancelled" : "error");
    EXPECT_EQ(rows[1].error, c.answer.empty() ? std::nullopt : std::optional<std::string>(c.answer));

    // The engine's own client keeps what the run kept (it has no time-out).
    if (c.timeout_secs == 0) {
        make_table();
        client_runs(c.script);
        EXPECT_EQ(rows_of_t(), c.kept) << "as the engine's own client ran it";
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, RunQueryTransactions, testing::ValuesIn(transaction_runs()),
                         [](const auto& info) { return service_name(info.param.service) + info.param.script.name; });

class RunQueryMySqlTransactions : public testing::WithParamInterface<TransactionService>, public TransactionTable {
protected:
    RunQueryMySqlTransactions() : TransactionTable(GetParam(), 0) {}
};

// A prepared XA transaction outlasts the session, holding its changes,
// until a later XA COMMIT commits it; nothing of it was rolled back.
TEST_P(RunQueryMySqlTransactions, APreparedXaTransactionStaysUntilItIsCommitted) {
    if (!open_table(0)) {
        if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
        GTEST_SKIP();
    }
    // The servers are shared by the suites running at once.
    const std::string xid = fmt::format("'zc-{}'", ::getpid());
    m_xid = xid;
    auto answer =
        run_query(m_id, fmt::format("XA START {0}; INSERT INTO t VALUES (3, 30); XA END {0}; XA PREPARE {0}", xid));
    EXPECT_EQ(answer.error,
              fmt::format("The XA transaction {0} that the script prepared is still there after the run, with its "
                          "changes and its locks, until XA COMMIT {0} commits it or XA ROLLBACK {0} ends it.",
                          xid));
    EXPECT_EQ(rows_of_t(), AS_MADE);
    const auto recovered = client("XA RECOVER");
    EXPECT_TRUE(std::any_of(recovered.begin(), recovered.end(), [&](const std::string& line) {
        return line.find(xid.substr(1, xid.size() - 2)) != std::string::npos;
    })) << "XA RECOVER does not list it";

    auto commit = run_query(m_id, "XA COMMIT " + xid);
    EXPECT_TRUE(commit.results) << commit.error;
    if (commit.results) m_xid.clear();
    EXPECT_EQ(rows_of_t(), WITH_THIRD);
}

// Another session reading INNODB_TRX as the script runs, as a monitoring
// tool does, keeps InnoDB's cache of it from showing the script's INSERT.
TEST_P(RunQueryMySqlTransactions, AMonitorReadingInnodbTrxLeavesTheAnswerTrue) {
    if (!open_table(0)) {
        if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
        GTEST_SKIP();
    }
    auto record = mariadb("runquery-monitor", port_key());
    ASSERT_TRUE(record);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread monitor([&] {
        zc_test::BareMysql session(*record, zc_test::BareSession::Plain);
        while (!stop.load() && !session.error()) {
            session.rows("SELECT trx_mysql_thread_id, trx_rows_modified FROM information_schema.INNODB_TRX");
            ++reads;
        }
    });
    // The monitor is reading before the script starts.
    while (reads.load() == 0)
        std::this_thread::yield();
    auto answer = run_query(m_id, "START TRANSACTION WITH CONSISTENT SNAPSHOT; SELECT COUNT(*) FROM t; SELECT "
                                  "SLEEP(0.8); INSERT INTO t VALUES (3, 30)");
    stop = true;
    monitor.join();
    EXPECT_EQ(answer.error, ENDED_OPEN);
    EXPECT_EQ(rows_of_t(), AS_MADE);
}

// The session's count of the SHOW STATUS statements it ran, from a result
// of a script that read it; nothing when the result holds no such count.
std::optional<std::uint64_t> shows_counted(const tools::query::ResultSet& result) {
    if (result.rows.size() != 1 || result.rows.front().size() != 2 || !result.rows.front()[1]) return std::nullopt;
    return std::stoull(*result.rows.front()[1]);
}

// A transaction of UPDATEs whose replies say they matched no row holds no
// change without the session's count being read before each: the count
// the transaction starts from is read once, and again only after an UPDATE
// whose reply cannot tell (one that calls a function).
TEST_P(RunQueryMySqlTransactions, UpdatesOfNoRowReadTheCountOnlyWhereTheirRepliesCannotTell) {
    if (!open_table(0)) {
        if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
        GTEST_SKIP();
    }
    const std::string count = "SHOW SESSION STATUS LIKE 'Com_show_status'";
    std::string script = count + "; START TRANSACTION";
    for (int id = 100; id < 110; ++id)
        script += fmt::format("; UPDATE t SET v = 0 WHERE id = {}", id);
    script += "; UPDATE t SET v = ABS(v) WHERE id = 99; UPDATE t SET v = 0 WHERE id = 98; " + count + "; COMMIT";
    auto answer = run_query(m_id, script);
    ASSERT_TRUE(answer.results) << answer.error;
    ASSERT_GE(answer.results->size(), 2u);
    const auto first = shows_counted(answer.results->front());
    const auto last = shows_counted(answer.results->at(answer.results->size() - 2));
    ASSERT_TRUE(first && last);
    // The count at the start, the one after the UPDATE that calls ABS, and
    // the script's own last SHOW.
    EXPECT_EQ(*last - *first, 3u);
    EXPECT_EQ(rows_of_t(), AS_MADE);
}

INSTANTIATE_TEST_SUITE_P(Servers, RunQueryMySqlTransactions,
                         testing::Values(TransactionService::MariaDb, TransactionService::ZeradEza),
                         [](const auto& info) { return service_name(info.param); });

TEST_F(RunQuery, CancelInsideATransactionSaysItWasRolledBack) {
    ZC_REQUIRE_RECORD(record, mariadb("runquery-cancel-txn"));
    record.database = fmt::format("query_{}_cancel", ::getpid());
    commands::mariadb_lines("ZC_MARIADB_PORT", "DROP DATABASE IF EXISTS " + record.database + "; CREATE DATABASE " +
                                                   record.database + "; CREATE TABLE " + record.database +
                                                   ".t (id INT PRIMARY KEY) ENGINE=InnoDB");
    connect(record);
    auto conn = open_conn(record.id);
    const std::string sleeper = fmt::format("SELECT SLEEP(600) AS runquery_txn_{}", ::getpid());
    const std::string probe =
        fmt::format("SELECT count(*) FROM information_schema.processlist WHERE info = '{}'", sleeper);
    auto state = std::make_shared<CancelState>(m_io.get_executor());
    auto result = run(run_and_cancel(
        conn, m_commands.at("run_query").get(), m_commands.at("cancel_query").get(), m_ctx,
        body(record.id, "START TRANSACTION; INSERT INTO t VALUES (1); " + sleeper, "", false, "runquery-token"), probe,
        state));
    EXPECT_TRUE(state->seen) << "the statement was never seen on the server";
    // The marker stays first; the words on the transaction follow.
    EXPECT_EQ(answer_of(result).error, then(CANCELLED_ANSWER, ROLLED_BACK));
    EXPECT_EQ(commands::mariadb_lines("ZC_MARIADB_PORT", "SELECT COUNT(*) FROM " + record.database + ".t"),
              std::vector<std::string>{"0"});
    EXPECT_TRUE(run(until_count_reads(conn, probe, "0")));
    commands::mariadb_lines("ZC_MARIADB_PORT", "DROP DATABASE " + record.database);
}

} // namespace
} // namespace zeradeza_client::operations
