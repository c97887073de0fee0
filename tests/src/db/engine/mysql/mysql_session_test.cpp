// MySQL-protocol sessions and pools against the two real MariaDB instances.
#include "db/engine/mysql/cells.hpp"
#include "db/engine/mysql/pool.hpp"
#include "db/sqltext/sql_quote.hpp"
#include "zc_test/async_run.hpp"
#include "zc_test/held_proxy.hpp"

#include "zc_test/test_env.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

namespace zeradeza_client::db::mysql {
namespace {

using zc_test::run_async;

struct Server {
    std::string host;
    std::uint16_t port;
    std::string user;
    std::string tls_user;
    std::string password;
    std::string ca;
    std::string other_ca;
};

class MySqlSessions : public ::testing::Test {
protected:
    void SetUp() override {
        ZC_REQUIRE_ENV(host, "ZC_MARIADB_HOST");
        ZC_REQUIRE_ENV(port, "ZC_MARIADB_PORT");
        ZC_REQUIRE_ENV(zport, "ZC_ZERADEZA_PORT");
        ZC_REQUIRE_ENV(user, "ZC_MARIADB_USER");
        ZC_REQUIRE_ENV(tls_user, "ZC_MARIADB_TLS_USER");
        ZC_REQUIRE_ENV(password, "ZC_MARIADB_PASSWORD");
        ZC_REQUIRE_ENV(ca, "ZC_TLS_CA");
        ZC_REQUIRE_ENV(other_ca, "ZC_TLS_OTHER_CA");
        m_server = Server{host, static_cast<std::uint16_t>(std::stoi(port)), user, tls_user, password, ca, other_ca};
        m_zeradeza_port = static_cast<std::uint16_t>(std::stoi(zport));
    }

    MySqlConnectOptions options(model::Engine engine = model::Engine::MariaDb) const {
        MySqlConnectOptions o;
        o.host = m_server.host;
        o.port = engine == model::Engine::ZeradEza ? m_zeradeza_port : m_server.port;
        o.user = m_server.user;
        o.password = m_server.password;
        o.engine = engine;
        return o;
    }

    // A connection without TLS and one with it: what the session reads may
    // come in one piece over the first and in TLS records over the second.
    std::vector<MySqlConnectOptions> plain_and_tls() const {
        auto plain = options();
        plain.tls = TlsMode::Disabled;
        return {plain, options()};
    }

    Server m_server;
    std::uint16_t m_zeradeza_port = 0;
};

// The first cell of the first row of `sql` on a fresh pool, or the error text.
asio::awaitable<std::string> first_cell(MySqlConnectOptions options, std::string sql) {
    auto pool = co_await open_mysql_pool(std::move(options));
    if (!pool) co_return "error: " + db_error_text(pool.error());
    auto session = co_await (*pool)->acquire();
    if (!session) co_return "error: " + db_error_text(session.error());
    auto rows = co_await (*session)->fetch_all(std::move(sql));
    if (!rows) co_return "error: " + db_error_text(rows.error());
    auto grid = mysql_result_set(*rows, db::CellForm::Shown);
    if (grid.rows.empty()) co_return "no rows";
    co_return grid.rows[0][0].value_or("NULL");
}

asio::awaitable<std::string> open_error(MySqlConnectOptions options, PoolSettings settings) {
    auto pool = co_await open_mysql_pool(std::move(options), settings);
    if (pool) co_return "opened";
    co_return db_error_text(pool.error());
}

TEST_F(MySqlSessions, ConnectFailuresBecomeUserTexts) {
    auto wrong_password = options();
    wrong_password.password = "wrong";
    auto text = run_async(open_error(wrong_password, {}));
    EXPECT_EQ(text.rfind("Authentication failed (1045): Access denied for user", 0), 0u) << text;

    auto unknown_db = options();
    unknown_db.database = "engines_no_such_db";
    text = run_async(open_error(unknown_db, {}));
    EXPECT_EQ(text, "Unknown database (1049): Unknown database 'engines_no_such_db'");

    auto wrong_ca = options();
    wrong_ca.tls = TlsMode::Required;
    wrong_ca.tls_ca = m_server.other_ca;
    text = run_async(open_error(wrong_ca, {}));
    EXPECT_EQ(text.rfind("TLS error: ", 0), 0u) << text;
    EXPECT_NE(text.find(" \u2014 check certificate and TLS settings."), std::string::npos) << text;

    // The TLS-only account refuses a plain session.
    auto plain_for_tls_user = options();
    plain_for_tls_user.user = m_server.tls_user;
    plain_for_tls_user.tls = TlsMode::Disabled;
    text = run_async(open_error(plain_for_tls_user, {}));
    EXPECT_EQ(text.rfind("Authentication failed (1045): ", 0), 0u) << text;

    // Nothing listens on port 1: refused until the acquire timeout ends.
    auto down = options();
    down.port = 1;
    PoolSettings quick;
    quick.acquire_timeout = std::chrono::milliseconds(600);
    text = run_async(open_error(down, quick));
    EXPECT_EQ(text, "Timed out connecting \u2014 is the server reachable at this host/port?");

    auto unresolvable = options();
    unresolvable.host = "no-such-host.invalid";
    text = run_async(open_error(unresolvable, {}));
    EXPECT_EQ(text.rfind("Network error: ", 0), 0u) << text;
}

asio::awaitable<std::string> tls_state(MySqlConnectOptions options) {
    auto pool = co_await open_mysql_pool(std::move(options));
    if (!pool) co_return "error: " + db_error_text(pool.error());
    auto session = co_await (*pool)->acquire();
    if (!session) co_return "error: " + db_error_text(session.error());
    co_return (*session)->encrypted() ? "encrypted" : "plain";
}

TEST_F(MySqlSessions, TlsModes) {
    for (auto engine : {model::Engine::MariaDb, model::Engine::ZeradEza}) {
        SCOPED_TRACE(static_cast<int>(engine));
        auto o = options(engine);
        o.tls = TlsMode::Disabled;
        EXPECT_EQ(run_async(tls_state(o)), "plain");
        o.tls = TlsMode::Preferred;
        EXPECT_EQ(run_async(tls_state(o)), "encrypted");
        o.user = m_server.tls_user;
        o.tls = TlsMode::Required;
        EXPECT_EQ(run_async(tls_state(o)), "encrypted");
        o.tls_ca = m_server.ca;
        EXPECT_EQ(run_async(tls_state(o)), "encrypted");
    }
}

// A server far away: each of its replies, the greeting and those of the TLS
// handshake among them, comes a while after the request. The handshake waits
// for them as long as the opening of a session may take, whatever the
// session's earlier waits did to the socket.
TEST_F(MySqlSessions, TlsHandshakeWithADistantServer) {
    zc_test::HeldProxy relay(m_server.host, m_server.port, "");
    relay.delay_replies(std::chrono::milliseconds(60));
    auto o = options();
    o.port = relay.port();
    for (auto mode : {TlsMode::Preferred, TlsMode::Required}) {
        o.tls = mode;
        o.user = mode == TlsMode::Required ? m_server.tls_user : m_server.user;
        EXPECT_EQ(run_async(tls_state(o)), "encrypted") << static_cast<int>(mode);
    }
}

TEST_F(MySqlSessions, PerEngineSessionSetUp) {
    auto maria = options(model::Engine::MariaDb);
    EXPECT_EQ(run_async(first_cell(maria, "SELECT 'a' || 'b'")), "ab");
    EXPECT_EQ(run_async(first_cell(maria, "SELECT @@time_zone")), "+00:00");
    EXPECT_EQ(run_async(first_cell(maria, "SELECT @@character_set_client")), "utf8mb4");
    auto modes = run_async(first_cell(maria, "SELECT @@sql_mode"));
    EXPECT_NE(modes.find("PIPES_AS_CONCAT"), std::string::npos);
    EXPECT_NE(modes.find("STRICT_TRANS_TABLES"), std::string::npos) << "the server's own modes are kept: " << modes;

    auto zeradeza = options(model::Engine::ZeradEza);
    EXPECT_EQ(run_async(first_cell(zeradeza, "SELECT @@time_zone")), "SYSTEM");
    EXPECT_EQ(run_async(first_cell(zeradeza, "SELECT @@sql_mode")).find("PIPES_AS_CONCAT"), std::string::npos);
    EXPECT_EQ(run_async(first_cell(zeradeza, "SELECT @@character_set_client")), "utf8mb4");
}

TEST_F(MySqlSessions, StatementErrorsAndParameterMarkers) {
    auto o = options();
    auto text = run_async(first_cell(o, "SELECT * FROM engines_no_such_db.t"));
    EXPECT_EQ(text, "error: Server error 42S02: Table 'engines_no_such_db.t' doesn't exist");
    text = run_async(first_cell(o, "SELECT ?"));
    EXPECT_EQ(text.rfind("error: ", 0), 0u) << text;
    EXPECT_EQ(run_async(first_cell(o, "SELECT 1 FROM DUAL WHERE 1 = 0")), "no rows");
}

// Each statement's error text on one session, then whether that session
// still answers: a server's refusal ends the statement, not the session.
asio::awaitable<std::vector<std::string>> errors_then_answer(MySqlConnectOptions options,
                                                             std::vector<std::string> statements) {
    std::vector<std::string> texts;
    auto session = co_await MySqlSession::open(std::move(options));
    if (!session) co_return std::vector<std::string>{"error: " + db_error_text(session.error())};
    for (auto& statement : statements) {
        auto rows = co_await (*session)->fetch_all(std::move(statement));
        texts.push_back(rows ? std::string("no error") : db_error_text(rows.error()));
        if (!rows && rows.error().kind != DbErrorKind::Database) texts.back() += " (not a server error)";
    }
    auto answer = co_await (*session)->fetch_all("SELECT 1");
    texts.push_back(answer ? "answers" : "error: " + db_error_text(answer.error()));
    co_return texts;
}

// The server numbers its errors in several ranges (below 2000, and from 3000
// and 4000 on); every one is the server's and reads "Server error".
TEST_F(MySqlSessions, ServerErrorsOfEveryRangeReadAsServerErrors) {
    const std::string table = "engines_checks_" + std::to_string(::getpid());
    auto texts = run_async(errors_then_answer(
        options(),
        {"SELECT * FROM engines_no_such_db.t", "SELECT 1 FROM (SELECT 1) t WINDOW w AS (PARTITION BY 1), w AS ()",
         "DO SETVAL(engines_no_such_db.s, 1)",
         "CREATE TEMPORARY TABLE test." + table + " (x INT, CONSTRAINT stay CHECK (x > 0))",
         "INSERT INTO test." + table + " VALUES (0)"}));
    const std::vector<std::string> expected = {
        "Server error 42S02: Table 'engines_no_such_db.t' doesn't exist",
        "Server error HY000: Multiple window specifications with the same name 'w'",
        "Server error 42S02: Unknown SEQUENCE: 's'",
        "no error",
        "Server error 23000: CONSTRAINT `stay` failed for `test`.`" + table + "`",
        "answers",
    };
    EXPECT_EQ(texts, expected);
}

// Counts server-side prepares on one session while running `texts`.
asio::awaitable<std::string> prepare_count(MySqlConnectOptions options, std::vector<std::string> texts) {
    auto session = co_await MySqlSession::open(std::move(options));
    if (!session) co_return "error: " + db_error_text(session.error());
    for (const auto& text : texts) {
        auto result = co_await (*session)->execute(text);
        if (!result) co_return "error: " + db_error_text(result.error());
    }
    auto status = co_await (*session)->fetch_all("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'");
    if (!status) co_return "error: " + db_error_text(status.error());
    co_return mysql_result_set(*status, db::CellForm::Shown).rows[0][1].value_or("NULL");
}

TEST_F(MySqlSessions, PreparedStatementsAreCachedPerSession) {
    // Every run below also prepares the SHOW statement itself once.
    EXPECT_EQ(run_async(prepare_count(options(), {"SELECT 1", "SELECT 1", "SELECT 1"})), "2");
    std::vector<std::string> texts;
    for (int i = 0; i < 101; ++i)
        texts.push_back("SELECT " + std::to_string(i));
    texts.push_back("SELECT 0");
    // 101 distinct texts overflow the cache of 100, so the first is prepared again.
    EXPECT_EQ(run_async(prepare_count(options(), texts)), "103");
    // A long text (a data tool's INSERT) is closed after its run, here and on
    // the server, so it is prepared each time; the short one stays cached.
    const auto long_text = "SELECT '" + std::string(KEPT_TEXT_LIMIT, 'x') + "'";
    EXPECT_EQ(run_async(prepare_count(options(), {long_text, "SELECT 1", long_text, "SELECT 1", long_text})), "5");
}

// What the session knows after each of `statements` (run in turn on one
// session, in the database `db` made with an InnoDB table t and a MyISAM
// table m): what the transaction has written ("W" to t's kind, "w" to m's,
// "-" nothing, "?" unknown), and after "/" the rows an UPDATE matched.
asio::awaitable<std::vector<std::string>> replies_say(MySqlConnectOptions options, std::string db,
                                                      std::vector<std::string> statements) {
    auto session = co_await MySqlSession::open(options);
    if (!session) co_return std::vector<std::string>{"error: " + db_error_text(session.error())};
    auto& s = **session;
    for (const auto& sql : {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db,
                            "CREATE TABLE " + db + ".t (id INT PRIMARY KEY, v INT) ENGINE=InnoDB",
                            "CREATE TABLE " + db + ".m (id INT) ENGINE=MyISAM",
                            "INSERT INTO " + db + ".t VALUES (1, 10), (2, 20)", "USE " + db}) {
        auto done = co_await s.execute(sql);
        if (!done) co_return std::vector<std::string>{"setup error: " + db_error_text(done.error())};
    }
    std::vector<std::string> said;
    for (const auto& sql : statements) {
        // Each statement's rows are read to their end, as a run reads them.
        auto ran = co_await s.fetch_all(sql);
        std::string text;
        if (auto writes = s.transaction_writes()) {
            if (writes->transactional) text += "W";
            if (writes->non_transactional) text += "w";
            if (text.empty()) text = "-";
        } else {
            text = "?";
        }
        if (auto matched = s.rows_matched()) text += "/" + std::to_string(*matched);
        said.push_back(ran ? text : text + " failed");
    }
    (void)co_await s.execute("DROP DATABASE " + db);
    co_return said;
}

// Each reply says what the open transaction has written to which kind of
// table, as the server's transaction-state tracker reports it, and how many
// rows an UPDATE matched; where no reply can say (an error, a result set that
// ended saying the state changed), the session says it does not know rather
// than repeat the last report.
TEST_F(MySqlSessions, RepliesSayWhatTheTransactionWrote) {
    const std::vector<std::string> statements = {
        "START TRANSACTION",
        "SELECT COUNT(*) FROM t",
        "SELECT COUNT(*) FROM t",
        "UPDATE t SET v = 0 WHERE id = 99",
        "UPDATE t SET v = v WHERE id = 1",
        "UPDATE t SET v = v + 1",
        "INSERT INTO m VALUES (1)",
        "INSERT INTO t VALUES (1, 0)",
        "DO 0",
        "COMMIT",
        "DO 0",
        "START TRANSACTION",
        "INSERT INTO m VALUES (2)",
        "ROLLBACK",
    };
    const std::vector<std::string> expected = {
        "-", "?", "?", "W/0", "W/1", "W/2", "Ww", "? failed", "Ww", "-", "-", "-", "w", "-",
    };
    for (const auto engine : {model::Engine::MariaDb, model::Engine::ZeradEza}) {
        SCOPED_TRACE(engine == model::Engine::MariaDb ? "MariaDb" : "ZeradEza");
        const std::string db = "replies_say_" + std::to_string(::getpid());
        EXPECT_EQ(run_async(replies_say(options(engine), db, statements)), expected);
    }
}

// Who changes the table under a cached statement.
enum class Changer : std::uint8_t { SameSession, OtherSession };

// Runs `setup` on one session, then `SELECT * FROM t` (prepared and cached),
// then the statements of `change` (split at ';') on that session or on a
// second one, then the cached SELECT again; answers the second result's
// column names and rows, or the error text.
asio::awaitable<std::string> select_after_change(MySqlConnectOptions options, std::string db,
                                                 std::vector<std::string> setup, std::string change,
                                                 Changer changer = Changer::SameSession) {
    auto session = co_await MySqlSession::open(options);
    if (!session) co_return "error: " + db_error_text(session.error());
    auto& s = **session;
    auto other = co_await MySqlSession::open(options);
    if (!other) co_return "error: " + db_error_text(other.error());
    auto& changing = changer == Changer::SameSession ? s : **other;
    for (const auto& sql : setup) {
        auto done = co_await s.execute(sql);
        if (!done) co_return "setup error: " + db_error_text(done.error());
    }
    const std::string select = "SELECT * FROM " + db + ".t ORDER BY id";
    auto before = co_await s.fetch_all(select);
    if (!before) co_return "first select error: " + db_error_text(before.error());
    for (std::size_t at = 0; at < change.size();) {
        auto end = std::min(change.find(';', at), change.size());
        auto changed = co_await changing.execute(change.substr(at, end - at));
        if (!changed) co_return "change error: " + db_error_text(changed.error());
        at = end + 1;
    }
    std::string report;
    // Twice: the statement prepared again is the one cached from then on.
    for (int run = 0; run < 2; ++run) {
        auto after = co_await s.fetch_all(select);
        if (!after) co_return "select error: " + db_error_text(after.error());
        if (after->empty()) co_return "no rows";
        std::string text;
        for (const auto& column : *after->front().columns)
            text += column.name + ",";
        text += "|";
        for (const auto& row : *after) {
            for (std::size_t i = 0; i < row.values.size(); ++i)
                text += mysql_cell_value(row, i, db::CellForm::Shown).value_or("NULL") + ",";
            text += ";";
        }
        if (run == 1 && text != report) co_return "runs differ: " + report + " / " + text;
        report = text;
    }
    co_return report + (s.reusable() ? " reusable" : " broken");
}

// A statement cached on a session goes stale when its table changes shape,
// on that session or on another; the session prepares it again instead of
// failing, and its result is headed by the names the table has now, also
// when the number of columns stayed the same.
TEST_F(MySqlSessions, CachedStatementsFollowTheirTableChangingShape) {
    struct Case {
        const char* name;
        const char* change;
        const char* expected;
    };
    const Case cases[] = {
        {"add column", "ALTER TABLE {db}.t ADD COLUMN extra INT NOT NULL DEFAULT 7",
         "id,v,extra,|1,10,7,;2,20,7,; reusable"},
        {"drop column", "ALTER TABLE {db}.t DROP COLUMN v", "id,|1,;2,; reusable"},
        {"change type", "ALTER TABLE {db}.t MODIFY v INT NULL", "id,v,|1,10,;2,20,; reusable"},
        {"recreate",
         "CREATE OR REPLACE TABLE {db}.t (id INT, w VARCHAR(5), d DECIMAL(3,1));"
         "INSERT INTO {db}.t VALUES (1, 'x', 3.5)",
         "id,w,d,|1,x,3.5,; reusable"},
        {"rename", "ALTER TABLE {db}.t RENAME COLUMN v TO renamed_v", "id,renamed_v,|1,10,;2,20,; reusable"},
        {"swap names",
         "ALTER TABLE {db}.t CHANGE id v2 INT, CHANGE v id VARCHAR(10);ALTER TABLE {db}.t CHANGE v2 v INT",
         "v,id,|1,10,;2,20,; reusable"},
        {"recreate with as many columns",
         "DROP TABLE {db}.t;CREATE TABLE {db}.t (x VARCHAR(5), id DATE);"
         "INSERT INTO {db}.t VALUES ('q', '2024-01-02')",
         "x,id,|q,2024-01-02,; reusable"},
    };
    for (auto engine : {model::Engine::MariaDb, model::Engine::ZeradEza})
        for (auto changer : {Changer::SameSession, Changer::OtherSession})
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (engine == model::Engine::ZeradEza ? " on 3307" : " on 3306") +
                             (changer == Changer::SameSession ? " by the same session" : " by another session"));
                const std::string db = "engines_reprepare_" + std::to_string(::getpid());
                auto with_db = [&db](std::string text) {
                    for (auto at = text.find("{db}"); at != std::string::npos; at = text.find("{db}"))
                        text.replace(at, 4, db);
                    return text;
                };
                std::vector<std::string> setup = {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db,
                                                  "CREATE TABLE " + db + ".t (id INT PRIMARY KEY, v VARCHAR(10))",
                                                  "INSERT INTO " + db + ".t VALUES (1, '10'), (2, '20')"};
                EXPECT_EQ(run_async(select_after_change(options(engine), db, setup, with_db(c.change), changer)),
                          c.expected);
                run_async(first_cell(options(engine), "DROP DATABASE IF EXISTS " + db));
            }
}

// Runs an INSERT ... RETURNING three times on one session, with the table
// gaining a column between the first and the second run; answers what each
// run answered and how many rows the table holds at the end.
asio::awaitable<std::string> write_after_change(MySqlConnectOptions options, std::string db) {
    auto session = co_await MySqlSession::open(std::move(options));
    if (!session) co_return "error: " + db_error_text(session.error());
    auto& s = **session;
    for (const auto& sql : {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db,
                            "CREATE TABLE " + db + ".t (id INT AUTO_INCREMENT PRIMARY KEY, v VARCHAR(10))"}) {
        auto done = co_await s.execute(sql);
        if (!done) co_return "setup error: " + db_error_text(done.error());
    }
    const std::string insert = "INSERT INTO " + db + ".t (v) VALUES ('x') RETURNING *";
    std::string report;
    for (int run = 0; run < 3; ++run) {
        auto rows = co_await s.fetch_all(insert);
        report += rows ? std::to_string(rows->front().values.size()) + " columns" : "failed";
        report += s.reusable() ? " reusable, " : " broken, ";
        if (run == 0) {
            auto altered = co_await s.execute("ALTER TABLE " + db + ".t ADD COLUMN extra INT DEFAULT 7");
            if (!altered) co_return "change error: " + db_error_text(altered.error());
        }
    }
    auto count = co_await s.fetch_all("SELECT COUNT(*) FROM " + db + ".t");
    if (!count) co_return "count error: " + db_error_text(count.error());
    co_return report + "rows " + mysql_cell_value(count->front(), 0, db::CellForm::Shown).value_or("NULL");
}

// A write whose result changed shape has already run on the server: it is
// not run a second time, and its next run prepares afresh.
TEST_F(MySqlSessions, StaleCachedWritesDoNotRunTwice) {
    const std::string db = "engines_restale_" + std::to_string(::getpid());
    EXPECT_EQ(run_async(write_after_change(options(), db)),
              "2 columns reusable, failed reusable, 3 columns reusable, rows 3");
    run_async(first_cell(options(), "DROP DATABASE IF EXISTS " + db));
}

// Runs `steps` on one session: a step that starts with "text: " as plain
// text, any other as a prepared statement. Answers the first cell of each
// step that returns rows, then how many statements the server prepared.
asio::awaitable<std::string> cells_of_steps(MySqlConnectOptions options, std::vector<std::string> steps) {
    auto session = co_await MySqlSession::open(std::move(options));
    if (!session) co_return "error: " + db_error_text(session.error());
    auto& s = **session;
    constexpr std::string_view TEXT = "text: ";
    constexpr std::string_view USE = "use: ";
    const std::string count = "SHOW SESSION STATUS LIKE 'Com_stmt_prepare'";
    std::string report;
    for (const auto& step : steps) {
        std::expected<void, DbError> done;
        if (step.starts_with(TEXT)) {
            done = co_await s.query_text(step.substr(TEXT.size()));
        } else if (step.starts_with(USE)) {
            const auto name = step.substr(USE.size());
            done = co_await s.use_database("USE " + quote_ident(name));
        } else if (step == "reset") {
            done = co_await s.reset();
        } else if (step == "count") {
            auto status = co_await s.fetch_all(count);
            if (!status) co_return report + "error: " + db_error_text(status.error());
            report += "#" + mysql_result_set(*status, db::CellForm::Shown).rows[0][1].value_or("NULL") + ",";
        } else {
            auto rows = co_await s.fetch_all(step);
            if (!rows) co_return report + "error: " + db_error_text(rows.error());
            if (!rows->empty())
                report += mysql_cell_value(rows->front(), 0, db::CellForm::Shown).value_or("NULL") + ",";
        }
        if (!done) co_return report + "error: " + db_error_text(done.error());
    }
    auto status = co_await s.fetch_all(count);
    if (!status) co_return report + "error: " + db_error_text(status.error());
    co_return report + " prepared " + mysql_result_set(*status, db::CellForm::Shown).rows[0][1].value_or("NULL");
}

// A prepared statement keeps the database and the sql_mode it was prepared
// under: once a statement may have changed either, the cached ones are not
// run again, whatever way the change was sent. Other statements keep them.
TEST_F(MySqlSessions, CachedStatementsFollowTheDatabaseAndTheSqlMode) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        const char* expected;
    };
    const std::string ansi_quotes = "SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')";
    const std::string plain_quotes = "SET SESSION sql_mode = REPLACE(@@sql_mode, 'ANSI_QUOTES', '')";
    // The counts take in the SHOW statement that reads them.
    const std::vector<Case> cases = {
        {"prepared use", {"SELECT v FROM t", "USE {b}", "SELECT v FROM t"}, "a,b, prepared 4"},
        {"text use", {"SELECT v FROM t", "text: USE `{b}`", "SELECT v FROM t"}, "a,b, prepared 3"},
        {"use and back",
         {"SELECT v FROM t", "USE {b}", "SELECT v FROM t", "USE {a}", "SELECT v FROM t"},
         "a,b,a, prepared 6"},
        {"use in an executable comment", {"SELECT v FROM t", "/*!USE {b}*/", "SELECT v FROM t"}, "a,b, prepared 4"},
        {"ansi quotes prepared", {"SELECT \"v\" FROM t", ansi_quotes, "SELECT \"v\" FROM t"}, "v,a, prepared 4"},
        {"ansi quotes by text",
         {"SELECT \"v\" FROM t", "text: " + ansi_quotes, "SELECT \"v\" FROM t"},
         "v,a, prepared 3"},
        {"ansi quotes and back",
         {ansi_quotes, "SELECT \"v\" FROM t", plain_quotes, "SELECT \"v\" FROM t"},
         "a,v, prepared 5"},
        {"other settings keep the cache",
         {"SELECT v FROM t", "SET @x = 1", "text: SET @y = 2", "SELECT v FROM t"},
         "a,a, prepared 3"},
        // A held session's USE: the database named is known.
        {"use of the same database keeps the cache",
         {"SELECT v FROM t", "use: {a}", "SELECT v FROM t"},
         "a,a, prepared 2"},
        {"use of another database", {"SELECT v FROM t", "use: {b}", "SELECT v FROM t"}, "a,b, prepared 3"},
        {"use away and back",
         {"SELECT v FROM t", "use: {b}", "SELECT v FROM t", "use: {a}", "SELECT v FROM t"},
         "a,b,a, prepared 4"},
        {"use after a mode change",
         {"SELECT \"v\" FROM t", ansi_quotes, "use: {a}", "SELECT \"v\" FROM t"},
         "v,a, prepared 4"},
        // The reset zeroes the count; the reads it prepares again count
        // after it, and run without a prepare.
        {"reset prepares the last reads again",
         {"SELECT v FROM t", "reset", "count", "SELECT v FROM t"},
         "a,#2,a, prepared 2"},
        {"reset prepares no writes again", {"SET @x = 1", "reset", "count"}, "#1, prepared 1"},
        {"reset prepares four reads again",
         {"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 4", "SELECT 5", "reset", "count", "SELECT 1", "SELECT 5"},
         "1,2,3,4,5,#5,1,5, prepared 6"},
        {"reset then the same database",
         {"SELECT v FROM t", "reset", "use: {a}", "SELECT v FROM t"},
         "a,a, prepared 2"},
    };
    const std::string a = "engines_cache_a_" + std::to_string(::getpid());
    const std::string b = "engines_cache_b_" + std::to_string(::getpid());
    auto with_names = [&a, &b](std::string text) {
        for (const auto& [mark, name] : {std::pair{std::string("{a}"), a}, std::pair{std::string("{b}"), b}})
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, mark.size(), name);
        return text;
    };
    for (auto engine : {model::Engine::MariaDb, model::Engine::ZeradEza}) {
        std::vector<std::string> setup;
        for (const auto& [name, value] : {std::pair{a, "a"}, std::pair{b, "b"}})
            for (const auto& sql :
                 {"DROP DATABASE IF EXISTS " + name, "CREATE DATABASE " + name,
                  "CREATE TABLE " + name + ".t (v VARCHAR(10))", "INSERT INTO " + name + ".t VALUES ('" + value + "')"})
                setup.push_back(sql);
        ASSERT_EQ(run_async(cells_of_steps(options(engine), setup)), " prepared 9");
        auto in_a = options(engine);
        in_a.database = a;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (engine == model::Engine::ZeradEza ? " on 3307" : " on 3306"));
            std::vector<std::string> steps;
            for (const auto& step : c.steps)
                steps.push_back(with_names(step));
            EXPECT_EQ(run_async(cells_of_steps(in_a, steps)), c.expected);
        }
        for (const auto& name : {a, b})
            run_async(first_cell(options(engine), "DROP DATABASE IF EXISTS " + name));
    }
}

asio::awaitable<std::string> abandon_stream(MySqlConnectOptions options) {
    using namespace asio::experimental::awaitable_operators;
    auto pool = co_await open_mysql_pool(std::move(options));
    if (!pool) co_return "error: " + db_error_text(pool.error());
    std::string report;
    {
        auto session = co_await (*pool)->acquire();
        auto rows = (*session)->stream(
            "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 200000) SELECT n FROM s");
        for (int i = 0; i < 3; ++i) {
            auto row = co_await rows.next();
            if (!row || !*row) co_return "stream ended early";
            report += mysql_cell_value(**row, 0, db::CellForm::Shown).value_or("NULL") + ",";
        }
        // Stopping early: the rest is read and dropped, the session stays good.
        co_await rows.finish();
        report += (*session)->reusable() ? "reusable," : "broken,";
        auto again = co_await (*session)->fetch_all("SELECT 7");
        report += again ? mysql_cell_value((*again)[0], 0, db::CellForm::Shown).value_or("NULL")
                        : db_error_text(again.error());
    }
    {
        // A fetch that loses a race is abandoned midway; the session can no
        // longer be trusted and the pool drops it instead of reusing it. The
        // statement sleeps a minute, so the timer wins however busy the
        // machine is.
        auto session = co_await (*pool)->acquire();
        auto rows = (*session)->stream("SELECT SLEEP(60)");
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(100));
        auto winner = co_await (rows.next() || timer.async_wait(asio::use_awaitable));
        report += winner.index() == 1 ? ",timer won" : ",row won";
        report += (*session)->reusable() ? ",reusable" : ",broken";
    }
    {
        // Every call of a stream dropped with rows unread has completed, yet
        // its result still sits on the connection.
        auto session = co_await (*pool)->acquire();
        {
            auto rows = (*session)->stream("SELECT 1 UNION ALL SELECT 2");
            auto row = co_await rows.next();
            if (!row || !*row) co_return "stream ended early";
        }
        report += (*session)->reusable() ? ",unread reusable" : ",unread broken";
    }
    report += ",pool size " + std::to_string((*pool)->size());
    co_return report;
}

TEST_F(MySqlSessions, RowStreamsCanBeAbandoned) {
    for (const auto& each : plain_and_tls())
        EXPECT_EQ(run_async(abandon_stream(each)), "1,2,3,reusable,7,timer won,broken,unread broken,pool size 0");
}

// The first cell of a statement's first row, or the text of its error.
template <typename Rows> std::string first_value_or_error(const Rows& rows) {
    return rows ? mysql_cell_value(rows->front(), 0, db::CellForm::Shown).value_or("NULL")
                : db_error_text(rows.error());
}

// Slow and quick replies in turn on one session, read as `sql` reads them:
// a reply that takes longer than the moment a thread waits for it goes
// through the reactor, and the session then waits there again, or on its
// thread, for the next.
asio::awaitable<std::string> slow_and_quick(MySqlConnectOptions options) {
    auto session = co_await MySqlSession::open(options);
    if (!session) co_return "open failed: " + db_error_text(session.error());
    std::string report;
    for (const auto* sql :
         {"SELECT SLEEP(0.05) + 1", "SELECT 2", "SELECT SLEEP(0.05) + 3", "SELECT SLEEP(0.05) + 4", "SELECT 5"}) {
        auto rows = co_await (*session)->fetch_all(sql);
        report += first_value_or_error(rows) + ",";
    }
    report += (*session)->reusable() ? "reusable" : "broken";
    co_return report;
}

TEST_F(MySqlSessions, SlowAndQuickRepliesInTurn) {
    for (const auto& each : plain_and_tls())
        EXPECT_EQ(run_async(slow_and_quick(each)), "1,2,3,4,5,reusable");
}

// A session's cut, taken while its statement runs, after the server has
// dropped the session's connection and the process has opened another:
// Connector/C closed its descriptor on the loss, and the next connection
// opened takes the lowest free number, the lost one's. Answers what the
// newer connection reads after the cut.
asio::awaitable<std::string> cut_after_loss(MySqlConnectOptions options) {
    auto lost = co_await MySqlSession::open(options);
    auto other = co_await MySqlSession::open(options);
    if (!lost || !other) co_return "open failed";
    auto cut = (*lost)->interrupter();
    auto killed = co_await (*other)->execute("KILL CONNECTION " + std::to_string((*lost)->thread_id()));
    if (!killed) co_return "kill error: " + db_error_text(killed.error());
    auto after_kill = co_await (*lost)->fetch_all("SELECT 1");
    if (after_kill) co_return "still connected";
    auto newer = co_await MySqlSession::open(options);
    if (!newer) co_return "reopen failed: " + db_error_text(newer.error());
    cut();
    auto rows = co_await (*newer)->fetch_all("SELECT 7");
    co_return first_value_or_error(rows);
}

TEST_F(MySqlSessions, ACutReachesOnlyItsOwnConnection) {
    for (const auto& each : plain_and_tls())
        EXPECT_EQ(run_async(cut_after_loss(each)), "7");
}

// The first column's name and how the stream ended, for a stream of the
// cached `select` that stops after one row: finished early, or dropped.
enum class StreamEnd : std::uint8_t { FinishedEarly, Dropped };

// One session caches `SELECT * FROM t` over many rows, another renames its
// first column, then the session streams the statement again and stops after
// one row as `end` says; answers the name the stream gave the column, whether
// the session stays usable, and, when it does, the name a full read gives.
asio::awaitable<std::string> stop_renamed_stream(MySqlConnectOptions options, std::string db, StreamEnd end) {
    auto session = co_await MySqlSession::open(options);
    auto other = co_await MySqlSession::open(options);
    if (!session || !other) co_return "open failed";
    for (const auto& sql :
         {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db, "CREATE TABLE " + db + ".t (a INT, b INT)",
          "INSERT INTO " + db + ".t SELECT seq, seq FROM " + db + ".seq_1_to_5000"}) {
        auto done = co_await (*other)->execute(sql);
        if (!done) co_return "setup error: " + db_error_text(done.error());
    }
    const std::string select = "SELECT * FROM " + db + ".t";
    auto before = co_await (*session)->fetch_all(select);
    if (!before) co_return "first select error: " + db_error_text(before.error());
    auto renamed = co_await (*other)->execute("ALTER TABLE " + db + ".t RENAME COLUMN a TO renamed_a");
    if (!renamed) co_return "change error: " + db_error_text(renamed.error());
    std::string report;
    {
        auto rows = (*session)->stream(select);
        auto row = co_await rows.next();
        if (!row || !*row) co_return "stream ended early";
        report += (**row).columns->front().name;
        if (end == StreamEnd::FinishedEarly) co_await rows.finish();
    }
    report += (*session)->reusable() ? " reusable" : " broken";
    if (!(*session)->reusable()) co_return report;
    auto after = co_await (*session)->fetch_all(select);
    if (!after) co_return report + " select error: " + db_error_text(after.error());
    co_return report + " then " + after->front().columns->front().name;
}

// A statement taken out of the cache because its names moved is closed when
// its stream stops early, and with its session when the stream is dropped
// (the leak check of the sanitizer build would tell otherwise).
TEST_F(MySqlSessions, StreamsOfARenamedTableStopEarly) {
    const std::string db = "engines_restream_" + std::to_string(::getpid());
    EXPECT_EQ(run_async(stop_renamed_stream(options(), db, StreamEnd::FinishedEarly)),
              "renamed_a reusable then renamed_a");
    EXPECT_EQ(run_async(stop_renamed_stream(options(), db, StreamEnd::Dropped)), "renamed_a broken");
    run_async(first_cell(options(), "DROP DATABASE IF EXISTS " + db));
}

} // namespace
} // namespace zeradeza_client::db::mysql
