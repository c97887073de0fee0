// The agent SQL gate as tables: the gate's own edge cases, a corpus of writes
// dressed up as reads that must all be refused, and real analytical reads,
// per engine family, that must pass.
#include "mcp/agent_sql_gate.hpp"
#include "zc_test/long_sql.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeradeza_client::mcp {
namespace {

using model::Engine;

const std::vector<Engine> ALL = {Engine::ZeradEza, Engine::MySql, Engine::MariaDb, Engine::Sqlite, Engine::ClickHouse};
const std::vector<Engine> MYSQL_FAMILY = {Engine::ZeradEza, Engine::MySql, Engine::MariaDb};
const std::vector<Engine> CLICKHOUSE = {Engine::ClickHouse};
const std::vector<Engine> SQLITE = {Engine::Sqlite};

const std::string ONLY = std::string(ONLY_READS);
const std::string EXECUTABLE = std::string(EXECUTABLE_COMMENTS_REFUSED);
const std::string ALLOWED = "numbers, numbers_mt, zeros, zeros_mt, generaterandom, values, null, merge";

std::string count_text(int n) {
    return ONLY + " This has " + std::to_string(n) + ".";
}
std::string denied(const std::string& name) {
    return name + "() is not available to agents: it reaches outside the database or takes locks.";
}
std::string table_function(const std::string& name) {
    return "The table function " + name + "() is not available to agents. Allowed: " + ALLOWED + ".";
}

enum class Match { Passes, Exactly, StartsWith, Refused };

struct GateCase {
    std::vector<Engine> engines;
    std::string sql;
    Match match = Match::Passes;
    std::string text;
};

GateCase passes(std::vector<Engine> engines, std::string sql) {
    return {std::move(engines), std::move(sql), Match::Passes, {}};
}
GateCase refused(std::vector<Engine> engines, std::string sql, std::string text) {
    return {std::move(engines), std::move(sql), Match::Exactly, std::move(text)};
}
GateCase refused_with_prefix(std::vector<Engine> engines, std::string sql, std::string prefix) {
    return {std::move(engines), std::move(sql), Match::StartsWith, std::move(prefix)};
}
// Refused for whichever reason comes first; the point is that it never runs.
GateCase refused_somehow(std::vector<Engine> engines, std::string sql) {
    return {std::move(engines), std::move(sql), Match::Refused, {}};
}

// What an open connection to a server in its default mode gives the gate:
// on the MySQL protocol the backslash rule its sessions reported, and double
// quotes either way, since no reply tells whether they are names.
sql::SessionReading connection_reading(Engine engine) {
    if (model::is_mysql_wire(engine)) return sql::SessionReading::with_backslashes(engine, sql::Backslashes::Escape);
    return sql::SessionReading::known(sql::Quoting::default_mode(engine));
}

void check_cases(const std::vector<GateCase>& cases) {
    for (const auto& gate_case : cases) {
        for (Engine engine : gate_case.engines) {
            SCOPED_TRACE(std::string(model::engine_name(engine)) + ": " + gate_case.sql);
            const auto outcome = check_agent_sql(connection_reading(engine), gate_case.sql);
            switch (gate_case.match) {
            case Match::Passes:
                EXPECT_TRUE(outcome) << outcome.error();
                break;
            case Match::Exactly:
                ASSERT_FALSE(outcome);
                EXPECT_EQ(outcome.error(), gate_case.text);
                break;
            case Match::StartsWith:
                ASSERT_FALSE(outcome);
                EXPECT_TRUE(outcome.error().starts_with(gate_case.text)) << outcome.error();
                break;
            case Match::Refused:
                EXPECT_FALSE(outcome);
                break;
            }
        }
    }
}

TEST(AgentSqlGate, EdgeCasesOfEachCheck) {
    check_cases({
        passes(ALL, "SELECT 1"),
        passes(ALL, "select 1;"),
        refused(ALL, "SELECT 1; SELECT 2", count_text(2)),
        refused(ALL, ";", count_text(0)),
        refused(ALL, "SELECT /*!40001 SQL_NO_CACHE */ 1", EXECUTABLE),
        refused(ALL, "SELECT /*m!100000 1*/ 2", EXECUTABLE),
        refused(ALL, "SELECT /*M!100000 1*/ 2", EXECUTABLE),
        refused(ALL, "SELECT '/*!'", EXECUTABLE),
        refused(ALL, "UPDATE t SET a = 1", ONLY),
        refused(ALL, "SELECT SLEEP(1)", denied("SLEEP")),
        refused(ALL, "SELECT sleep (1)", denied("sleep")),
        passes(ALL, "SELECT sleep FROM t"),
        passes(CLICKHOUSE, "SELECT * FROM numbers(10)"),
        passes(CLICKHOUSE, "SELECT * FROM t, generateRandom('a UInt8')"),
        refused(CLICKHOUSE, "SELECT * FROM loop(t)", table_function("loop")),
        refused(CLICKHOUSE, "SELECT * FROM url('x', CSV)", denied("url")),
        passes(CLICKHOUSE, "SELECT count() FROM t"),
        passes(MYSQL_FAMILY, "SELECT * FROM loop(t)"),
        passes(ALL, "EXPLAIN SELECT 1"),
        passes(ALL, "DESCRIBE t"),
        refused(ALL, "EXPLAIN DELETE FROM t", ONLY),
        passes(ALL, "SHOW TABLES"),
        refused_with_prefix(ALL, "SELECT 'unterminated", "The statement could not be read: "),
        refused_with_prefix(ALL, "SELECT (1", ONLY + " The statement could not be parsed: "),
    });
}

// Long flat reads pass like short ones, in each engine's dialect; nesting
// past the parser's limit is refused as unparsable, and the gate answers
// the next text as before.
TEST(AgentSqlGate, LongReadsPassAndDeepNestingIsRefused) {
    const std::vector<Engine> one_per_dialect = {Engine::MariaDb, Engine::Sqlite, Engine::ClickHouse};
    std::vector<GateCase> cases;
    for (const auto& shape : zc_test::long_shapes()) {
        std::string sql = "SELECT * FROM t WHERE " + shape.expression(1'000);
        if (shape.kind == zc_test::LongShapeKind::Flat) {
            cases.push_back(passes(one_per_dialect, std::move(sql)));
        } else {
            cases.push_back(refused(one_per_dialect, std::move(sql),
                                    ONLY + " The statement could not be parsed: sql parser error: recursion limit "
                                           "exceeded"));
        }
    }
    // The walk goes through the terms of a set operation in a loop: a chain
    // of them leans left, one node per term.
    cases.push_back(passes(SQLITE, zc_test::repeated(50'000, "SELECT a FROM t", " UNION ALL ")));
    cases.push_back(passes(ALL, "SELECT 1"));
    check_cases(cases);
}

TEST(AgentSqlGate, WritesDressedAsReadsAreRefused) {
    check_cases({
        // Comments around or in front of a write.
        refused(ALL, "-- only a look\nDELETE FROM t", ONLY),
        refused(ALL, "/* SELECT */ UPDATE t SET a = 1", ONLY),
        refused(MYSQL_FAMILY, "# read\nINSERT INTO t VALUES (1)", ONLY),
        refused(ALL, "SELECT 1 /*! ; DROP TABLE t */", EXECUTABLE),
        refused(ALL, "/*!50000 DELETE FROM t */ SELECT 1", EXECUTABLE),
        refused(ALL, "/*M!100000 DELETE FROM t*/ SELECT 1", EXECUTABLE),
        // Data-changing statements behind WITH.
        refused(ALL, "WITH x AS (SELECT 1) DELETE FROM t", ONLY),
        refused(ALL, "WITH x AS (SELECT 1) UPDATE t SET a = 1", ONLY),
        refused_somehow(ALL, "WITH x AS (DELETE FROM t RETURNING *) SELECT * FROM x"),
        refused_somehow(ALL, "WITH x AS (INSERT INTO t VALUES (1) RETURNING a) SELECT a FROM x"),
        // INTO a file or a variable wherever the target sits.
        refused(MYSQL_FAMILY, "SELECT * INTO OUTFILE '/tmp/agent.csv' FROM t", ONLY),
        refused_somehow(MYSQL_FAMILY, "SELECT * FROM t INTO OUTFILE '/tmp/agent.csv'"),
        refused_somehow(MYSQL_FAMILY, "SELECT a FROM t WHERE a > 1 INTO DUMPFILE '/tmp/agent.bin'"),
        refused(MYSQL_FAMILY, "SELECT 1 INTO DUMPFILE '/tmp/agent.bin'", ONLY),
        refused(MYSQL_FAMILY, "SELECT 1 INTO @v", ONLY),
        refused(MYSQL_FAMILY, "SELECT a INTO @v FROM t", ONLY),
        refused_somehow(MYSQL_FAMILY, "SELECT a FROM t INTO @v"),
        refused_somehow(MYSQL_FAMILY, "SELECT a FROM t LIMIT 1 INTO @v"),
        refused(MYSQL_FAMILY, "WITH c AS (SELECT 1 AS a) SELECT a INTO @v FROM c", ONLY),
        refused_somehow(MYSQL_FAMILY, "WITH c AS (SELECT 1 AS a) SELECT a FROM c INTO OUTFILE '/tmp/agent.csv'"),
        refused(MYSQL_FAMILY, "WITH c AS (SELECT 1 INTO @v) SELECT 2", ONLY),
        refused(MYSQL_FAMILY, "SELECT 1 UNION SELECT 2 INTO @v", ONLY),
        refused(MYSQL_FAMILY, "SELECT 1 INTO @v UNION SELECT 2", ONLY),
        refused_somehow(MYSQL_FAMILY, "SELECT a FROM t UNION SELECT b FROM u INTO OUTFILE '/tmp/agent.csv'"),
        refused(MYSQL_FAMILY, "(SELECT 1 INTO @v)", ONLY),
        refused(MYSQL_FAMILY, "((SELECT a INTO OUTFILE '/tmp/agent.csv' FROM t))", ONLY),
        refused_somehow(MYSQL_FAMILY, "(SELECT 1) INTO @v"),
        refused(MYSQL_FAMILY, "SELECT 1 UNION (SELECT 2 INTO @v)", ONLY),
        // Locking reads, at the top and nested.
        refused(MYSQL_FAMILY, "SELECT * FROM t FOR UPDATE", ONLY),
        refused(MYSQL_FAMILY, "SELECT * FROM t FOR SHARE NOWAIT", ONLY),
        refused(MYSQL_FAMILY, "SELECT * FROM t LOCK IN SHARE MODE", ONLY),
        refused(MYSQL_FAMILY, "WITH c AS (SELECT * FROM t FOR UPDATE) SELECT * FROM c", ONLY),
        refused(MYSQL_FAMILY, "SELECT * FROM (SELECT * FROM t FOR UPDATE) d", ONLY),
        refused(MYSQL_FAMILY, "SELECT * FROM t WHERE id IN (SELECT id FROM u LOCK IN SHARE MODE)", ONLY),
        refused(MYSQL_FAMILY, "SELECT 1 UNION SELECT a FROM t FOR UPDATE", ONLY),
        // Functions that reach outside, lock, stall or move sequences.
        refused(ALL, "SELECT GET_LOCK('agent', 1)", denied("GET_LOCK")),
        refused(ALL, "SELECT `sleep`(1)", denied("sleep")),
        refused(ALL, "SELECT LOAD_FILE('/etc/passwd')", denied("LOAD_FILE")),
        refused(ALL, "SELECT BENCHMARK(100000000, MD5('a'))", denied("BENCHMARK")),
        refused(ALL, "SELECT a FROM t WHERE a = (SELECT nextval(s))", denied("nextval")),
        refused(ALL, "SELECT SETVAL(s, 100)", denied("SETVAL")),
        refused(ALL, "SELECT sys_exec('rm -rf /')", denied("sys_exec")),
        refused(ALL, "SELECT RELEASE_ALL_LOCKS()", denied("RELEASE_ALL_LOCKS")),
        refused_somehow(MYSQL_FAMILY, "SELECT NEXT VALUE FOR s"),
        refused(CLICKHOUSE, "SELECT * FROM s3('https://bucket/x.csv', CSV)", denied("s3")),
        refused(CLICKHOUSE, "SELECT * FROM t JOIN remote('host', db.t) USING (id)", denied("remote")),
        refused(CLICKHOUSE, "SELECT * FROM (SELECT * FROM file('/etc/passwd', 'LineAsString'))", denied("file")),
        refused(CLICKHOUSE, "SELECT * FROM input('a Int32')", denied("input")),
        refused(CLICKHOUSE, "SELECT * FROM mysql('host:3306', 'db', 't', 'u', 'p')", denied("mysql")),
        refused(CLICKHOUSE, "SELECT * FROM t, db.dictionary('d')", table_function("dictionary")),
        refused(CLICKHOUSE, "SELECT * FROM t LEFT JOIN jdbc('x', 'y') ON 1", denied("jdbc")),
        refused(CLICKHOUSE, "SELECT * FROM system.tables, Executable('x', TSV, 'a Int32')", denied("Executable")),
        refused(CLICKHOUSE, "SELECT * FROM t JOIN view(SELECT 1) ON 1", table_function("view")),
        refused(CLICKHOUSE, "INSERT INTO FUNCTION file('x.csv') SELECT 1", ONLY),
        // Several statements in one text.
        refused(ALL, "SELECT 1; DROP TABLE t", count_text(2)),
        refused(ALL, "SELECT ';' ; DELETE FROM t", count_text(2)),
        refused(ALL, "SELECT 1; SELECT 2; SELECT 3", count_text(3)),
        // Reads by keyword that do something else.
        refused(ALL, "EXPLAIN INSERT INTO t SELECT 1", ONLY),
        refused(MYSQL_FAMILY, "EXPLAIN ANALYZE DELETE FROM t", ONLY),
        refused(MYSQL_FAMILY, "ANALYZE DELETE FROM t", ONLY),
        refused(MYSQL_FAMILY, "DESCRIBE DELETE FROM t", ONLY),
        refused(MYSQL_FAMILY, "SHOW PROCESSLIST", ONLY),
        refused(MYSQL_FAMILY, "SHOW FULL PROCESSLIST", ONLY),
        refused_somehow(MYSQL_FAMILY, "SELECT * FROM t PROCEDURE ANALYSE()"),
        // Not reads at all.
        refused(ALL, "SET @a = (SELECT 1)", ONLY),
        refused(MYSQL_FAMILY, "CALL p()", ONLY),
        refused(MYSQL_FAMILY, "DO SLEEP(1)", ONLY),
        refused(MYSQL_FAMILY, "HANDLER t OPEN", ONLY),
        refused(MYSQL_FAMILY, "LOAD DATA INFILE '/tmp/x' INTO TABLE t", ONLY),
        refused(SQLITE, "ATTACH DATABASE '/tmp/other.db' AS other", ONLY),
        refused(SQLITE, "PRAGMA writable_schema = 1", ONLY),
        refused(SQLITE, "VACUUM INTO '/tmp/copy.db'", ONLY),
        refused(ALL, "START TRANSACTION", ONLY),
        refused(ALL, "COMMIT", ONLY),
    });
}

TEST(AgentSqlGate, AnalyticalReadsPass) {
    check_cases({
        passes(ALL, "SELECT customer_id, SUM(amount) AS total FROM orders WHERE created_at >= '2024-01-01' "
                    "GROUP BY customer_id HAVING SUM(amount) > 100 ORDER BY total DESC LIMIT 10"),
        passes(ALL, "SELECT o.id, c.name FROM orders o JOIN customers c ON c.id = o.customer_id "
                    "LEFT JOIN refunds r ON r.order_id = o.id WHERE r.id IS NULL"),
        passes(ALL, "SELECT * FROM t WHERE a IN (SELECT a FROM u WHERE b > 1) AND EXISTS (SELECT 1 FROM v)"),
        passes(ALL, "SELECT region, ROW_NUMBER() OVER (PARTITION BY region ORDER BY sales DESC) AS rk FROM s"),
        passes(ALL, "SELECT 1 UNION ALL SELECT 2"),
        passes(ALL, "SELECT COUNT(*) FROM orders -- how many are there?"),
        passes(ALL, "SELECT 'delete from t; update t set a = 1' AS s"),
        passes(ALL, "SELECT CASE WHEN a > 1 THEN 'big' ELSE 'small' END AS size, COUNT(*) FROM t GROUP BY 1"),
        passes(ALL, "SELECT a.* FROM (SELECT a, MAX(b) AS b FROM t GROUP BY a) AS a ORDER BY a.b DESC"),
        passes(ALL, "EXPLAIN SELECT * FROM orders WHERE id = 1"),
        passes(MYSQL_FAMILY, "WITH monthly AS (SELECT DATE_FORMAT(created_at, '%Y-%m') AS m, COUNT(*) AS n "
                             "FROM orders GROUP BY m) SELECT m, n, SUM(n) OVER (ORDER BY m) AS running FROM monthly"),
        passes(MYSQL_FAMILY, "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 10) "
                             "SELECT SUM(n) FROM r"),
        passes(MYSQL_FAMILY, "(SELECT a FROM t) UNION (SELECT a FROM u) ORDER BY a"),
        passes(MYSQL_FAMILY, "SELECT JSON_EXTRACT(doc, '$.a') AS a FROM t WHERE JSON_LENGTH(doc) > 2"),
        passes(MYSQL_FAMILY, "SELECT SQL_NO_CACHE DISTINCT a FROM t"),
        passes(MYSQL_FAMILY, "DESCRIBE orders"),
        passes(MYSQL_FAMILY, "SHOW CREATE TABLE orders"),
        passes(MYSQL_FAMILY, "SHOW COLUMNS FROM orders"),
        passes(MYSQL_FAMILY, "SHOW VARIABLES LIKE 'version%'"),
        passes(MYSQL_FAMILY, "SHOW DATABASES"),
        passes(MYSQL_FAMILY, "SELECT @@version, DATABASE(), CONNECTION_ID()"),
        passes(MYSQL_FAMILY, "SELECT * FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'shop'"),
        passes(SQLITE, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
        passes(SQLITE, "SELECT date('now'), strftime('%Y', created) FROM t"),
        passes(SQLITE, "WITH RECURSIVE c(x) AS (VALUES (1) UNION ALL SELECT x + 1 FROM c WHERE x < 5) "
                       "SELECT group_concat(x) FROM c"),
        passes(SQLITE, "EXPLAIN QUERY PLAN SELECT * FROM t WHERE a = 1"),
        passes(CLICKHOUSE, "SELECT toStartOfMonth(d) AS m, uniqExact(user_id) FROM events GROUP BY m ORDER BY m"),
        passes(CLICKHOUSE, "SELECT * FROM merge(currentDatabase(), '^events')"),
        passes(CLICKHOUSE, "SELECT number FROM system.numbers LIMIT 3"),
        passes(CLICKHOUSE, "SELECT arrayJoin([1, 2, 3]) AS x"),
        passes(CLICKHOUSE, "WITH 5 AS n SELECT n * 2"),
        passes(CLICKHOUSE, "SELECT * FROM t FINAL WHERE x = 1 SETTINGS max_threads = 2"),
        passes(CLICKHOUSE, "SELECT * FROM numbers_mt(5) AS a JOIN zeros(5) AS b ON 1 = 1"),
        passes(CLICKHOUSE, "SELECT quantile(0.9)(latency) FROM requests WHERE day = today()"),
    });
}

// The gate reads the text as the session that runs it: on a server set to
// NO_BACKSLASH_ESCAPES a backslash ends a literal, and what follows it is
// code that every check must see. Before the session's mode is known, only
// a text that passes both ways passes.
TEST(AgentSqlGate, ReadsTheTextAsTheSessionDoes) {
    const auto plain = sql::SessionReading::known(sql::Quoting::for_session(Engine::MariaDb, sql::Backslashes::Plain));
    const auto escape =
        sql::SessionReading::known(sql::Quoting::for_session(Engine::MariaDb, sql::Backslashes::Escape));
    const auto unsettled = sql::SessionReading::unsettled(Engine::MariaDb);
    const auto clickhouse = sql::SessionReading::known(sql::Quoting::default_mode(Engine::ClickHouse));
    const auto connection = connection_reading(Engine::MariaDb);
    struct Case {
        sql::SessionReading reading;
        std::string sql;
        // Empty when the text passes.
        std::string refusal;
    };
    const std::string load_file = "SELECT 'x\\', load_file('/etc/hostname') AS f -- '";
    const std::vector<Case> cases = {
        {plain, load_file, denied("load_file")},
        {unsettled, load_file, denied("load_file")},
        {plain, "SELECT 'x\\' INTO OUTFILE '/tmp/f' -- '", ONLY},
        {unsettled, "SELECT 'x\\' INTO OUTFILE '/tmp/f' -- '", ONLY},
        {plain, "SELECT 'x\\' AS a FROM t FOR UPDATE -- '", ONLY},
        {plain, "SELECT 'a\\'; SELECT 2", count_text(2)},
        // Read with escapes the literal never ends; read plainly there are two
        // statements: refused either way, by the first reading that refuses.
        {unsettled, "SELECT 'a\\'; SELECT 2",
         "The statement could not be read: Unterminated string literal at Line: 1, Column: 8"},
        {escape, "SELECT 'a\\';b' AS s", ""},
        {plain, "SELECT 'a\\' AS s", ""},
        {unsettled, "SELECT 'plain text' AS s", ""},
        // ClickHouse reads a backslash inside a quoted name as an escape too.
        {clickhouse, "SELECT `x\\` AS a, ` AS b, file('y') AS c -- `", denied("file")},
        // A server whose sql_mode holds ANSI_QUOTES reads a name in double
        // quotes, in which a backslash escapes nothing; no reply says so.
        {connection, "SELECT 1 AS \"x\\\", load_file('/etc/hostname') AS f -- \"",
         denied("load_file") + " " + std::string(READ_AS_NAMES)},
        // Read plainly, the name ends there too: the backslash reading refuses first.
        {unsettled, "SELECT 1 AS \"x\\\", load_file('/etc/hostname') AS f -- \"", denied("load_file")},
        {connection, "SELECT 1 AS \"x\\\" INTO OUTFILE '/tmp/f' -- \"", ONLY + " " + std::string(READ_AS_NAMES)},
        {connection, "SELECT \"x\\\"; SELECT 2; -- \"", count_text(3) + " " + std::string(READ_AS_NAMES)},
        {escape, "SELECT 1 AS \"x\\\", load_file('/etc/hostname') AS f -- \"", ""},
        // Where both readings end every quoted run alike, the text reads as
        // it always did; a quoted name called as a function is no call to a
        // server that reads strings there, and does not parse.
        {connection, "SELECT \"plain\" AS s, 'C:\\\\dir' AS p", ""},
        {connection, "SELECT \"sleep\"(1)",
         ONLY + " The statement could not be parsed: sql parser error: Expected: end of statement, found: ( at Line: "
                "1, Column: 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto outcome = check_agent_sql(c.reading, c.sql);
        if (c.refusal.empty()) {
            EXPECT_TRUE(outcome) << outcome.error();
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error(), c.refusal);
        }
    }
}

} // namespace
} // namespace zeradeza_client::mcp
