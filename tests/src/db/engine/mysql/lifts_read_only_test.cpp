// lifts_read_only against the real MariaDB. A session made READ ONLY, as the
// program makes one for a read-only connection, refuses a write with error
// 1792; each statement the predicate takes for lifting that mode is run on
// such a session and must let a write through, and each statement it lets
// pass must leave the write refused. The write is a stored function's INSERT
// behind SELECT f(), a read by its first word, which is what the mode stands
// against.
#include "db/engine/mysql/cells.hpp"
#include "db/engine/mysql/session.hpp"
#include "sql/script/classify.hpp"
#include "zc_test/async_run.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zeradeza_client::db::mysql {
namespace {

// The error a READ ONLY transaction answers a write with.
constexpr std::uint32_t WRITE_IN_READ_ONLY_TRANSACTION = 1792;

struct LiftForm {
    std::string statement;
    // A flag the session adds to its sql_mode before the statement, or empty:
    // it changes how the server reads quotes and backslashes.
    std::string mode = {};
    // Whether the statement runs SELECT f() itself (SET STATEMENT ... FOR
    // SELECT f()), rather than being followed by it.
    bool wraps_the_write = false;
};

// What one form did on a fresh read-only session.
struct LiftOutcome {
    // The first statement that failed and its error number; empty and 0 when
    // every one ran.
    std::string failed;
    std::uint32_t error = 0;
    std::string message;
    // The rows f() added that stayed committed.
    long written = 0;
};

// How the session of `form` reads its text: the reading lifts_read_only is
// to be given for it.
sql::Quoting quoting_of(const LiftForm& form) {
    return sql::Quoting::for_session(
        model::Engine::MariaDb,
        form.mode == "NO_BACKSLASH_ESCAPES" ? sql::Backslashes::Plain : sql::Backslashes::Escape,
        form.mode == "ANSI_QUOTES" ? sql::DoubleQuotes::Names : sql::DoubleQuotes::Strings);
}

// The rows of w that `session` sees committed.
asio::awaitable<std::expected<long, std::string>> count_written(MySqlSession& session, std::string database) {
    auto rows = co_await session.fetch_all("SELECT COUNT(*) FROM " + database + ".w");
    if (!rows) co_return std::unexpected(db_error_text(rows.error()));
    co_return std::stol(mysql_result_set(*rows, db::CellForm::Shown).rows.at(0).at(0).value_or("0"));
}

// `form` on a new session opened read-only, followed by SELECT f() unless it
// holds it and by COMMIT; after a failure the rest is left out and the
// session rolls back.
asio::awaitable<std::expected<LiftOutcome, std::string>> run_on_read_only_session(MySqlConnectOptions options,
                                                                                  std::string database, LiftForm form) {
    options.read_only = true;
    auto opened = co_await MySqlSession::open(options);
    if (!opened) co_return std::unexpected("opening read-only: " + db_error_text(opened.error()));
    auto& session = **opened;
    std::vector<std::string> statements = {"USE " + database};
    if (!form.mode.empty())
        statements.push_back("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, '," + form.mode + "')");
    statements.push_back(form.statement);
    if (!form.wraps_the_write) statements.push_back("SELECT f()");
    statements.push_back("COMMIT");
    LiftOutcome outcome;
    for (const auto& sql : statements) {
        auto done = co_await session.query_text(sql);
        if (!done) {
            outcome = {sql, done.error().number, db_error_text(done.error())};
            co_await session.query_text("ROLLBACK");
            break;
        }
    }
    co_await session.close();
    co_return outcome;
}

// Each form on its own read-only session in a database made for the run,
// with the rows each one wrote; or the failure of the set-up.
asio::awaitable<std::expected<std::vector<LiftOutcome>, std::string>> run_lift_forms(MySqlConnectOptions options,
                                                                                     std::vector<LiftForm> forms) {
    auto opened = co_await MySqlSession::open(options);
    if (!opened) co_return std::unexpected(db_error_text(opened.error()));
    auto& admin = **opened;
    // Other worktrees run this test against the same server at the same time.
    const std::string database = "lifts_read_only_" + std::to_string(::getpid());
    for (const std::string& sql :
         {"DROP DATABASE IF EXISTS " + database, "CREATE DATABASE " + database,
          "CREATE TABLE " + database + ".w (n INT) ENGINE=InnoDB",
          "CREATE FUNCTION " + database + ".f() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO " + database +
              ".w VALUES (1); RETURN 1; END"}) {
        auto done = co_await admin.query_text(sql);
        if (!done) co_return std::unexpected(sql + ": " + db_error_text(done.error()));
    }
    std::expected<std::vector<LiftOutcome>, std::string> result;
    for (auto& form : forms) {
        auto before = co_await count_written(admin, database);
        auto outcome = co_await run_on_read_only_session(options, database, std::move(form));
        auto after = co_await count_written(admin, database);
        if (!before || !outcome || !after) {
            result = std::unexpected(!before ? before.error() : !outcome ? outcome.error() : after.error());
            break;
        }
        outcome->written = *after - *before;
        result->push_back(std::move(*outcome));
    }
    co_await admin.query_text("DROP DATABASE " + database);
    co_return result;
}

class LiftsReadOnlyOnMariaDb : public ::testing::Test {
protected:
    void SetUp() override {
        ZC_REQUIRE_ENV(host, "ZC_MARIADB_HOST");
        ZC_REQUIRE_ENV(port, "ZC_MARIADB_PORT");
        ZC_REQUIRE_ENV(user, "ZC_MARIADB_USER");
        ZC_REQUIRE_ENV(password, "ZC_MARIADB_PASSWORD");
        m_options.host = host;
        m_options.port = static_cast<std::uint16_t>(std::stoi(port));
        m_options.user = user;
        m_options.password = password;
        m_options.engine = model::Engine::MariaDb;
        // A session per form: without the TLS handshake the forms run in a
        // fraction of the time, and what they test is the same.
        m_options.tls = TlsMode::Disabled;
    }

    std::vector<LiftOutcome> run(const std::vector<LiftForm>& forms) {
        auto outcomes = zc_test::run_async(run_lift_forms(m_options, forms));
        if (!outcomes) {
            ADD_FAILURE() << outcomes.error();
            return {};
        }
        return *outcomes;
    }

    MySqlConnectOptions m_options;
};

TEST_F(LiftsReadOnlyOnMariaDb, WhatItLetsPassLeavesTheWriteRefused) {
    const std::vector<LiftForm> forms = {
        // Nothing between: the session refuses the write on its own.
        {"DO 0"},
        {"BEGIN"},
        {"START TRANSACTION"},
        {"START TRANSACTION READ ONLY"},
        {"START TRANSACTION WITH CONSISTENT SNAPSHOT"},
        {"START TRANSACTION /* READ WRITE */"},
        {"SET TRANSACTION READ ONLY"},
        {"SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"},
        {"SET autocommit = 0"},
        {"SET @tx_read_only = 0"},
        {"SET @`tx_read_only` = 0"},
        {"SET @a = @@tx_read_only"},
        {"SET @a = 'tx_read_only'"},
        {"SET @a = ', tx_read_only = 0'"},
        // Where a backslash escapes the quote, the assignment is inside the
        // literal.
        {"SET @a = 'x\\', tx_read_only = 0 -- '"},
        {"SET STATEMENT max_statement_time = 10 FOR SELECT 1"},
    };
    const auto outcomes = run(forms);
    ASSERT_EQ(outcomes.size(), forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(forms[i].statement);
        EXPECT_FALSE(sql::script::lifts_read_only(forms[i].statement, quoting_of(forms[i])));
        EXPECT_EQ(outcomes[i].failed, "SELECT f()") << outcomes[i].message;
        EXPECT_EQ(outcomes[i].error, WRITE_IN_READ_ONLY_TRANSACTION) << outcomes[i].message;
        EXPECT_EQ(outcomes[i].written, 0);
    }
}

TEST_F(LiftsReadOnlyOnMariaDb, WhatItTakesForLiftingLetsTheWriteThrough) {
    const std::vector<LiftForm> forms = {
        // The variable, in every spelling the server takes.
        {"SET tx_read_only = 0"},
        {"SET TX_READ_ONLY = OFF"},
        {"SET tx_read_only = DEFAULT"},
        {"SET @@tx_read_only=0"},
        {"SET @@session.tx_read_only := OFF"},
        {"SET @@local.tx_read_only = 0"},
        {"SET SESSION tx_read_only = 0"},
        {"SET LOCAL tx_read_only = 0"},
        {"SET `tx_read_only` = 0"},
        {"SET SESSION `tx_read_only` = 0"},
        {"SET @@session.`tx_read_only` = 0"},
        {"SET @@`tx_read_only` = 0"},
        {"SET @@session.'tx_read_only' = 0"},
        {"SET @@session.'tx_read_onl\\y' = 0"},
        {"SET @@local.\"tx_read_only\" = 0"},
        {"SET \"tx_read_only\" = 0", "ANSI_QUOTES"},
        {"SET @@session . tx_read_only = 0"},
        {"SET @@session./* x */tx_read_only = 0"},
        {"SET@@tx_read_only=0"},
        {"SET/**/tx_read_only/**/=/**/0"},
        // Any assignment of the list.
        {"SET @a = 1, tx_read_only = 0"},
        {"SET NAMES utf8mb4, tx_read_only = 0"},
        {"SET @a = IF(1, 2, 3), @b = ',', tx_read_only = 0"},
        {"SET @a = 'x\\', tx_read_only = 0 -- '", "NO_BACKSLASH_ESCAPES"},
        // READ WRITE among the characteristics of the next transaction or
        // the session's.
        {"SET TRANSACTION READ WRITE"},
        {"SET SESSION TRANSACTION READ WRITE"},
        {"SET LOCAL TRANSACTION READ WRITE"},
        {"SET /* x */ SESSION TRANSACTION READ WRITE"},
        {"SET SESSION TRANSACTION READ -- x\nWRITE"},
        {"SET TRANSACTION ISOLATION LEVEL READ COMMITTED, READ WRITE"},
        {"SET TRANSACTION READ WRITE, ISOLATION LEVEL SERIALIZABLE"},
        {"START TRANSACTION READ WRITE"},
        {"START TRANSACTION READ WRITE, WITH CONSISTENT SNAPSHOT"},
        {"START TRANSACTION WITH CONSISTENT SNAPSHOT, READ WRITE"},
        {"START/**/TRANSACTION/**/READ/**/WRITE"},
        // MariaDB's SET STATEMENT, by its assignments or the statement it
        // wraps.
        {"SET STATEMENT tx_read_only = 0 FOR SELECT f()", "", true},
        {"SET STATEMENT max_statement_time = 10, tx_read_only = 0 FOR SELECT f()", "", true},
        {"SET STATEMENT `tx_read_only` = 0 FOR SELECT f()", "", true},
        {"SET STATEMENT max_statement_time = 10 FOR SET tx_read_only = 0"},
        {"SET STATEMENT max_statement_time = 10 FOR SET SESSION TRANSACTION READ WRITE"},
        {"SET STATEMENT max_statement_time = 10 FOR START TRANSACTION READ WRITE"},
        {"SET STATEMENT max_statement_time = 10 FOR SET STATEMENT tx_read_only = 0 FOR SELECT f()", "", true},
        // Executable comments, as this server reads them.
        {"SET /*!tx_read_only*/ = 0"},
        {"SET @a = 1 /*!, tx_read_only = 0 */"},
        {"SET SESSION TRANSACTION READ /*!50000 WRITE */"},
        {"SET TRANSACTION READ /*!99999 ONLY */ WRITE"},
        {"/*M!100000 SET tx_read_only = 0 */"},
    };
    const auto outcomes = run(forms);
    ASSERT_EQ(outcomes.size(), forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(forms[i].statement);
        EXPECT_TRUE(sql::script::lifts_read_only(forms[i].statement, quoting_of(forms[i])));
        EXPECT_EQ(outcomes[i].failed, "") << outcomes[i].message;
        EXPECT_EQ(outcomes[i].written, 1);
    }
}

} // namespace
} // namespace zeradeza_client::db::mysql
