// Statement kinds, first keywords and comment skipping. The kinds decide
// whether a script needs write authorisation, so the cases lean on the
// statements that change data or the server while looking harmless.
#include "sql/script/classify.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using zeradeza_client::model::Engine;
using zeradeza_client::sql::Backslashes;
using zeradeza_client::sql::DoubleQuotes;
using zeradeza_client::sql::Quoting;
using zeradeza_client::sql::script::statement_kind_text;
using zeradeza_client::sql::script::StatementKind;

// The tables below read as a MariaDB session in its default mode does.
const Quoting MARIADB = Quoting::default_mode(Engine::MariaDb);

zeradeza_client::sql::script::StatementKind classify_statement(const std::string& text,
                                                               const Quoting& quoting = MARIADB) {
    return zeradeza_client::sql::script::classify_statement(text, quoting);
}
StatementKind classify_with(const std::string& text) {
    return zeradeza_client::sql::script::classify_with(text, MARIADB);
}
std::string_view skip_leading_comments(std::string_view text) {
    return zeradeza_client::sql::script::skip_leading_comments(text, MARIADB);
}
std::string first_keyword(std::string_view text) {
    return zeradeza_client::sql::script::first_keyword(text, MARIADB);
}
bool lifts_read_only(const std::string& text, const Quoting& quoting = MARIADB) {
    return zeradeza_client::sql::script::lifts_read_only(text, quoting);
}

TEST(StatementKindText, IsTheLowerCaseName) {
    EXPECT_EQ(statement_kind_text(StatementKind::Read), "read");
    EXPECT_EQ(statement_kind_text(StatementKind::Write), "write");
    EXPECT_EQ(statement_kind_text(StatementKind::Ddl), "ddl");
    EXPECT_EQ(statement_kind_text(StatementKind::Session), "session");
    EXPECT_EQ(statement_kind_text(StatementKind::Unknown), "unknown");
}

TEST(SkipLeadingComments, ReturnsTheSuffixAfterCommentsAndBlanks) {
    struct Case {
        std::string text;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"  \n\t", ""},
        {"select 1", "select 1"},
        {"-- a\n/* b */\n# c\n  select 1", "select 1"},
        {"-- a blank after the dashes\nx", "x"},
        // MySQL and MariaDB read "--" as a comment only before a blank.
        {"--no blank\nx", "--no blank\nx"},
        {"--\x01control\nx", "x"},
        {"/*! executable */ x", "x"},
        {"/*M!100000 executable */ x", "x"},
        {"/* unclosed", ""},
        {"-- to the end", ""},
        {"\u3000/**/\u00a0x /* kept */", "x /* kept */"},
        {"- 1", "- 1"},
        {"/ 1", "/ 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto rest = skip_leading_comments(c.text);
        EXPECT_EQ(rest, c.rest);
        // Always a view into the input's own tail.
        EXPECT_EQ(rest.data() + rest.size(), c.text.data() + c.text.size());
    }
}

TEST(FirstKeyword, IsTheFirstWordInAsciiUpperCase) {
    struct Case {
        std::string text;
        std::string keyword;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"   ", ""},
        {"-- only a comment", ""},
        {"(select 1)", "SELECT"},
        {"select(1)", "SELECT"},
        {"update;", "UPDATE"},
        {"-- a\n/* b */\n# c\nselect 1", "SELECT"},
        {"\u2003insert\u00a0into t", "INSERT"},
        {"sélect 1", "SéLECT"},
        {"SET@x=1", "SET@X=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(first_keyword(c.text), c.keyword);
    }
}

struct KindCase {
    const char* name;
    std::string statement;
    StatementKind kind;
};

const std::vector<KindCase>& kind_cases() {
    using K = StatementKind;
    static const std::vector<KindCase> cases = {
        // Empty and comment-only pieces.
        {"empty", "", K::Unknown},
        {"comment_only", "-- done", K::Unknown},
        {"executable_comment_only", "/*!40101 SET NAMES utf8 */", K::Unknown},
        // One keyword decides.
        {"select", "select 1", K::Read},
        {"select_paren", "select(1)", K::Read},
        {"after_comments", "-- a\n/* b */\n# c\nselect 1", K::Read},
        {"show", "SHOW TABLES", K::Read},
        {"desc", "DESC t", K::Read},
        {"describe", "describe t", K::Read},
        {"explain", "EXPLAIN SELECT * FROM t", K::Read},
        {"explain_format", "EXPLAIN FORMAT=JSON SELECT 1", K::Read},
        {"table", "TABLE t", K::Read},
        {"values", "VALUES ROW(1)", K::Read},
        {"insert", "insert into t values (1)", K::Write},
        {"update", "UPDATE t SET a = 1", K::Write},
        {"delete", "DELETE FROM t", K::Write},
        {"replace", "REPLACE INTO t VALUES (1)", K::Write},
        {"merge", "MERGE INTO t USING s ON 1 WHEN MATCHED THEN DELETE", K::Write},
        {"load", "LOAD DATA INFILE 'x' INTO TABLE t", K::Write},
        {"call", "CALL p()", K::Write},
        {"create", "CREATE TABLE t (a INT)", K::Ddl},
        {"alter", "ALTER TABLE t ADD b INT", K::Ddl},
        {"drop", "DROP TABLE t", K::Ddl},
        {"rename", "RENAME TABLE a TO b", K::Ddl},
        {"grant", "GRANT SELECT ON *.* TO u", K::Ddl},
        {"revoke", "REVOKE SELECT ON *.* FROM u", K::Ddl},
        {"truncate", "truncate t", K::Ddl},
        {"use", "USE db", K::Session},
        {"begin", "BEGIN", K::Session},
        {"commit", "COMMIT", K::Session},
        {"rollback", "ROLLBACK", K::Session},
        {"savepoint", "SAVEPOINT s", K::Session},
        {"release", "RELEASE SAVEPOINT s", K::Session},
        {"pragma", "PRAGMA foreign_keys = ON", K::Unknown},
        {"optimize", "OPTIMIZE TABLE t", K::Unknown},
        {"kill", "KILL 5", K::Unknown},
        {"keyword_is_compared_whole", "SELECTED 1", K::Unknown},
        {"keyword_glued_to_quote", "SELECT'a'", K::Unknown},
        {"non_ascii_letter_not_folded", "sélect 1", K::Unknown},
        // SET: the server scope is a server change, the rest is the session.
        {"set_global", "set global max_connections = 10", K::Ddl},
        {"set_persist", "SET PERSIST max_connections = 10", K::Ddl},
        {"set_persist_only", "SET PERSIST_ONLY max_connections = 10", K::Ddl},
        {"set_autocommit", "SET autocommit = 0", K::Session},
        {"set_names", "SET NAMES utf8mb4", K::Session},
        {"set_user_variable", "SET @x = 1", K::Session},
        {"set_session", "SET SESSION sql_mode = ''", K::Session},
        {"set_session_scope_variable", "SET @@SESSION.sql_mode = ''", K::Session},
        {"set_transaction", "SET TRANSACTION ISOLATION LEVEL READ COMMITTED", K::Session},
        {"set_alone", "SET", K::Session},
        {"set_without_blank", "SET@x=1", K::Unknown},
        {"set_password", "SET PASSWORD FOR u = 'x'", K::Ddl},
        {"set_password_glued", "SET PASSWORD='x'", K::Ddl},
        {"set_role", "SET ROLE ALL", K::Ddl},
        {"set_default_role", "SET DEFAULT ROLE r TO u", K::Ddl},
        {"set_resource_group", "SET RESOURCE GROUP rg", K::Ddl},
        {"set_global_variable", "SET @@GLOBAL.max_connections = 10", K::Ddl},
        {"set_global_variable_lower", "set @@global.max_connections=10", K::Ddl},
        {"set_persist_variable", "SET @@persist.max_connections = 10", K::Ddl},
        {"set_persist_only_variable", "SET @@PERSIST_ONLY.max_connections = 10", K::Ddl},
        {"set_global_behind_comment", "SET /* x */ GLOBAL max_connections = 10", K::Ddl},
        {"set_global_behind_line_comment", "SET -- x\nGLOBAL max_connections = 10", K::Ddl},
        {"set_global_glued_to_backtick", "SET GLOBAL`max_connections` = 10", K::Ddl},
        // Every MySQL and MariaDB server runs an executable comment without
        // a version, so its content counts as code.
        {"set_executable_comment", "SET /*!GLOBAL*/ max_connections = 10", K::Ddl},
        {"set_executable_comment_later", "SET @a = 1 /*!, GLOBAL max_connections = 10 */", K::Ddl},
        {"set_later_global", "SET @a = 1, GLOBAL max_connections = 10", K::Ddl},
        {"set_later_global_variable", "SET sql_mode = '', @@global.wait_timeout = 5", K::Ddl},
        {"set_comma_in_literal", "SET @a = ', GLOBAL x = 1'", K::Session},
        {"set_comma_in_parentheses", "SET @a = IF(1, 2, 3), @b = 4", K::Session},
        {"set_word_global_inside_value", "SET @a = global_value", K::Session},
        // MariaDB's SET STATEMENT runs the statement after FOR.
        {"set_statement_for_delete", "SET STATEMENT max_statement_time = 1 FOR DELETE FROM t", K::Write},
        {"set_statement_for_select", "SET STATEMENT max_statement_time=1 FOR SELECT 1", K::Read},
        {"set_statement_for_in_literal", "SET STATEMENT sql_mode = 'for' FOR UPDATE t SET a = 1", K::Write},
        {"set_statement_without_for", "SET STATEMENT max_statement_time = 1", K::Unknown},
        {"set_statement_nested", "SET STATEMENT a=1 FOR SET STATEMENT b=2 FOR DROP TABLE t", K::Ddl},
        {"set_statement_comment_after_for", "SET STATEMENT a=1 FOR /* then */ -- x\n DELETE FROM t", K::Write},
        {"comment_before_set_statement", "/* a */ SET STATEMENT a=1 FOR\n# b\nSELECT 1", K::Read},
        // "$" belongs to a name, so the FOR inside a$for ends nothing.
        {"set_statement_dollar_name", "SET STATEMENT sql_mode = a$for FOR DELETE FROM t", K::Write},
        {"set_statement_non_ascii_name", "SET STATEMENT max_statement_time = @a\u00b7for FOR DELETE FROM t", K::Write},
        // START is a session statement only as START TRANSACTION.
        {"start_transaction", "START TRANSACTION", K::Session},
        {"start_transaction_read_only", "start transaction read only", K::Session},
        {"start_slave", "START SLAVE", K::Unknown},
        {"start_replica", "START REPLICA", K::Unknown},
        {"start_alone", "START", K::Unknown},
        // EXPLAIN ANALYZE runs what it explains.
        {"explain_analyze", "EXPLAIN ANALYZE DELETE FROM t", K::Unknown},
        {"explain_analyze_select", "explain analyze select 1", K::Unknown},
        {"describe_analyze", "DESCRIBE ANALYZE SELECT 1", K::Unknown},
        {"explain_comment_analyze", "EXPLAIN /* x */ ANALYZE SELECT 1", K::Unknown},
        {"explain_executable_comment", "EXPLAIN /*!ANALYZE*/ SELECT 1", K::Unknown},
        // WITH is decided by its main verb.
        {"with_select", "WITH a AS (SELECT 1) SELECT * FROM a", K::Read},
        {"with_delete", "WITH a AS (SELECT 1) DELETE FROM t", K::Write},
        {"with_replace", "WITH a AS (SELECT 1) REPLACE INTO t SELECT * FROM a", K::Write},
        {"with_alone", "WITH a AS (SELECT 1)", K::Unknown},
        {"with_verb_glued_to_parenthesis", "WITH a AS (SELECT 1) SELECT(1)", K::Unknown},
        {"with_after_leading_comment", "-- SELECT\nWITH a AS (SELECT 1) DELETE FROM t", K::Write},
        // A query that writes a file on the server is a write, wherever INTO
        // OUTFILE or DUMPFILE sits; INTO a variable stays a read.
        {"into_outfile", "SELECT * FROM t INTO OUTFILE '/tmp/t.txt'", K::Write},
        {"into_dumpfile", "select a from t limit 1 into dumpfile '/tmp/a.bin'", K::Write},
        {"into_outfile_before_from", "SELECT a INTO OUTFILE '/tmp/a' FROM t", K::Write},
        {"into_outfile_with_options", "SELECT 1 INTO OUTFILE '/tmp/a' FIELDS TERMINATED BY ','", K::Write},
        {"into_outfile_glued_to_literal", "SELECT 1 INTO OUTFILE'/tmp/a'", K::Write},
        {"into_outfile_after_with", "WITH a AS (SELECT 1) SELECT * FROM a INTO OUTFILE '/tmp/a'", K::Write},
        {"into_outfile_inside_cte", "WITH a AS (SELECT 1 INTO OUTFILE '/tmp/a') SELECT 1", K::Write},
        {"into_outfile_after_union", "SELECT 1 UNION SELECT 2 INTO OUTFILE '/tmp/a'", K::Write},
        {"into_outfile_parenthesised", "(SELECT 1 INTO OUTFILE '/tmp/a')", K::Write},
        {"into_outfile_nested", "SELECT * FROM (SELECT 1) x UNION (SELECT 2 INTO DUMPFILE '/tmp/a')", K::Write},
        {"into_outfile_table_statement", "TABLE t INTO OUTFILE '/tmp/a'", K::Write},
        {"into_outfile_values_statement", "VALUES ROW(1) INTO OUTFILE '/tmp/a'", K::Write},
        {"into_comment_outfile", "SELECT 1 INTO /* x */ OUTFILE '/tmp/a'", K::Write},
        {"into_line_comment_outfile", "SELECT 1 INTO -- x\nOUTFILE '/tmp/a'", K::Write},
        {"into_outfile_executable_comment", "SELECT 1 /*!50000 INTO OUTFILE '/tmp/a' */", K::Write},
        {"into_executable_comment", "SELECT 1 INTO /*! OUTFILE '/tmp/a' */", K::Write},
        {"into_outfile_set_statement", "SET STATEMENT max_statement_time=1 FOR SELECT 1 INTO OUTFILE '/a'", K::Write},
        {"into_variable", "SELECT 1 INTO @x", K::Read},
        {"into_variables", "SELECT a, b INTO @a, @b FROM t LIMIT 1", K::Read},
        {"into_outfile_in_literal", "SELECT 'INTO OUTFILE x'", K::Read},
        {"into_outfile_in_comment", "SELECT 1 /* INTO OUTFILE '/tmp/a' */", K::Read},
        {"into_outfile_quoted_name", "SELECT `into` `outfile` FROM t", K::Read},
        {"outfile_column", "SELECT outfile FROM t", K::Read},
        {"explain_into_outfile", "EXPLAIN SELECT 1 INTO OUTFILE '/tmp/a'", K::Read},
    };
    return cases;
}

// Test lists and failures name the case instead of dumping raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class ClassifyStatement : public testing::TestWithParam<KindCase> {};

TEST_P(ClassifyStatement, GivesTheKind) {
    const auto& c = GetParam();
    EXPECT_EQ(statement_kind_text(classify_statement(c.statement)), statement_kind_text(c.kind));
}

INSTANTIATE_TEST_SUITE_P(Cases, ClassifyStatement, testing::ValuesIn(kind_cases()),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(ClassifyWith, FirstTopLevelVerbDecides) {
    using K = StatementKind;
    struct Case {
        std::string statement;
        StatementKind kind;
    };
    const std::vector<Case> cases = {
        {"WITH a AS (DELETE FROM t) SELECT 1", K::Read},
        {"WITH RECURSIVE a(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM a) SELECT n FROM a", K::Read},
        {"WITH a AS (SELECT 1) INSERT INTO t SELECT * FROM a", K::Write},
        {"with a as (select 1) update t set x = 1", K::Write},
        {"WITH a AS (SELECT 1)\nDELETE\nFROM t", K::Write},
        {"WITH a AS (SELECT 1) DELETE", K::Write},
        // Quoted words are never verbs.
        {"WITH `select` AS (SELECT 1) DELETE FROM t", K::Write},
        {"WITH a AS (SELECT ')') DELETE FROM t", K::Write},
        {"WITH a AS (SELECT 'it''s') DELETE FROM t", K::Write},
        {"WITH a AS (SELECT 'a\\')') DELETE FROM t", K::Write},
        // A verb in a comment is not run and does not count.
        {"WITH a AS (SELECT 1) /* SELECT */ DELETE FROM t", K::Write},
        {"WITH a AS (SELECT 1) -- SELECT\nDELETE FROM t", K::Write},
        {"WITH a AS (SELECT 1) # SELECT\nDELETE FROM t", K::Write},
        {"WITH a AS (SELECT 1) /* it's */ DELETE FROM t", K::Write},
        {"WITH a AS (SELECT 1) SELECT/* x */1", K::Read},
        // The content of an executable comment is run, so it counts; one
        // with a version is skipped by older servers, which leaves no verb.
        {"WITH a AS (SELECT 1) /*!DELETE FROM t */", K::Write},
        {"WITH a AS (SELECT 1) /*!50000 DELETE FROM t */", K::Unknown},
        {"WITH a AS (SELECT 1) /*!50000DELETE FROM t */", K::Unknown},
        {"WITH a AS (SELECT 1) SELECT 1 /*!50000 , 2 */", K::Read},
        // "$" and every character outside ASCII continue an unquoted name in
        // SQLite and MariaDB, so a CTE named like a verb is no verb: SQLite
        // runs each of these as the write after the name.
        {"WITH SELECT$ AS (SELECT 1) DELETE FROM t WHERE id = 1", K::Write},
        {"with select$ as (select 1) delete from t", K::Write},
        {"WITH SELECT$x AS (SELECT 1) INSERT INTO t SELECT * FROM SELECT$x", K::Write},
        {"WITH SELECT\u00a0 AS (SELECT 1) UPDATE t SET id = 2", K::Write},
        {"WITH SELECT\u00b7 AS (SELECT 1) REPLACE INTO t VALUES (1)", K::Write},
        {"WITH SELECT\u20ac AS (SELECT 1) DELETE FROM t", K::Write},
        {"WITH SELECT\xff AS (SELECT 1) DELETE FROM t", K::Write},
        {"WITH SELECT$ AS (SELECT 1) DELETE FROM t WHERE id = 6 RETURNING id", K::Write},
        // The same holds after the CTEs: a verb glued to a character that
        // Unicode calls a space is still the start of a name, which both
        // engines refuse where a verb belongs.
        {"WITH a AS (SELECT 1) SELECT\u00a0* FROM a", K::Unknown},
        {"WITH a AS (SELECT 1)\u00a0DELETE FROM t", K::Unknown},
        // A stray closing parenthesis leaves nothing at the top level.
        {"WITH a AS (SELECT 1)) DELETE FROM t", K::Unknown},
        {"WITH a AS (SELECT 1) SÉLECT 1", K::Unknown},
        {"WITH", K::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(statement_kind_text(classify_with(c.statement)), statement_kind_text(c.kind));
        EXPECT_EQ(statement_kind_text(classify_statement(c.statement)), statement_kind_text(c.kind));
    }
}

// The same statement read by each session rule. Where a backslash ends a
// literal, or "--" opens no comment, or double quotes hold a name (in which a
// backslash escapes nothing), what follows is code: a write hidden there
// counts. An executable comment is weighed as each server would read it: run,
// or skipped by an older server or by MySQL ("/*M!").
TEST(ClassifyStatement, ReadsAsTheSessionDoes) {
    using K = StatementKind;
    const std::vector<Quoting> readings = {
        Quoting::for_session(Engine::MariaDb, Backslashes::Escape),
        Quoting::for_session(Engine::MariaDb, Backslashes::Plain),
        Quoting::for_session(Engine::MariaDb, Backslashes::Escape, DoubleQuotes::Names),
        Quoting::default_mode(Engine::Sqlite),
        Quoting::default_mode(Engine::ClickHouse),
    };
    struct Case {
        std::string statement;
        // By escape, plain, escape with double-quoted names (ANSI_QUOTES),
        // sqlite, clickhouse.
        std::vector<StatementKind> kinds;
    };
    const std::vector<Case> cases = {
        {"SELECT 'x\\' INTO OUTFILE '/tmp/f' -- '", {K::Read, K::Write, K::Read, K::Write, K::Read}},
        {"SELECT \"x\\\" INTO OUTFILE '/tmp/f' -- \"", {K::Read, K::Write, K::Write, K::Write, K::Read}},
        // Only a name in double quotes ends before the file: read plainly,
        // the first literal ends at its backslash and the next one holds
        // INTO OUTFILE.
        {"SELECT 'a\\'' AS \"x\\\" INTO OUTFILE '/tmp/f' -- \"", {K::Read, K::Read, K::Write, K::Read, K::Read}},
        {"SELECT \"a\\\"b\" AS s FROM t", {K::Read, K::Read, K::Read, K::Read, K::Read}},
        {"WITH a AS (SELECT 1) SELECT 'x\\' INTO DUMPFILE '/tmp/f' -- '",
         {K::Read, K::Write, K::Read, K::Write, K::Read}},
        {"SELECT 1 --'x' INTO OUTFILE '/tmp/f'", {K::Write, K::Write, K::Write, K::Read, K::Read}},
        {"SELECT 1 --\x01'x' INTO OUTFILE '/tmp/f'", {K::Read, K::Read, K::Read, K::Read, K::Read}},
        {"SELECT 1 # ' \n INTO OUTFILE '/tmp/f' -- '", {K::Write, K::Write, K::Write, K::Read, K::Write}},
        {"SELECT `x\\` INTO OUTFILE '/tmp/f' -- `", {K::Write, K::Write, K::Write, K::Write, K::Read}},
        {"SELECT [x'] INTO OUTFILE '/tmp/f' -- '", {K::Read, K::Read, K::Read, K::Write, K::Read}},
        {"/*! INSERT INTO t */ SELECT 1", {K::Write, K::Write, K::Write, K::Read, K::Read}},
        {"/*!99999 INSERT INTO t */ SELECT 1", {K::Write, K::Write, K::Write, K::Read, K::Read}},
        {"/*M! DELETE FROM t */ SELECT 1", {K::Write, K::Write, K::Write, K::Read, K::Read}},
        {"SELECT /*!40001 SQL_NO_CACHE */ * FROM t", {K::Read, K::Read, K::Read, K::Read, K::Read}},
        // Whether the comment ends inside its quoted "*/" depends on whether
        // the server runs it.
        {"SELECT 'a' /*!50000 '*/' INTO OUTFILE '/tmp/f' */", {K::Unknown, K::Unknown, K::Unknown, K::Read, K::Read}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        for (std::size_t i = 0; i < readings.size(); ++i)
            EXPECT_EQ(statement_kind_text(classify_statement(c.statement, readings[i])),
                      statement_kind_text(c.kinds[i]))
                << "reading " << i;
    }
}

struct LiftCase {
    const char* name;
    std::string statement;
    bool lifts;
};

const std::vector<LiftCase>& lift_cases() {
    static const std::vector<LiftCase> cases = {
        // Statements that leave the session read-only.
        {"select", "SELECT f()", false},
        {"select_variable", "SELECT 'READ WRITE', @@tx_read_only", false},
        {"begin", "BEGIN", false},
        {"begin_work", "BEGIN WORK", false},
        {"start_transaction", "START TRANSACTION", false},
        {"start_read_only", "START TRANSACTION READ ONLY", false},
        {"start_snapshot", "START TRANSACTION WITH CONSISTENT SNAPSHOT", false},
        {"start_read_write_in_comment", "START TRANSACTION /* READ WRITE */", false},
        {"set_transaction_read_only", "SET TRANSACTION READ ONLY", false},
        {"set_session_transaction_read_only", "SET SESSION TRANSACTION READ ONLY", false},
        {"set_isolation_level", "SET TRANSACTION ISOLATION LEVEL READ COMMITTED", false},
        {"set_isolation_level_uncommitted", "SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED", false},
        {"set_other_variable", "SET autocommit = 0", false},
        {"set_isolation_variable", "SET tx_isolation = 'READ-COMMITTED'", false},
        {"set_user_variable", "SET @tx_read_only = 0", false},
        {"set_backquoted_user_variable", "SET @`tx_read_only` = 0", false},
        {"set_quoted_user_variable", "SET @'tx_read_only' = 0", false},
        {"set_value_reads_variable", "SET @a = @@tx_read_only", false},
        {"set_value_names_variable", "SET @a = 'tx_read_only'", false},
        {"set_name_in_literal", "SET @a = ', tx_read_only = 0'", false},
        {"set_name_in_comment", "SET @a = 1 /* , tx_read_only = 0 */", false},
        // "$" and every character outside ASCII continue the name: the
        // server knows no such variable.
        {"set_name_continued_by_dollar", "SET tx_read_only$ = 0", false},
        {"set_name_continued_by_no_break_space", "SET tx_read_only\u00a0= 0", false},
        {"set_statement_other_variable", "SET STATEMENT max_statement_time = 10 FOR SELECT f()", false},
        {"set_statement_value_names_variable", "SET STATEMENT sql_mode = 'tx_read_only' FOR SELECT f()", false},
        // Every spelling of the variable's name.
        {"set_variable", "SET tx_read_only = 0", true},
        {"set_variable_upper_case", "SET TX_READ_ONLY = 0", true},
        {"set_variable_mixed_case", "set @@SeSsIoN.Tx_Read_Only=0", true},
        {"set_system_variable", "SET @@tx_read_only=0", true},
        {"set_session_prefix", "SET @@session.tx_read_only := OFF", true},
        {"set_local_prefix", "SET @@local.tx_read_only = 0", true},
        {"set_session", "SET SESSION transaction_read_only = 0", true},
        {"set_local", "SET LOCAL tx_read_only = 0", true},
        {"set_backquoted", "SET `tx_read_only` = 0", true},
        {"set_session_backquoted", "SET SESSION `tx_read_only` = 0", true},
        {"set_prefix_backquoted", "SET @@session.`tx_read_only` = 0", true},
        {"set_system_backquoted", "SET @@`transaction_read_only` = 0", true},
        {"set_prefix_string", "SET @@session.'tx_read_only' = 0", true},
        {"set_prefix_double_quoted", "SET @@local.\"tx_read_only\" = 0", true},
        // The server reads the escape in a string that names the variable.
        {"set_prefix_string_escape", "SET @@session.'tx_read_onl\\y' = 0", true},
        {"set_prefix_blanks_around_dot", "SET @@session . tx_read_only = 0", true},
        {"set_prefix_comment_after_dot", "SET @@session./* x */tx_read_only = 0", true},
        {"set_glued", "SET@@tx_read_only=0", true},
        {"set_glued_backquoted", "SET`tx_read_only`=0", true},
        {"set_comments_between", "SET/**/tx_read_only/**/=/**/0", true},
        {"set_line_comment_before", "SET -- x\ntx_read_only = 0", true},
        // Any value and any scope: the rule errs towards asking.
        {"set_variable_on", "SET tx_read_only = 1", true},
        {"set_variable_default", "SET tx_read_only = DEFAULT", true},
        {"set_global", "SET GLOBAL tx_read_only = 0", true},
        // Any assignment of the list.
        {"set_later_assignment", "SET @a = 1, tx_read_only = 0", true},
        {"set_later_session_assignment", "SET @a = 1, @b = 2, SESSION tx_read_only = 0", true},
        {"set_after_names", "SET NAMES utf8mb4, tx_read_only = 0", true},
        {"set_before_other", "SET @@session.tx_read_only = 0, @b = 2", true},
        {"set_after_commas_in_values", "SET @a = IF(1, 2, 3), @b = ',', tx_read_only = 0", true},
        {"set_after_user_variable_name", "SET @tx_read_only = 0, tx_read_only = 0", true},
        // READ WRITE among the characteristics of a transaction.
        {"set_transaction_read_write", "SET TRANSACTION READ WRITE", true},
        {"set_session_transaction_read_write", "SET SESSION TRANSACTION READ WRITE", true},
        {"set_local_transaction_read_write", "set local transaction read write", true},
        {"set_transaction_behind_comment", "SET /* x */ SESSION TRANSACTION READ WRITE", true},
        {"set_transaction_line_comment_between", "SET SESSION TRANSACTION READ -- x\nWRITE", true},
        {"set_transaction_after_isolation", "SET TRANSACTION ISOLATION LEVEL READ COMMITTED, READ WRITE", true},
        {"set_transaction_before_isolation", "SET TRANSACTION READ WRITE, ISOLATION LEVEL SERIALIZABLE", true},
        {"start_read_write", "START TRANSACTION READ WRITE", true},
        {"start_read_write_snapshot", "START TRANSACTION READ WRITE, WITH CONSISTENT SNAPSHOT", true},
        {"start_snapshot_read_write", "start transaction with consistent snapshot, read write", true},
        {"start_comments_between", "START/**/TRANSACTION/**/READ/**/WRITE", true},
        // MariaDB's SET STATEMENT: its assignments, or the statement it wraps.
        {"set_statement_variable", "SET STATEMENT tx_read_only = 0 FOR SELECT f()", true},
        {"set_statement_later_variable", "SET STATEMENT max_statement_time = 10, tx_read_only = 0 FOR SELECT f()",
         true},
        {"set_statement_backquoted", "SET STATEMENT `tx_read_only` = 0 FOR SELECT f()", true},
        {"set_statement_wraps_set", "SET STATEMENT max_statement_time = 10 FOR SET tx_read_only = 0", true},
        {"set_statement_wraps_set_transaction",
         "SET STATEMENT max_statement_time = 10 FOR SET SESSION TRANSACTION READ WRITE", true},
        {"set_statement_wraps_start", "SET STATEMENT max_statement_time = 10 FOR START TRANSACTION READ WRITE", true},
        {"set_statement_nested",
         "SET STATEMENT max_statement_time = 10 FOR SET STATEMENT tx_read_only = 0 FOR SELECT f()", true},
        {"set_statement_without_for", "SET STATEMENT max_statement_time = 10", true},
        {"set_statement_comment_after_for", "SET STATEMENT a = 1 FOR /* then */ SET tx_read_only = 0", true},
        {"comment_before_set", "-- note\n/* x */ SET tx_read_only = 0", true},
        // Executable comments: true when any reading lifts, and when they
        // cannot be resolved.
        {"executable_comment_name", "SET /*!tx_read_only*/ = 0", true},
        {"executable_comment_later_assignment", "SET @a = 1 /*!, tx_read_only = 0 */", true},
        {"executable_comment_versioned_write", "SET SESSION TRANSACTION READ /*!50000 WRITE */", true},
        {"executable_comment_mariadb_only", "/*M!100000 SET tx_read_only = 0 */", true},
        {"executable_comment_older_servers_skip", "SET TRANSACTION READ /*!99999 ONLY */ WRITE", true},
        {"executable_comment_unresolved", "SET @a = 'a' /*!50000 '*/' */", true},
        {"executable_comment_plain_content", "SET /*!50000 @a = 1 */", false},
    };
    return cases;
}

void PrintTo(const LiftCase& c, std::ostream* os) {
    *os << c.name;
}

class LiftsReadOnly : public testing::TestWithParam<LiftCase> {};

TEST_P(LiftsReadOnly, OnMariaDb) {
    const auto& c = GetParam();
    EXPECT_EQ(lifts_read_only(c.statement), c.lifts);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiftsReadOnly, testing::ValuesIn(lift_cases()),
                         [](const testing::TestParamInfo<LiftCase>& info) { return std::string(info.param.name); });

// The same statement read by each engine and session rule. Only the MySQL
// protocol's engines run a session that these statements set free; where a
// backslash ends a literal, an assignment after it is code.
TEST(LiftsReadOnly, ReadsAsTheSessionDoes) {
    const std::vector<Quoting> readings = {
        Quoting::for_session(Engine::MariaDb, Backslashes::Escape),
        Quoting::for_session(Engine::MariaDb, Backslashes::Plain),
        Quoting::for_session(Engine::MariaDb, Backslashes::Escape, DoubleQuotes::Names),
        Quoting::default_mode(Engine::MySql),
        Quoting::default_mode(Engine::ZeradEza),
        Quoting::default_mode(Engine::Sqlite),
        Quoting::default_mode(Engine::ClickHouse),
    };
    struct Case {
        std::string statement;
        // By escape, plain, escape with double-quoted names (ANSI_QUOTES),
        // mysql, zeradeza, sqlite, clickhouse.
        std::vector<bool> lifts;
    };
    const std::vector<Case> cases = {
        {"SET tx_read_only = 0", {true, true, true, true, true, false, false}},
        {"SET @@session.transaction_read_only = OFF", {true, true, true, true, true, false, false}},
        {"START TRANSACTION READ WRITE", {true, true, true, true, true, false, false}},
        {"SET \"tx_read_only\" = 0", {true, true, true, true, true, false, false}},
        {"SET @\"tx_read_only\" = 0", {false, false, false, false, false, false, false}},
        {"SET @a = 'x\\', tx_read_only = 0 -- '", {false, true, false, false, false, false, false}},
        {"PRAGMA query_only = 0", {false, false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        for (std::size_t i = 0; i < readings.size(); ++i)
            EXPECT_EQ(lifts_read_only(c.statement, readings[i]), c.lifts[i]) << "reading " << i;
    }
}

} // namespace
