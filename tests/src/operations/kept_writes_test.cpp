// Scripts run through run_query whose transaction writes a table m of an
// engine that cannot roll back (MyISAM, Aria without transactions, MEMORY)
// against InnoDB, on both MySQL-protocol test servers: a transaction left
// open, a failure, a timeout or a cancel inside one, a ROLLBACK, and a
// trigger that writes m. Each answer is compared with what the mariadb client
// reads from the tables afterwards, and the tables with what the mariadb
// client keeps when it runs the script itself. InnoDB keeps its answers as
// they were; the others name m, its engine and the statements whose writes
// it kept, or say plainly that a table the run cannot name kept them.
#include "cancel_driver.hpp"
#include "run_query_fixture.hpp"
#include "zc_test/session_leftover.hpp"

#include "../commands/mariadb_client.hpp"

#include <fmt/args.h>
#include <fmt/format.h>

#include <ostream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace zeradeza_client::operations {
namespace {

using Lines = std::vector<std::string>;

// The engine of m in a case.
struct KeptEngine {
    const char* name;
    const char* options;
    // As the catalogue names it; empty for the engine that rolls back.
    const char* kept_by;
};

void PrintTo(const KeptEngine& engine, std::ostream* out) {
    *out << engine.name;
}

const KeptEngine KEPT_ENGINES[] = {
    {"InnoDb", "ENGINE=InnoDB", ""},
    {"MyIsam", "ENGINE=MyISAM", "MyISAM"},
    {"Aria", "ENGINE=Aria TRANSACTIONAL=0", "Aria"},
    {"Memory", "ENGINE=MEMORY", "MEMORY"},
};

const commands::MariaDbServer KEPT_SERVERS[] = {{"MariaDb", "ZC_MARIADB_PORT"}, {"ZeradEza", "ZC_ZERADEZA_PORT"}};

constexpr std::string_view KEPT_TIMEOUT = "QUERY_TIMEOUT: stopped after 1s — this connection's statement timeout. "
                                          "Raise or clear it in the connection settings if the query needs longer.";
constexpr std::string_view KEPT_CANCELLED = "QUERY_CANCELLED: the query was cancelled.";
constexpr std::string_view DUPLICATE_ONE = "Server error 23000: Duplicate entry '1' for key 'PRIMARY'";
// The words on a transaction that InnoDB undid whole, as they were.
constexpr std::string_view OPEN_AT_END =
    "The script ended with a transaction still open, so the transaction was rolled "
    "back and none of its changes were kept. End the script with COMMIT to keep "
    "them.";
constexpr std::string_view UNDONE = "The transaction the script had open was rolled back, and none of its changes "
                                    "were kept.";
// Their forms where the transaction wrote m, which kept it.
constexpr std::string_view OPEN_AT_END_KEPT_ALL = "The script ended with a transaction still open, so the transaction "
                                                  "was rolled back, but it had changed only tables that cannot roll "
                                                  "back, and they kept every change.";
constexpr std::string_view OPEN_AT_END_KEPT_PART = "The script ended with a transaction still open, so the "
                                                   "transaction was rolled back, except for its changes to tables "
                                                   "that cannot roll back. End the script with COMMIT to keep all of "
                                                   "its changes.";
constexpr std::string_view UNDONE_KEPT_ALL = "The transaction the script had open was rolled back, but it had "
                                             "changed only tables that cannot roll back, and they kept every change.";
constexpr std::string_view UNDONE_KEPT_PART = "The transaction the script had open was rolled back, except for its "
                                              "changes to tables that cannot roll back.";
constexpr std::string_view ROLLBACK_WARNED = "did not undo everything: the server warned \"Some non-transactional "
                                             "changed tables couldn't be rolled back\" (1196), so the script stopped "
                                             "there.";
// m kept what the statements named wrote: "{m}" and "{engine}" are filled in.
constexpr std::string_view M_KEPT_2 = "Not rolled back: {m} uses the {engine} engine, which cannot roll back, so it "
                                      "kept what statement 2 wrote into it.";
// Statement 2 wrote m behind a trigger or a view.
constexpr std::string_view UNNAMED_KEPT_2 = "Not rolled back: statement 2 wrote into a table that cannot roll back, "
                                            "which kept what it wrote; the run cannot tell which table.";

std::string lines_of(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const auto line : lines) {
        if (!text.empty()) text += "\n";
        text += line;
    }
    return text;
}

// A script run on m (id, v), holding (1, 10), and i (id), empty and InnoDB,
// with a statement timeout when not 0: the answers and what m and i hold
// afterwards, on InnoDB and on an engine that keeps what is written. "{db}"
// in a script is the case's database; "{m}" and "{engine}" in an answer
// are m as answers name it and its engine.
struct KeptCase {
    const char* name;
    std::string script;
    std::uint32_t timeout_secs;
    // Statements run first, by the mariadb client.
    std::string setup;
    std::string undone_answer;
    Lines undone_m;
    Lines undone_i;
    std::string kept_answer;
    Lines kept_m;
    Lines kept_i;
};

const Lines M_AS_MADE = {"1\t10"};

const std::vector<KeptCase> KEPT_CASES = {
    {"LeftOpen",
     "START TRANSACTION; INSERT INTO m VALUES (2, 20)",
     0,
     "",
     std::string(OPEN_AT_END),
     M_AS_MADE,
     {},
     lines_of({OPEN_AT_END_KEPT_ALL, M_KEPT_2}),
     {"1\t10", "2\t20"},
     {}},
    {"LeftOpenAfterInnodbWrites",
     "START TRANSACTION; INSERT INTO m VALUES (2, 20); INSERT INTO i VALUES (1); UPDATE m SET v = 11 WHERE id = 1",
     0,
     "",
     std::string(OPEN_AT_END),
     M_AS_MADE,
     {},
     lines_of({OPEN_AT_END_KEPT_PART, "Not rolled back: {m} uses the {engine} engine, which cannot roll back, so it "
                                      "kept what statements 2 and 4 wrote into it."}),
     {"1\t11", "2\t20"},
     {}},
    // With autocommit off, a write into a table that cannot roll back opens
    // no transaction that the server reports, nor one a rollback could undo.
    {"AutocommitOffOnlyKept",
     "SET autocommit = 0; INSERT INTO m VALUES (2, 20)",
     0,
     "",
     std::string(OPEN_AT_END),
     M_AS_MADE,
     {},
     "",
     {"1\t10", "2\t20"},
     {}},
    // The transaction it is part of opens at the next write that can roll
    // back.
    {"AutocommitOffLeftOpen",
     "SET autocommit = 0; INSERT INTO m VALUES (2, 20); INSERT INTO i VALUES (2)",
     0,
     "",
     std::string(OPEN_AT_END),
     M_AS_MADE,
     {},
     lines_of({OPEN_AT_END_KEPT_PART, M_KEPT_2}),
     {"1\t10", "2\t20"},
     {}},
    // Named by its database from another one selected.
    {"QualifiedLeftOpen",
     "USE information_schema; START TRANSACTION; INSERT INTO {db}.m VALUES (3, 30)",
     0,
     "",
     std::string(OPEN_AT_END),
     M_AS_MADE,
     {},
     lines_of({OPEN_AT_END_KEPT_ALL, "Not rolled back: {m} uses the {engine} engine, which cannot roll back, so it "
                                     "kept what statement 3 wrote into it."}),
     {"1\t10", "3\t30"},
     {}},
    {"FailureInside",
     "START TRANSACTION; INSERT INTO m VALUES (2, 20); INSERT INTO i VALUES (1); INSERT INTO i VALUES (1)",
     0,
     "",
     lines_of({DUPLICATE_ONE, UNDONE}),
     M_AS_MADE,
     {},
     lines_of({DUPLICATE_ONE, UNDONE_KEPT_PART, M_KEPT_2}),
     {"1\t10", "2\t20"},
     {}},
    // The failing statement itself wrote m before the row it failed on.
    {"FailureInTheKeptTable",
     "START TRANSACTION; INSERT INTO i VALUES (1); INSERT INTO m VALUES (4, 40), (1, 0)",
     0,
     "",
     lines_of({DUPLICATE_ONE, UNDONE}),
     M_AS_MADE,
     {},
     lines_of({DUPLICATE_ONE, UNDONE_KEPT_PART,
               "Not rolled back: {m} uses the {engine} engine, which cannot roll back, so it kept what statement 3 "
               "wrote into it."}),
     {"1\t10", "4\t40"},
     {}},
    {"TimeoutInside",
     "START TRANSACTION; INSERT INTO m VALUES (2, 20); SELECT SLEEP(30)",
     1,
     "",
     lines_of({KEPT_TIMEOUT, UNDONE}),
     M_AS_MADE,
     {},
     lines_of({KEPT_TIMEOUT, UNDONE_KEPT_ALL, M_KEPT_2}),
     {"1\t10", "2\t20"},
     {}},
    // The statements after a ROLLBACK that kept changes do not run.
    {"Rollback",
     "START TRANSACTION; INSERT INTO m VALUES (2, 20); ROLLBACK; INSERT INTO i VALUES (5)",
     0,
     "",
     "",
     M_AS_MADE,
     {"5"},
     lines_of({"Statement 3 (ROLLBACK) " + std::string(ROLLBACK_WARNED), M_KEPT_2}),
     {"1\t10", "2\t20"},
     {}},
    {"RollbackToSavepoint",
     "START TRANSACTION; INSERT INTO i VALUES (6); SAVEPOINT s; INSERT INTO m VALUES (6, 60); ROLLBACK TO SAVEPOINT "
     "s; COMMIT",
     0,
     "",
     "",
     M_AS_MADE,
     {"6"},
     lines_of({"Statement 5 (ROLLBACK TO SAVEPOINT s) " + std::string(ROLLBACK_WARNED), UNDONE_KEPT_PART,
               "Not rolled back: {m} uses the {engine} engine, which cannot roll back, so it kept what statement 4 "
               "wrote into it."}),
     {"1\t10", "6\t60"},
     {}},
    // What a trigger wrote no statement names.
    {"TriggerWritesIt",
     "START TRANSACTION; INSERT INTO i VALUES (9)",
     0,
     "CREATE TRIGGER i_into_m AFTER INSERT ON i FOR EACH ROW INSERT INTO m VALUES (NEW.id + 100, 0)",
     std::string(OPEN_AT_END),
     M_AS_MADE,
     {},
     lines_of({OPEN_AT_END_KEPT_PART, UNNAMED_KEPT_2}),
     {"1\t10", "109\t0"},
     {}},
    // The catalogue gives a view no engine: the table behind it goes unnamed.
    {"ViewOfIt",
     "START TRANSACTION; INSERT INTO mv VALUES (2, 20)",
     0,
     "CREATE VIEW mv AS SELECT id, v FROM m",
     std::string(OPEN_AT_END),
     M_AS_MADE,
     {},
     lines_of({OPEN_AT_END_KEPT_ALL, UNNAMED_KEPT_2}),
     {"1\t10", "2\t20"},
     {}},
    // Each table that kept a write is named, in the order the script first
    // wrote it, with the statements that wrote it.
    {"TwoTablesLeftOpen",
     "START TRANSACTION; INSERT INTO n VALUES (5, 50); INSERT INTO m VALUES (2, 20); DELETE FROM n; SELECT 1",
     0,
     "CREATE TABLE n LIKE m",
     std::string(OPEN_AT_END),
     M_AS_MADE,
     {},
     lines_of({OPEN_AT_END_KEPT_ALL,
               "Not rolled back: `{db}`.`n` uses the {engine} engine, which cannot roll back, so it kept what "
               "statements 2 and 4 wrote into it.",
               "Not rolled back: {m} uses the {engine} engine, which cannot roll back, so it kept what statement 3 "
               "wrote into it."}),
     {"1\t10", "2\t20"},
     {}},
    {"Committed",
     "START TRANSACTION; INSERT INTO m VALUES (2, 20); INSERT INTO i VALUES (2); COMMIT",
     0,
     "",
     "",
     {"1\t10", "2\t20"},
     {"2"},
     "",
     {"1\t10", "2\t20"},
     {"2"}},
};

void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.name;
}

// m of one engine and i on one server, in a database of the test's own, and
// runs through run_query.
class KeptTablesRun : public RunQuery {
protected:
    KeptTablesRun(commands::MariaDbServer server, KeptEngine engine, db::PoolSettings pool)
        : RunQuery(pool), m_server(server), m_engine(engine) {}

    void TearDown() override {
        if (!m_database.empty()) commands::mariadb_client(m_server.port_key, "DROP DATABASE IF EXISTS " + m_database);
    }

    bool keeps() const { return *m_engine.kept_by != '\0'; }

    // Connects with m and i made anew; false when the service is missing.
    bool open_tables(std::uint32_t timeout_secs, const std::string& setup) {
        auto record = mariadb("kept-writes", m_server.port_key);
        if (!record) return false;
        m_database = fmt::format("query_{}_kept", ::getpid());
        make_tables(setup);
        record->database = m_database;
        record->statement_timeout_secs = timeout_secs;
        connect(*record);
        m_id = record->id;
        return true;
    }

    void make_tables(const std::string& setup) {
        client("DROP DATABASE IF EXISTS " + m_database + "; CREATE DATABASE " + m_database + "; USE " + m_database +
               "; CREATE TABLE m (id INT PRIMARY KEY, v INT NOT NULL) " + m_engine.options +
               "; CREATE TABLE i (id INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO m VALUES (1, 10)" +
               (setup.empty() ? std::string() : "; " + setup));
    }

    Lines client(const std::string& sql) { return commands::mariadb_lines(m_server.port_key, sql); }
    Lines rows_of_m() { return client("SELECT id, v FROM " + m_database + ".m ORDER BY id"); }
    Lines rows_of_i() { return client("SELECT id FROM " + m_database + ".i ORDER BY id"); }

    // `text` with the case's names filled in.
    std::string filled(const std::string& text) const {
        fmt::dynamic_format_arg_store<fmt::format_context> names;
        names.push_back(fmt::arg("db", m_database));
        names.push_back(fmt::arg("m", "`" + m_database + "`.`m`"));
        names.push_back(fmt::arg("engine", m_engine.kept_by));
        return fmt::vformat(text, names);
    }

    commands::MariaDbServer m_server;
    KeptEngine m_engine;
    std::string m_database;
    std::string m_id;
};

using KeptParam = std::tuple<KeptCase, commands::MariaDbServer, KeptEngine>;

// The parameter comes first, so the pool can be chosen by it.
class RunQueryKeptTables : public testing::WithParamInterface<KeptParam>, public KeptTablesRun {
protected:
    // A time-out stops its statement with a KILL sent on another session of
    // the pool, which a pool of one does not have; otherwise one session, so
    // that each run waits for the one the run before gave back.
    RunQueryKeptTables()
        : KeptTablesRun(std::get<1>(GetParam()), std::get<2>(GetParam()),
                        std::get<0>(GetParam()).timeout_secs != 0 ? db::PoolSettings{} : zc_test::one_session_pool()) {}
};

TEST_P(RunQueryKeptTables, TheAnswerSaysWhatTheTablesKeptAsTheEnginesOwnClientKeepsIt) {
    const auto& c = std::get<0>(GetParam());
    if (!open_tables(c.timeout_secs, c.setup)) {
        if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
        GTEST_SKIP();
    }
    const auto script = filled(c.script);
    const auto answer = run_query(m_id, script);
    const auto expected = filled(keeps() ? c.kept_answer : c.undone_answer);
    EXPECT_EQ(answer.error, expected);
    EXPECT_EQ(answer.results.has_value(), expected.empty());
    const auto& kept_m = keeps() ? c.kept_m : c.undone_m;
    const auto& kept_i = keeps() ? c.kept_i : c.undone_i;
    EXPECT_EQ(rows_of_m(), kept_m);
    EXPECT_EQ(rows_of_i(), kept_i);

    // The engine's own client keeps the same (it has no time-out), running
    // the script to its first failure on a session it then ends. It does
    // not stop at a ROLLBACK's warning: what it keeps after one is not
    // compared.
    if (c.timeout_secs != 0 || std::string_view(c.kept_answer).find("(1196)") != std::string_view::npos) return;
    make_tables(c.setup);
    commands::mariadb_client(m_server.port_key, "USE " + m_database + "; " + script);
    EXPECT_EQ(rows_of_m(), kept_m) << "as the engine's own client ran it";
    EXPECT_EQ(rows_of_i(), kept_i) << "as the engine's own client ran it";
}

INSTANTIATE_TEST_SUITE_P(Scripts, RunQueryKeptTables,
                         testing::Combine(testing::ValuesIn(KEPT_CASES), testing::ValuesIn(KEPT_SERVERS),
                                          testing::ValuesIn(KEPT_ENGINES)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name +
                                    std::get<2>(info.param).name;
                         });

using KeptCancelParam = std::tuple<commands::MariaDbServer, KeptEngine>;

class RunQueryKeptTablesCancel : public testing::WithParamInterface<KeptCancelParam>, public KeptTablesRun {
protected:
    // The canceller watches the server on another session of the pool.
    RunQueryKeptTablesCancel() : KeptTablesRun(std::get<0>(GetParam()), std::get<1>(GetParam()), db::PoolSettings{}) {}
};

TEST_P(RunQueryKeptTablesCancel, ACancelInsideTheTransactionNamesTheTableThatKeptItsRow) {
    if (!open_tables(0, "")) {
        if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";
        GTEST_SKIP();
    }
    auto conn = open_conn(m_id);
    const std::string sleeper = fmt::format("SELECT SLEEP(600) AS kept_{}", ::getpid());
    const std::string probe =
        fmt::format("SELECT count(*) FROM information_schema.processlist WHERE info = '{}'", sleeper);
    auto state = std::make_shared<CancelState>(m_io.get_executor());
    auto result = run(run_and_cancel(
        conn, m_commands.at("run_query").get(), m_commands.at("cancel_query").get(), m_ctx,
        body(m_id, "START TRANSACTION; INSERT INTO m VALUES (2, 20); " + sleeper, "", false, "runquery-token"), probe,
        state));
    EXPECT_TRUE(state->seen) << "the statement was never seen on the server";
    EXPECT_EQ(answer_of(result).error, keeps() ? filled(lines_of({KEPT_CANCELLED, UNDONE_KEPT_ALL, M_KEPT_2}))
                                               : lines_of({KEPT_CANCELLED, UNDONE}));
    EXPECT_EQ(rows_of_m(), keeps() ? Lines({"1\t10", "2\t20"}) : M_AS_MADE);
    EXPECT_TRUE(run(until_count_reads(conn, probe, "0")));
}

INSTANTIATE_TEST_SUITE_P(Servers, RunQueryKeptTablesCancel,
                         testing::Combine(testing::ValuesIn(KEPT_SERVERS), testing::ValuesIn(KEPT_ENGINES)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

} // namespace
} // namespace zeradeza_client::operations
