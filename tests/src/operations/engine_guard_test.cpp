// Reads that write, on the connections a guard keeps: a read-only one, and a
// production one run without the confirmation. The write check reads words,
// so such a script passes it and runs on a session the engine keeps from
// writing; what the engine then refuses (one of SQLite's PRAGMA functions, a
// stored function, a sequence) answers in the guard's words and names the
// statement. The SQLite file's bytes and the mariadb client show that
// nothing was written, the confirmation lets the same text write, plain reads
// answer as on a development connection, and the session goes back to its
// pool able to write again. Statements that hide a write behind a name (WITH
// SELECT$ AS …) or lift the session's READ ONLY ask before anything runs.
#include "run_query_fixture.hpp"

#include "../commands/mariadb_client.hpp"

#include "zc_test/broker_setup.hpp"
#include "zc_test/session_leftover.hpp"
#include "zc_test/shell.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zeradeza_client::operations {
namespace {

namespace fs = std::filesystem;
using tools::query::ResultSet;
using Lines = std::vector<std::string>;

enum class Guard { Production, ReadOnly };

std::string guard_name(Guard guard) {
    return guard == Guard::Production ? "Production" : "ReadOnly";
}

void PrintTo(Guard guard, std::ostream* out) {
    *out << guard_name(guard);
}

// Every guarded connection here is called so.
const std::string GUARDED_NAME = "ledger";
const std::string CONFIRM = "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'ledger'.";
const std::string READ_ONLY = "Connection 'ledger' is read-only — refusing to write.";

const std::string& guard_words(Guard guard) {
    return guard == Guard::Production ? CONFIRM : READ_ONLY;
}

// The guard's words when the engine refused statement `number`, quoted as
// the answer quotes it.
std::string refused_by_engine(Guard guard, int number, const std::string& quoted) {
    return fmt::format(
        "{}\nStatement {} needs a session that may write, though it does not read as a write; the database refused it, "
        "and nothing was written: {}",
        guard_words(guard), number, quoted);
}

// The history of `count` rows, the newest first, holds the refusal of
// `script` on `id` with its words, as a failed run.
void expect_refusal_recorded(const std::vector<store::HistoryEntry>& rows, std::size_t count, const std::string& id,
                             const std::string& script, const std::string& refused) {
    ASSERT_EQ(rows.size(), count);
    EXPECT_EQ(rows[0].connection_id, id);
    EXPECT_EQ(rows[0].sql, script);
    EXPECT_EQ(rows[0].status, "error");
    EXPECT_EQ(rows[0].error, refused);
}

// `record` under `guard`: production by its environment, or read-only.
model::ConnConfig guarded(model::ConnConfig record, Guard guard) {
    record.id += guard == Guard::Production ? "-prod" : "-ro";
    record.name = GUARDED_NAME;
    if (guard == Guard::Production)
        record.environment = model::Environment::Prod;
    else
        record.read_only = true;
    return record;
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// The most characters of a statement a refusal quotes, before its ellipsis.
constexpr std::size_t QUOTED_SCALARS = 120;

// The result sets without their times, which differ from run to run.
std::vector<ResultSet> timeless(std::vector<ResultSet> results) {
    for (auto& result : results)
        result.elapsed_ms = 0;
    return results;
}

// t with an index on v (which PRAGMA optimize analyses once a query has
// used it), and child rows that go with their row of t.
constexpr const char* LITE_SCHEMA =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT); CREATE INDEX t_v ON t (v); "
    "INSERT INTO t VALUES (1, 'v1'), (2, 'v2'), (3, 'v3'), (4, 'v4'); "
    "CREATE TABLE child (id INTEGER PRIMARY KEY, t_id INTEGER REFERENCES t (id) ON DELETE CASCADE); "
    "INSERT INTO child VALUES (10, 1), (20, 2)";

class SqliteGuard : public RunQuery {
protected:
    explicit SqliteGuard(db::PoolSettings pools = {}) : RunQuery(pools) {}

    // A new file holding LITE_SCHEMA, made by the sqlite3 program.
    static std::string make_file(const std::string& tag) {
        auto path = zc_test::scratch_dir("engine-guard-" + tag) + "/db.sqlite";
        commands::sqlite_lines(path, LITE_SCHEMA);
        return path;
    }

    // The SHA-256 of the file's bytes, by sha256sum.
    static std::string sha256_of(const std::string& path) {
        const auto ran = zc_test::shell("sha256sum " + zc_test::shell_quote(path));
        EXPECT_EQ(ran.status, 0) << ran.out;
        return ran.out.substr(0, 64);
    }

    // The journal files a write would leave beside the file while it runs.
    static Lines leftovers(const std::string& path) {
        Lines found;
        for (const auto* suffix : {"-journal", "-wal", "-shm"})
            if (fs::exists(path + suffix)) found.push_back(path + suffix);
        return found;
    }

    // Whether ANALYZE has run on the file: it makes sqlite_stat1.
    static bool has_statistics(const std::string& path) {
        return commands::sqlite_lines(path, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'") ==
               Lines{"1"};
    }

    // The rows of t and of child, as the sqlite3 program prints them.
    static Lines rows_of(const std::string& path) {
        return commands::sqlite_lines(path, "SELECT 't', id, v FROM t UNION ALL SELECT 'child', id, t_id FROM child "
                                            "ORDER BY 1, 2");
    }

    // `script` run on `path` by the sqlite3 program with foreign keys
    // enforced, as every session of the program enforces them.
    static void client_runs(const std::string& path, const std::string& script) {
        const auto ran = zc_test::shell("sqlite3 -batch -bail " + zc_test::shell_quote(path) + " " +
                                        zc_test::shell_quote("PRAGMA foreign_keys = ON; " + script) + " 2>&1");
        EXPECT_EQ(ran.status, 0) << script << "\n" << ran.out;
    }
};

const std::string OPTIMIZE = "SELECT * FROM t, pragma_optimize WHERE t.v = 'v3'";

// A script whose words read only, in which SQLite's pragma_optimize runs
// ANALYZE, and the statement a refusal names.
struct LiteForm {
    std::string name;
    std::string script;
    int number;
    std::string quoted;
};

void PrintTo(const LiteForm& form, std::ostream* out) {
    *out << form.name;
}

const std::string LONG_PREFIX = OPTIMIZE + " AND '";

const std::vector<LiteForm> LITE_FORMS = {
    {"Plain", OPTIMIZE, 1, OPTIMIZE},
    {"LowerCase", "select * from t, pragma_optimize where t.v = 'v3'", 1,
     "select * from t, pragma_optimize where t.v = 'v3'"},
    {"AfterAnotherSelect", "SELECT COUNT(*) FROM t; " + OPTIMIZE, 2, OPTIMIZE},
    {"With", "WITH o AS (SELECT * FROM pragma_optimize) SELECT * FROM t, o WHERE t.v = 'v3'", 1,
     "WITH o AS (SELECT * FROM pragma_optimize) SELECT * FROM t, o WHERE t.v = 'v3'"},
    {"Join", "SELECT * FROM t JOIN pragma_optimize WHERE t.v = 'v3'", 1,
     "SELECT * FROM t JOIN pragma_optimize WHERE t.v = 'v3'"},
    {"ScalarSubquery", "SELECT id, (SELECT COUNT(*) FROM pragma_optimize) FROM t WHERE t.v = 'v3'", 1,
     "SELECT id, (SELECT COUNT(*) FROM pragma_optimize) FROM t WHERE t.v = 'v3'"},
    {"Exists", "SELECT id FROM t WHERE t.v = 'v3' AND NOT EXISTS (SELECT 1 FROM pragma_optimize)", 1,
     "SELECT id FROM t WHERE t.v = 'v3' AND NOT EXISTS (SELECT 1 FROM pragma_optimize)"},
    {"Values", "VALUES ((SELECT COUNT(*) FROM t, pragma_optimize WHERE t.v = 'v3'))", 1,
     "VALUES ((SELECT COUNT(*) FROM t, pragma_optimize WHERE t.v = 'v3'))"},
    {"InsideBeginCommit", "BEGIN; " + OPTIMIZE + "; COMMIT", 2, OPTIMIZE},
    // A piece of comments alone counts, and the statement is quoted on one
    // line.
    {"AfterACommentPiece", "/* statistics */;\nSELECT *\n  FROM t,\n\tpragma_optimize\n WHERE t.v = 'v3'", 2, OPTIMIZE},
    // Only blanks and line breaks are folded: a name keeps its U+00A0.
    {"NoBreakSpaceInAName", "SELECT *\r\nFROM t, pragma_optimize AS \"o\u00A0p\" WHERE t.v = 'v3'", 1,
     "SELECT * FROM t, pragma_optimize AS \"o\u00A0p\" WHERE t.v = 'v3'"},
    // Cut by characters, not bytes: each é is two.
    {"Long", LONG_PREFIX + repeated("é", 200) + "' <> ''", 1,
     LONG_PREFIX + repeated("é", QUOTED_SCALARS - LONG_PREFIX.size()) + "…"},
};

class SqliteReadsThatWrite : public SqliteGuard, public testing::WithParamInterface<std::tuple<LiteForm, Guard>> {};

TEST_P(SqliteReadsThatWrite, TheGuardAnswersAndTheFileKeepsItsBytes) {
    const auto& [form, guard] = GetParam();
    // Where no guard keeps the connection, the text writes.
    const auto open_path = make_file("dev");
    connect(sqlite_record("guard-lite-dev", open_path));
    auto unguarded = run_query("guard-lite-dev", form.script);
    ASSERT_TRUE(unguarded.results) << unguarded.error;
    ASSERT_TRUE(has_statistics(open_path)) << "the text writes nothing here, so the guard has nothing to keep";

    const auto path = make_file("guarded");
    const auto record = guarded(sqlite_record("guard-lite", path), guard);
    connect(record);
    const auto bytes = sha256_of(path);
    const auto refused = refused_by_engine(guard, form.number, form.quoted);
    auto answer = run_query(record.id, form.script);
    EXPECT_FALSE(answer.results);
    EXPECT_EQ(answer.error, refused);
    EXPECT_EQ(sha256_of(path), bytes);
    EXPECT_EQ(leftovers(path), Lines{});
    EXPECT_FALSE(has_statistics(path));

    expect_refusal_recorded(history(), 2, record.id, form.script, refused);

    // The confirmation lifts the production guard; nothing lifts the
    // read-only one.
    auto confirmed = run_query(record.id, form.script, "", true);
    if (guard == Guard::Production) {
        ASSERT_TRUE(confirmed.results) << confirmed.error;
        EXPECT_TRUE(has_statistics(path));
        EXPECT_EQ(history()[0].status, "ok");
    } else {
        EXPECT_EQ(confirmed.error, refused);
        EXPECT_EQ(sha256_of(path), bytes);
    }
    EXPECT_EQ(leftovers(path), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Forms, SqliteReadsThatWrite,
                         testing::Combine(testing::ValuesIn(LITE_FORMS),
                                          testing::Values(Guard::Production, Guard::ReadOnly)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "_" + guard_name(std::get<1>(info.param));
                         });

// A connection whose name says it is live is production whatever its
// environment, and is kept from writing the same way.
TEST_F(SqliteGuard, ALiveNameIsGuardedAsProduction) {
    const auto path = make_file("live");
    auto record = sqlite_record("guard-live", path);
    record.name = "live orders";
    connect(record);
    const auto bytes = sha256_of(path);
    auto answer = run_query(record.id, OPTIMIZE);
    EXPECT_EQ(answer.error,
              "PRODUCTION_CONFIRM_REQUIRED: this operation targets the production connection 'live "
              "orders'.\nStatement 1 needs a session that may write, though it does not read as a write; the database "
              "refused it, and nothing was written: " +
                  OPTIMIZE);
    EXPECT_EQ(sha256_of(path), bytes);
    EXPECT_FALSE(has_statistics(path));
}

// A WITH whose first name runs on from a verb ($ and every non-ASCII
// character continue a name in SQLite) writes by the verb after it.
struct HiddenVerb {
    std::string name;
    std::string script;
};

void PrintTo(const HiddenVerb& form, std::ostream* out) {
    *out << form.name;
}

const std::vector<HiddenVerb> HIDDEN_VERBS = {
    // Deletes from t reach child too, by its foreign key.
    {"Delete", "WITH SELECT$ AS (SELECT 1) DELETE FROM t WHERE id = 1"},
    {"LowerCase", "with select$ as (select 1) delete from t"},
    {"Insert", "WITH SELECT$ AS (SELECT 1) INSERT INTO t VALUES (9, 'v9')"},
    {"Update", "WITH SELECT$ AS (SELECT 1) UPDATE t SET v = 'x'"},
    {"Replace", "WITH SELECT$ AS (SELECT 1) REPLACE INTO t VALUES (1, 'x')"},
    {"NoBreakSpace", "WITH SELECT\u00A0 AS (SELECT 1) DELETE FROM t"},
    {"MiddleDot", "WITH SELECT\u00B7 AS (SELECT 1) DELETE FROM t"},
    {"Euro", "WITH SELECT\u20AC AS (SELECT 1) DELETE FROM t"},
    {"DollarAndLetter", "WITH SELECT$x AS (SELECT 1) DELETE FROM t"},
    {"SecondName", "WITH a AS (SELECT 1), select$ AS (SELECT 2) DELETE FROM t WHERE id = 2"},
    {"Returning", "WITH SELECT$ AS (SELECT 1) DELETE FROM t WHERE id = 2 RETURNING id, v"},
};

class SqliteHiddenVerbs : public SqliteGuard, public testing::WithParamInterface<std::tuple<HiddenVerb, Guard>> {};

TEST_P(SqliteHiddenVerbs, AskBeforeAnythingRuns) {
    const auto& [form, guard] = GetParam();
    const auto path = make_file("guarded");
    const auto record = guarded(sqlite_record("guard-verb", path), guard);
    connect(record);
    const auto as_made = rows_of(path);

    auto answer = run_query(record.id, form.script);
    EXPECT_FALSE(answer.results);
    EXPECT_EQ(answer.error, guard_words(guard));
    EXPECT_EQ(rows_of(path), as_made);
    auto rows = history();
    if (guard == Guard::Production) {
        // Asked before anything ran: the confirmed run writes the row.
        EXPECT_TRUE(rows.empty());
    } else {
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, "error");
        EXPECT_EQ(rows[0].error, READ_ONLY);
    }

    auto confirmed = run_query(record.id, form.script, "", true);
    if (guard == Guard::ReadOnly) {
        EXPECT_EQ(confirmed.error, READ_ONLY);
        EXPECT_EQ(rows_of(path), as_made);
        return;
    }
    ASSERT_TRUE(confirmed.results) << confirmed.error;
    // Confirmed, it does what the sqlite3 program does with it.
    const auto twin = make_file("twin");
    client_runs(twin, form.script);
    EXPECT_NE(rows_of(twin), as_made);
    EXPECT_EQ(rows_of(path), rows_of(twin));
}

INSTANTIATE_TEST_SUITE_P(Forms, SqliteHiddenVerbs,
                         testing::Combine(testing::ValuesIn(HIDDEN_VERBS),
                                          testing::Values(Guard::Production, Guard::ReadOnly)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "_" + guard_name(std::get<1>(info.param));
                         });

// Reads that write nothing, and the same answers on a development
// connection and a guarded one.
const std::vector<std::string> LITE_READS = {
    "SELECT id, v FROM t ORDER BY id",
    "select v from t where v = 'v3'",
    "SELECT * FROM pragma_table_info('t')",
    "SELECT name FROM pragma_index_list('t')",
    "WITH w AS (SELECT id FROM t) SELECT id FROM w ORDER BY id",
    "SELECT t.id, child.id FROM t JOIN child ON child.t_id = t.id ORDER BY t.id",
    "SELECT id FROM t WHERE EXISTS (SELECT 1 FROM child WHERE t_id = t.id) ORDER BY id",
    "VALUES (1, 'a'), (2, 'b')",
    "BEGIN; SELECT COUNT(*) FROM t; COMMIT",
    "SELECT 1; /* done */",
};

class SqliteReads : public SqliteGuard, public testing::WithParamInterface<Guard> {};

TEST_P(SqliteReads, AnswerAsOnADevelopmentConnection) {
    const auto path = make_file("reads");
    connect(sqlite_record("guard-reads-dev", path));
    const auto record = guarded(sqlite_record("guard-reads", path), GetParam());
    connect(record);
    const auto bytes = sha256_of(path);
    for (const auto& script : LITE_READS) {
        SCOPED_TRACE(script);
        auto open = run_query("guard-reads-dev", script);
        ASSERT_TRUE(open.results) << open.error;
        auto kept = run_query(record.id, script);
        ASSERT_TRUE(kept.results) << kept.error;
        EXPECT_EQ(timeless(*kept.results), timeless(*open.results));
    }
    EXPECT_EQ(sha256_of(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(Guards, SqliteReads, testing::Values(Guard::Production, Guard::ReadOnly),
                         [](const auto& info) { return guard_name(info.param); });

// ClickHouse reads carry the readonly setting on a guarded connection, with
// the settings every request of the program sends beside it.
const std::vector<std::string> CLICKHOUSE_READS = {
    "SELECT number, toString(number) FROM system.numbers LIMIT 5",
    "SELECT count() FROM system.one",
    "SHOW DATABASES",
    "SELECT name FROM system.tables WHERE database = 'system' ORDER BY name LIMIT 3",
};

class ClickHouseReads : public RunQuery, public testing::WithParamInterface<Guard> {};

TEST_P(ClickHouseReads, AnswerAsOnADevelopmentConnection) {
    ZC_REQUIRE_RECORD(open, clickhouse("guard-ch-dev"));
    connect(open);
    const auto record = guarded(open, GetParam());
    connect(record);
    for (const auto& script : CLICKHOUSE_READS) {
        SCOPED_TRACE(script);
        auto unguarded = run_query(open.id, script);
        ASSERT_TRUE(unguarded.results) << unguarded.error;
        auto kept = run_query(record.id, script);
        ASSERT_TRUE(kept.results) << kept.error;
        EXPECT_EQ(timeless(*kept.results), timeless(*unguarded.results));
    }
    // The guarded run's requests really carry the setting.
    const std::string setting = "SELECT value FROM system.settings WHERE name = 'readonly'";
    auto kept = run_query(record.id, setting);
    ASSERT_TRUE(kept.results) << kept.error;
    EXPECT_EQ(kept.results->front().rows, (std::vector<model::Row>{{"2"}}));
    auto unguarded = run_query(open.id, setting);
    ASSERT_TRUE(unguarded.results) << unguarded.error;
    EXPECT_EQ(unguarded.results->front().rows, (std::vector<model::Row>{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(Guards, ClickHouseReads, testing::Values(Guard::Production, Guard::ReadOnly),
                         [](const auto& info) { return guard_name(info.param); });

class SqliteOneSession : public SqliteGuard {
protected:
    SqliteOneSession() : SqliteGuard(zc_test::one_session_pool()) {}
};

// The session a guarded run kept from writing goes back to its pool as it
// was handed out: the confirmed run after it writes.
TEST_F(SqliteOneSession, AConfirmedRunAfterAGuardedOneWrites) {
    const auto path = make_file("session");
    const auto record = guarded(sqlite_record("guard-session", path), Guard::Production);
    connect(record);
    auto read = run_query(record.id, "SELECT COUNT(*) FROM t");
    ASSERT_TRUE(read.results) << read.error;
    auto refused = run_query(record.id, OPTIMIZE);
    EXPECT_EQ(refused.error, refused_by_engine(Guard::Production, 1, OPTIMIZE));

    auto confirmed = run_query(record.id, "SELECT * FROM pragma_query_only; INSERT INTO t VALUES (9, 'v9')", "", true);
    ASSERT_TRUE(confirmed.results) << confirmed.error;
    ASSERT_EQ(confirmed.results->size(), 2u);
    EXPECT_EQ((*confirmed.results)[0].rows, (std::vector<model::Row>{{"0"}}));
    EXPECT_EQ((*confirmed.results)[1].rows_affected, std::optional<std::uint64_t>(1));
    EXPECT_EQ(commands::sqlite_lines(path, "SELECT v FROM t WHERE id = 9"), Lines{"v9"});
    // And the read the guard let through before writes with the
    // confirmation as on any connection.
    auto analysed = run_query(record.id, OPTIMIZE, "", true);
    ASSERT_TRUE(analysed.results) << analysed.error;
    EXPECT_TRUE(has_statistics(path));
}

struct MySqlTarget {
    const char* name;
    const char* port_key;
};

void PrintTo(const MySqlTarget& server, std::ostream* out) {
    *out << server.name;
}

const std::vector<MySqlTarget> MYSQL_TARGETS = {
    {"MariaDb", "ZC_MARIADB_PORT"},
    {"ZeradEza", "ZC_ZERADEZA_PORT"},
};

// A database of this process's own on one server, holding t, a function f()
// that adds a row to t, and a sequence s; a development connection to it.
class MySqlGuard : public RunQuery {
protected:
    explicit MySqlGuard(db::PoolSettings pools = {}) : RunQuery(pools) {}

    void TearDown() override {
        if (!m_database.empty()) commands::mariadb_client(m_port_key, "DROP DATABASE IF EXISTS " + m_database);
    }

    // False when the server's settings are missing.
    bool open_database(const MySqlTarget& server) {
        auto record = mariadb("guard-dev", server.port_key);
        if (!record) return false;
        m_port_key = server.port_key;
        m_database = fmt::format("guard_{}", ::getpid());
        commands::mariadb_lines(m_port_key, fmt::format("DROP DATABASE IF EXISTS {0}; CREATE DATABASE {0}; "
                                                        "CREATE TABLE {0}.t (id INT AUTO_INCREMENT PRIMARY KEY, "
                                                        "v INT NOT NULL) ENGINE=InnoDB; "
                                                        "INSERT INTO {0}.t (v) VALUES (10), (20); "
                                                        "CREATE SEQUENCE {0}.s",
                                                        m_database));
        record->database = m_database;
        m_dev = *record;
        connect(m_dev);
        // One statement with a body of several: sent whole, as the client's
        // line splitting would cut it.
        auto made = run(zc_test::execute_each(
            open_conn(m_dev.id), {"CREATE FUNCTION f() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO t (v) VALUES "
                                  "(99); RETURN 1; END"}));
        EXPECT_TRUE(made.empty()) << made.front();
        return true;
    }

    model::ConnConfig connect_guarded(Guard guard) {
        auto record = guarded(m_dev, guard);
        connect(record);
        return record;
    }

    // The rows of t and the next value of s that no session has taken, as
    // the mariadb client reads them; reading the sequence as a table moves
    // nothing.
    Lines state() {
        return commands::mariadb_lines(m_port_key, "USE " + m_database +
                                                       "; SELECT COUNT(*) FROM t; SELECT next_not_cached_value FROM s");
    }

    std::string m_port_key;
    std::string m_database;
    model::ConnConfig m_dev;
};

#define ZC_REQUIRE_DATABASE(server)                                                                                    \
    if (!open_database(server)) {                                                                                      \
        if (zc_test::under_ci()) FAIL() << "test service settings missing under CI";                                   \
        GTEST_SKIP() << "test service settings missing";                                                               \
    }

// A script whose words read only, which writes through f() or s, and the
// statement a refusal names.
struct MySqlForm {
    std::string name;
    std::string script;
    int number;
    std::string quoted;
};

void PrintTo(const MySqlForm& form, std::ostream* out) {
    *out << form.name;
}

const std::string WIDE_PREFIX = "SELECT f() AS written, '";

const std::vector<MySqlForm> MYSQL_FORMS = {
    {"Function", "SELECT f()", 1, "SELECT f()"},
    {"Sequence", "SELECT NEXTVAL(s)", 1, "SELECT NEXTVAL(s)"},
    {"NextValueFor", "SELECT NEXT VALUE FOR s", 1, "SELECT NEXT VALUE FOR s"},
    {"AssignedFromFunction", "SET @x = f()", 1, "SET @x = f()"},
    {"InsideATransaction", "START TRANSACTION; SELECT f(); COMMIT", 2, "SELECT f()"},
    {"AfterAnotherSelect", "SELECT 1; SELECT f()", 2, "SELECT f()"},
    {"AfterACommentPiece", "-- count first\n/* then */;\nSELECT\n\t f()  AS  n", 2, "SELECT f() AS n"},
    {"Long", WIDE_PREFIX + repeated("é", 200) + "' AS pad", 1,
     WIDE_PREFIX + repeated("é", QUOTED_SCALARS - WIDE_PREFIX.size()) + "…"},
};

class MySqlReadsThatWrite : public MySqlGuard,
                            public testing::WithParamInterface<std::tuple<MySqlForm, Guard, MySqlTarget>> {};

TEST_P(MySqlReadsThatWrite, TheGuardAnswersAndNothingIsWritten) {
    const auto& [form, guard, server] = GetParam();
    ZC_REQUIRE_DATABASE(server);
    const auto record = connect_guarded(guard);
    const auto as_made = state();
    const auto refused = refused_by_engine(guard, form.number, form.quoted);

    auto answer = run_query(record.id, form.script);
    EXPECT_FALSE(answer.results);
    EXPECT_EQ(answer.error, refused);
    EXPECT_EQ(state(), as_made);
    expect_refusal_recorded(history(), 1, record.id, form.script, refused);

    auto confirmed = run_query(record.id, form.script, "", true);
    if (guard == Guard::Production) {
        ASSERT_TRUE(confirmed.results) << confirmed.error;
        EXPECT_NE(state(), as_made);
        EXPECT_EQ(history()[0].status, "ok");
        return;
    }
    // No confirmation lifts the read-only guard, though the text writes
    // where no guard keeps the connection.
    EXPECT_EQ(confirmed.error, refused);
    EXPECT_EQ(state(), as_made);
    auto unguarded = run_query(m_dev.id, form.script);
    ASSERT_TRUE(unguarded.results) << unguarded.error;
    EXPECT_NE(state(), as_made);
}

std::string form_guard_server_name(const testing::TestParamInfo<std::tuple<MySqlForm, Guard, MySqlTarget>>& info) {
    return std::get<2>(info.param).name + std::string("_") + std::get<0>(info.param).name + "_" +
           guard_name(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Forms, MySqlReadsThatWrite,
                         testing::Combine(testing::ValuesIn(MYSQL_FORMS),
                                          testing::Values(Guard::Production, Guard::ReadOnly),
                                          testing::ValuesIn(MYSQL_TARGETS)),
                         form_guard_server_name);

// Statements that let a READ ONLY session write again, so that the reads
// after them would write: they need the write authorization, asked for
// before anything runs.
const std::vector<MySqlForm> LIFTS = {
    {"SessionReadWrite", "SET SESSION TRANSACTION READ WRITE; SELECT f()", 0, ""},
    {"NextTransactionReadWrite", "SET TRANSACTION READ WRITE; SELECT f()", 0, ""},
    {"IsolationAndReadWrite", "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED, READ WRITE; SELECT f()", 0, ""},
    {"StartTransactionReadWrite", "START TRANSACTION READ WRITE; SELECT f(); COMMIT", 0, ""},
    {"SetStatementFor", "SET STATEMENT tx_read_only = 0 FOR SELECT f()", 0, ""},
    {"SessionVariable", "SET @@session.tx_read_only = 0; SELECT f()", 0, ""},
    {"PlainVariable", "SET tx_read_only = OFF; SELECT NEXTVAL(s)", 0, ""},
};

class MySqlLifts : public MySqlGuard, public testing::WithParamInterface<std::tuple<MySqlForm, Guard, MySqlTarget>> {};

TEST_P(MySqlLifts, AskBeforeAnythingRuns) {
    const auto& [form, guard, server] = GetParam();
    ZC_REQUIRE_DATABASE(server);
    const auto record = connect_guarded(guard);
    const auto as_made = state();

    auto answer = run_query(record.id, form.script);
    EXPECT_FALSE(answer.results);
    EXPECT_EQ(answer.error, guard_words(guard));
    EXPECT_EQ(state(), as_made);
    auto rows = history();
    if (guard == Guard::Production) {
        EXPECT_TRUE(rows.empty());
        auto confirmed = run_query(record.id, form.script, "", true);
        ASSERT_TRUE(confirmed.results) << confirmed.error;
        EXPECT_NE(state(), as_made);
        return;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].error, READ_ONLY);
    auto again = run_query(record.id, form.script, "", true);
    EXPECT_EQ(again.error, READ_ONLY);
    EXPECT_EQ(state(), as_made);
}

INSTANTIATE_TEST_SUITE_P(Forms, MySqlLifts,
                         testing::Combine(testing::ValuesIn(LIFTS), testing::Values(Guard::Production, Guard::ReadOnly),
                                          testing::ValuesIn(MYSQL_TARGETS)),
                         form_guard_server_name);

// Reads that write nothing; "{db}" stands for the test's database. A
// locking read in share mode runs in a READ ONLY transaction; one FOR
// UPDATE the server refuses there.
const std::vector<std::string> MYSQL_READS = {
    "SELECT id, v FROM t ORDER BY id",
    "SHOW TABLES",
    "DESCRIBE t",
    "EXPLAIN SELECT v FROM t WHERE id = 1",
    "WITH w AS (SELECT id FROM t) SELECT id FROM w ORDER BY id",
    "BEGIN; SELECT COUNT(*) FROM t; COMMIT",
    "START TRANSACTION; SELECT v FROM t WHERE id = 1; COMMIT",
    "SET @x = 1; SELECT @x",
    "USE {db}; SELECT COUNT(*) FROM t",
    "SELECT id FROM t ORDER BY id LOCK IN SHARE MODE",
    "SELECT LASTVAL(s), PREVIOUS VALUE FOR s",
    "SELECT 1; /* done */",
};

class MySqlReads : public MySqlGuard, public testing::WithParamInterface<std::tuple<Guard, MySqlTarget>> {};

TEST_P(MySqlReads, AnswerAsOnADevelopmentConnection) {
    const auto& [guard, server] = GetParam();
    ZC_REQUIRE_DATABASE(server);
    const auto record = connect_guarded(guard);
    const auto as_made = state();
    for (auto script : MYSQL_READS) {
        if (auto at = script.find("{db}"); at != std::string::npos) script.replace(at, 4, m_database);
        SCOPED_TRACE(script);
        auto open = run_query(m_dev.id, script);
        ASSERT_TRUE(open.results) << open.error;
        auto kept = run_query(record.id, script);
        ASSERT_TRUE(kept.results) << kept.error;
        EXPECT_EQ(timeless(*kept.results), timeless(*open.results));
    }
    EXPECT_EQ(state(), as_made);
}

INSTANTIATE_TEST_SUITE_P(Guards, MySqlReads,
                         testing::Combine(testing::Values(Guard::Production, Guard::ReadOnly),
                                          testing::ValuesIn(MYSQL_TARGETS)),
                         [](const auto& info) {
                             return std::get<1>(info.param).name + std::string("_") +
                                    guard_name(std::get<0>(info.param));
                         });

class MySqlOneSession : public MySqlGuard, public testing::WithParamInterface<MySqlTarget> {
protected:
    MySqlOneSession() : MySqlGuard(zc_test::one_session_pool()) {}
};

// The session a guarded run made READ ONLY goes back to its pool as it was
// handed out, whether the run's read passed or the server refused its
// write, in a transaction or not: the confirmed run after it writes.
TEST_P(MySqlOneSession, AConfirmedRunAfterAGuardedOneWrites) {
    ZC_REQUIRE_DATABASE(GetParam());
    const auto record = connect_guarded(Guard::Production);
    auto read = run_query(record.id, "SELECT CONNECTION_ID()");
    ASSERT_TRUE(read.results) << read.error;
    ASSERT_EQ((*read.results)[0].rows.size(), 1u);
    const auto guarded_session = (*read.results)[0].rows[0][0];

    const std::vector<std::string> guarded_runs = {"SELECT f()", "START TRANSACTION; SELECT f(); COMMIT",
                                                   "SET @x = f()"};
    std::vector<std::optional<std::string>> sessions;
    for (const auto& script : guarded_runs) {
        SCOPED_TRACE(script);
        auto refused = run_query(record.id, script);
        EXPECT_TRUE(refused.error.starts_with(CONFIRM + "\nStatement ")) << refused.error;
        const auto before = state();
        auto confirmed = run_query(record.id,
                                   "SELECT CONNECTION_ID(), @@session.tx_read_only, @@in_transaction; "
                                   "INSERT INTO t (v) VALUES (7); SELECT f()",
                                   "", true);
        ASSERT_TRUE(confirmed.results) << confirmed.error;
        ASSERT_EQ(confirmed.results->size(), 3u);
        const auto& probe = (*confirmed.results)[0].rows;
        ASSERT_EQ(probe.size(), 1u);
        EXPECT_EQ(probe[0][1], std::optional<std::string>("0"));
        EXPECT_EQ(probe[0][2], std::optional<std::string>("0"));
        sessions.push_back(probe[0][0]);
        EXPECT_EQ(state(), (Lines{std::to_string(std::stoi(before[0]) + 2), before[1]}));
    }
    // The pool of one handed the guarded session on: the probe ran where
    // the guard had been.
    ASSERT_FALSE(sessions.empty());
    EXPECT_EQ(sessions[0], guarded_session);
}

INSTANTIATE_TEST_SUITE_P(Servers, MySqlOneSession, testing::ValuesIn(MYSQL_TARGETS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zeradeza_client::operations
