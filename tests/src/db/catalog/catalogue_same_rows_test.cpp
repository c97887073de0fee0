// Catalogue statements written for speed on big schemas must answer exactly
// the rows of the plain statement each one replaced: same rows, same cells,
// same order. Each case runs both statements on the real server against a
// database shaped to tell them apart (views, generated columns, tables of
// the same name in another database, names that need quoting) and compares
// the answers whole.
#include "catalogue_answers.hpp"
#include "db/catalog/er_model_reader.hpp"
#include "db/engine/clickhouse/client.hpp"
#include "db/sqltext/sql_quote.hpp"

#include "zc_test/clickhouse_service.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zeradeza_client::db::catalog {
namespace {

using model::Engine;
using zc_schema_test::Answer;
using zc_schema_test::mariadb_answers;

// A statement for one engine and database.
using StatementFor = std::function<std::string(Engine, std::string_view database)>;

struct SameRowsCase {
    const char* name;
    StatementFor plain;     // the straightforward statement
    StatementFor rewritten; // what the program sends
};

// The ER column statement as a join of the column list with the table list.
std::string plain_mysql_er_columns(Engine engine, std::string_view database) {
    return "SELECT c.TABLE_NAME, c.COLUMN_NAME, c.COLUMN_TYPE, CASE WHEN c.IS_NULLABLE = 'YES' THEN 1 ELSE 0 END, "
           "CASE WHEN c.COLUMN_KEY = 'PRI' AND COALESCE(c.GENERATION_EXPRESSION, '') <> 'ROW END' THEN 1 ELSE 0 END, "
           "CASE WHEN c.COLUMN_KEY = 'UNI' THEN 1 ELSE 0 END, 0, "
           "c.EXTRA FROM INFORMATION_SCHEMA.COLUMNS c JOIN INFORMATION_SCHEMA.TABLES t ON t.TABLE_SCHEMA = "
           "c.TABLE_SCHEMA AND "
           "t.TABLE_NAME = c.TABLE_NAME WHERE c.TABLE_SCHEMA = " +
           sql_literal(Quoting::default_mode(engine), database) +
           " AND t.TABLE_TYPE <> 'VIEW' ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION";
}

const std::vector<SameRowsCase> MYSQL_CASES = {
    {"er_columns", plain_mysql_er_columns,
     [](Engine engine, std::string_view database) { return er_columns_sql(Quoting::default_mode(engine), database); }},
};

struct Instance {
    const char* name;
    const char* port_key;
    Engine engine;
};

void PrintTo(const Instance& instance, std::ostream* out) {
    *out << instance.name;
}

class MariaDbSameRows : public ::testing::TestWithParam<Instance> {
protected:
    void SetUp() override {
        ZC_REQUIRE_ENV(host, "ZC_MARIADB_HOST");
        ZC_REQUIRE_ENV(port, GetParam().port_key);
        ZC_REQUIRE_ENV(user, "ZC_MARIADB_USER");
        ZC_REQUIRE_ENV(password, "ZC_MARIADB_PASSWORD");
        m_engine = GetParam().engine;
        m_options.host = host;
        m_options.port = static_cast<std::uint16_t>(std::stoi(port));
        m_options.user = user;
        m_options.password = password;
        m_options.engine = m_engine;
        m_options.tls = mysql::TlsMode::Disabled;

        const std::string suffix = std::to_string(::getpid());
        // A name that needs quoting both as a literal and as an identifier.
        m_db = "same rows'" + suffix;
        m_other = "same_rows_other_" + suffix;
        m_case = "same_rows_case_" + suffix;
        const auto db = quote_ident(m_db);
        const auto other = quote_ident(m_other);
        const auto cased = quote_ident(m_case);
        drop();
        run({
            "CREATE DATABASE " + db,
            "CREATE DATABASE " + other,
            "CREATE DATABASE " + cased,
            // Keys of every kind, a virtual and a stored generated column.
            "CREATE TABLE " + db +
                ".customer (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, email VARCHAR(100) NOT NULL UNIQUE, "
                "nick VARCHAR(20) NULL DEFAULT '', doubled INT AS (id * 2) VIRTUAL, shout VARCHAR(100) AS "
                "(UPPER(email)) PERSISTENT, referrer_id INT UNSIGNED NULL, FOREIGN KEY (referrer_id) REFERENCES "
                "customer(id))",
            // Names that need quoting, a composite key and a composite
            // unique key.
            "CREATE TABLE " + db +
                ".`order lines` (order_id INT NOT NULL, line_no INT NOT NULL, `it``s` VARCHAR(10), `Ünï code` "
                "TEXT, region VARCHAR(10), sku VARCHAR(10), PRIMARY KEY (order_id, line_no), UNIQUE KEY (region, "
                "sku))",
            "CREATE TABLE " + db + ".`it's` (`select` INT, `from` DATE NOT NULL)",
            "CREATE TABLE " + db + ".`Ünïcode tablé` (ä INT PRIMARY KEY)",
            // Views, one named as a table of the other database.
            "CREATE VIEW " + db + ".customer_view AS SELECT id, email, doubled FROM " + db + ".customer",
            "CREATE VIEW " + db + ".shipment AS SELECT order_id FROM " + db + ".`order lines`",
            // Sequences are listed as neither table nor view.
            "CREATE SEQUENCE " + db + ".invoice_seq",
            // The other database holds a table named as a view here and a
            // view named as a table here, each with other columns.
            "CREATE TABLE " + other + ".shipment (shipment_id INT PRIMARY KEY, sent DATE)",
            "CREATE TABLE " + other + ".customer (customer_code CHAR(8) NOT NULL UNIQUE)",
            "CREATE VIEW " + other + ".`order lines` AS SELECT customer_code FROM " + other + ".customer",
            // Names equal but for letter case (the server keeps them apart).
            "CREATE TABLE " + cased + ".abc (a INT PRIMARY KEY, b INT)",
            "CREATE TABLE " + cased + ".ABC (c INT, d INT UNIQUE)",
            "CREATE TABLE " + cased + ".other (e INT)",
        });
    }

    void TearDown() override {
        if (!m_db.empty()) drop();
    }

    void drop() {
        run({"DROP DATABASE IF EXISTS " + quote_ident(m_db), "DROP DATABASE IF EXISTS " + quote_ident(m_other),
             "DROP DATABASE IF EXISTS " + quote_ident(m_case)});
    }

    void run(std::vector<std::string> statements) {
        for (const auto& answer : mariadb_answers(m_options, statements))
            ASSERT_TRUE(answer.has_value()) << answer.error();
    }

    // The answers of the plain and the rewritten statement on `database`.
    std::pair<model::QueryRows, model::QueryRows> both(const SameRowsCase& c, const std::string& database) {
        auto answers = mariadb_answers(m_options, {c.plain(m_engine, database), c.rewritten(m_engine, database)});
        EXPECT_TRUE(answers[0].has_value()) << answers[0].error();
        EXPECT_TRUE(answers[1].has_value()) << answers[1].error();
        return {answers[0].value_or(model::QueryRows{}), answers[1].value_or(model::QueryRows{})};
    }

    Engine m_engine = Engine::MariaDb;
    mysql::MySqlConnectOptions m_options;
    std::string m_db;
    std::string m_other;
    std::string m_case;
};

TEST_P(MariaDbSameRows, RewrittenStatementsAnswerThePlainRows) {
    for (const auto& c : MYSQL_CASES) {
        for (const auto& database : {m_db, m_other, m_db + "_missing"}) {
            SCOPED_TRACE(std::string(c.name) + " on " + database);
            const auto [plain, rewritten] = both(c, database);
            EXPECT_EQ(rewritten.rows, plain.rows);
        }
        // The shape must really be there, or equal answers prove nothing.
        const auto [plain, rewritten] = both(c, m_db);
        EXPECT_GE(plain.rows.size(), 15u) << c.name;
    }
}

// With two tables whose names differ only in letter case, the plain join
// matches each column to both tables (the catalogue compares names without
// case) and so repeats it; the rewritten statement gives every column once,
// with the same rows otherwise.
TEST_P(MariaDbSameRows, NamesEqualButForCaseGiveEachColumnOnce) {
    for (const auto& c : MYSQL_CASES) {
        SCOPED_TRACE(c.name);
        const auto [plain, rewritten] = both(c, m_case);
        const std::set<model::Row> plain_rows(plain.rows.begin(), plain.rows.end());
        const std::set<model::Row> rewritten_rows(rewritten.rows.begin(), rewritten.rows.end());
        EXPECT_EQ(rewritten_rows, plain_rows);
        EXPECT_EQ(rewritten.rows.size(), rewritten_rows.size());
        EXPECT_EQ(rewritten.rows.size(), 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, MariaDbSameRows,
                         ::testing::Values(Instance{"MariaDb3306", "ZC_MARIADB_PORT", Engine::MariaDb},
                                           Instance{"ZeradEza3307", "ZC_ZERADEZA_PORT", Engine::ZeradEza}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ER column statement as a join of the column list with the table list;
// older servers, without a position column, answer it unordered.
std::string plain_clickhouse_er_columns(std::string_view database, SystemTables tables) {
    return "SELECT c.table, c.name, c.type, if(startsWith(c.type, 'Nullable('), 1, 0), c.is_in_primary_key FROM "
           "system.columns c JOIN system.tables t ON t.database = c.database AND t.name = c.table WHERE c.database "
           "= " +
           sql_literal(Quoting::default_mode(Engine::ClickHouse), database) + " AND NOT endsWith(t.engine, 'View')" +
           (tables == SystemTables::Older ? "" : " ORDER BY c.table, c.position");
}

struct ClickHouseSameRowsCase {
    const char* name;
    std::function<std::string(std::string_view database, SystemTables)> plain;
    std::function<std::string(std::string_view database, SystemTables)> rewritten;
};

const std::vector<ClickHouseSameRowsCase> CLICKHOUSE_CASES = {
    {"er_columns", plain_clickhouse_er_columns,
     [](std::string_view database, SystemTables tables) {
         return er_columns_sql(Quoting::default_mode(Engine::ClickHouse), database, tables);
     }},
};

class ClickHouseSameRows : public ::testing::Test {
protected:
    void SetUp() override {
        zc_test::require_clickhouse(m_endpoint);
        if (IsSkipped() || HasFatalFailure()) return;

        const std::string suffix = std::to_string(::getpid());
        // A name that needs quoting both as a literal and as an identifier.
        m_db = "same rows'ch_" + suffix;
        m_other = "same_rows_ch_other_" + suffix;
        const auto db = quote_ident(Engine::ClickHouse, m_db);
        const auto other = quote_ident(Engine::ClickHouse, m_other);
        drop();
        run({
            "CREATE DATABASE " + db,
            "CREATE DATABASE " + other,
            // Computed columns of both kinds, nullable types and a primary
            // key shorter than the sorting key.
            "CREATE TABLE " + db +
                ".events (id UInt64, day Date, name Nullable(String), label String MATERIALIZED toString(id), "
                "twice UInt64 ALIAS id * 2) ENGINE = MergeTree() ORDER BY (id, day) PRIMARY KEY id",
            // A name ending in a backslash, and one with a quote.
            "CREATE TABLE " + db + "." + quote_ident(Engine::ClickHouse, "it's\\") + " (`select` Int32, " +
                quote_ident(Engine::ClickHouse, "from\\") + " String) ENGINE = TinyLog",
            "CREATE TABLE " + db + ".plain (x String) ENGINE = TinyLog",
            // Views of both kinds; the materialized one keeps its rows in
            // an inner table, which is a table like any other.
            "CREATE VIEW " + db + ".recent AS SELECT id, day FROM " + db + ".events",
            "CREATE MATERIALIZED VIEW " + db +
                ".daily ENGINE = MergeTree() ORDER BY day AS SELECT day, count() AS n "
                "FROM " +
                db + ".events GROUP BY day",
            // The other database holds a table named as a view here and a
            // view named as a table here, each with other columns.
            "CREATE TABLE " + other + ".recent (shipment_id Int32, sent Date) ENGINE = TinyLog",
            "CREATE TABLE " + other + ".events (code String) ENGINE = TinyLog",
            "CREATE VIEW " + other + ".plain AS SELECT code FROM " + other + ".events",
        });
    }

    void TearDown() override {
        if (!m_db.empty()) drop();
    }

    void drop() {
        for (const auto& name : {m_db, m_other})
            (void)clickhouse::clickhouse_post(
                m_endpoint, "DROP DATABASE IF EXISTS " + quote_ident(Engine::ClickHouse, name), std::nullopt, false, 0);
    }

    void run(const std::vector<std::string>& statements) {
        for (const auto& sql : statements) {
            auto reply = clickhouse::clickhouse_post(m_endpoint, sql, std::nullopt, false, 0);
            ASSERT_TRUE(reply.has_value()) << sql << ": " << reply.error();
        }
    }

    Answer answer(const std::string& sql) { return clickhouse::clickhouse_query(m_endpoint, sql, std::nullopt, 0); }

    // Both statements' answers in the form this server reads: the current
    // one, or the older one where the server refuses the current.
    std::pair<model::QueryRows, model::QueryRows> both(const ClickHouseSameRowsCase& c, const std::string& database) {
        SystemTables tables = SystemTables::Current;
        Answer plain = answer(c.plain(database, tables));
        if (ask_older_form(Engine::ClickHouse, plain)) {
            tables = SystemTables::Older;
            plain = answer(c.plain(database, tables));
        }
        const Answer rewritten = answer(c.rewritten(database, tables));
        EXPECT_TRUE(plain.has_value()) << plain.error();
        EXPECT_TRUE(rewritten.has_value()) << rewritten.error();
        return {plain.value_or(model::QueryRows{}), rewritten.value_or(model::QueryRows{})};
    }

    clickhouse::ClickHouseEndpoint m_endpoint;
    std::string m_db;
    std::string m_other;
};

TEST_F(ClickHouseSameRows, RewrittenStatementsAnswerThePlainRows) {
    for (const auto& c : CLICKHOUSE_CASES) {
        for (const auto& database : {m_db, m_other, m_db + "_missing"}) {
            SCOPED_TRACE(std::string(c.name) + " on " + database);
            const auto [plain, rewritten] = both(c, database);
            EXPECT_EQ(rewritten.rows, plain.rows);
        }
        // The shape must really be there, or equal answers prove nothing.
        const auto [plain, rewritten] = both(c, m_db);
        EXPECT_GE(plain.rows.size(), 10u) << c.name;
    }
}

} // namespace
} // namespace zeradeza_client::db::catalog
