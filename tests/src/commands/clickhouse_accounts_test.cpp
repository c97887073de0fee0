// The accounts sites hand their analysts, on the ClickHouse server of the
// test services (readonly = 1, readonly = 2, allow_databases, allow_ddl = 0,
// each under a quota): each connects as a development, a production and a
// read-only connection, with and without a statement timeout, and lists,
// browses, reads, profiles and copies out a table exactly as the
// unrestricted account does; writes land as each account's rights allow,
// and every refusal reaches the user, and the history, in the server's own
// words.
#include "data_tool_fixture.hpp"
#include "table_command_fixture.hpp"

#include "commands/types/query_tables.hpp"
#include "db/connection/query_registry.hpp"
#include "store/meta_store.hpp"
#include "tools/query/result_set.hpp"

#include "zc_test/eventually.hpp"

#include <cstdlib>

namespace zeradeza_client::commands {
namespace {

using db::catalog::ColumnInfo;
using db::catalog::SchemaObject;
using tools::browse::BrowsePage;
using tools::browse::Filter;
using tools::profile::ColumnProfile;
using tools::query::ResultSet;
using tools::transfer::TransferReport;

// More than the 2000 rows a query run returns and the 1000 rows the first browse asks for, so the
// baseline comes back both truncated and with has_more set. A count of 2000 or less would break
// those checks.
constexpr int TABLE_ROWS = 3000;

// The name is both the suffix of each generated test and the key into the rights map of
// WritesLandAsTheAccountAllows. The user_key is the environment variable that holds the login, not
// the login itself.
struct Account {
    const char* name;
    const char* user_key;
};

// Every entry needs one of the same name in that rights map, since rights.at throws for an unknown
// key. GoogleTest accepts only letters, digits and underscores in the names.
const Account ACCOUNTS[] = {
    {"Readonly", "ZC_CLICKHOUSE_READONLY_USER"},
    {"SettingsOnly", "ZC_CLICKHOUSE_SETTINGS_USER"},
    {"OneDatabase", "ZC_CLICKHOUSE_GRANTED_USER"},
    {"NoDdl", "ZC_CLICKHOUSE_NO_DDL_USER"},
};

// The kinds of saved connection an account is used through.
enum class Kind { Development, Production, ReadOnly };

// Everything the reading tools answer about the test's table.
struct View {
    bool lists_database = false;
    // Stays empty when list_objects does not return the table. The baseline asserts that it is
    // set, so two missing objects cannot pass as equal.
    std::optional<SchemaObject> object;
    std::vector<ColumnInfo> columns;
    BrowsePage page;
    BrowsePage filtered;
    std::vector<ResultSet> read;
    ColumnProfile profile;
    TransferReport copy;
};

// A run's answer: its result sets, or the text of its failure.
struct Answer {
    std::vector<ResultSet> results;
    // Empty after a success; results stays empty after a failure.
    std::string error;
};

// Every test gets a fresh table in the granted database and a second database beside it, both made
// through the unrestricted connection "ch-full". The test then connects as the account under test
// and compares what that account sees or may do with what "ch-full" or an unrestricted baseline
// reports.
class ClickHouseAccounts : public DataToolTest, public ::testing::WithParamInterface<Account> {
protected:
    ClickHouseAccounts() {
        // The history store finds its file by the data folder when it is made.
        ::setenv("XDG_DATA_HOME", zc_test::scratch_dir("ch-accounts-data").c_str(), 1);
        m_store = std::make_shared<store::MetaStore>();
        // The container binds the same broker that connect() opens connections on and the same
        // store whose history the failure test reads back.
        tirlo::Container container;
        container.bind(m_shared_broker);
        container.bind(std::make_shared<db::QueryRegistry>());
        container.bind(m_store);
        m_ctx = std::make_shared<const tirlo::Container>(std::move(container));
    }

    // Everything the test requires is looked up before the first statement runs, so m_made is
    // still false if setup stops early and TearDown then drops nothing.
    void SetUp() override {
        ZC_REQUIRE_RECORD(full, clickhouse("ch-full"));
        ZC_REQUIRE_ENV(password, "ZC_CLICKHOUSE_ACCOUNT_PASSWORD");
        ZC_REQUIRE_ENV(granted, "ZC_CLICKHOUSE_GRANTED_DB");
        ZC_REQUIRE_ENV(user, GetParam().user_key);
        m_password = password;
        m_granted_db = granted;
        m_user = user;
        // The process id keeps simultaneous runs on one server apart. Tests within one process
        // reuse the same names, which is why each setup drops before it creates.
        m_table = "accounts_" + std::to_string(::getpid());
        m_other_db = "accounts_other_" + std::to_string(::getpid());
        ASSERT_TRUE(open(full));
        // Set before the statements run, so that a setup that fails halfway is still cleaned up.
        m_made = true;
        const auto table = db::qualified_name(model::Engine::ClickHouse, m_granted_db, m_table);
        // For n from 0 to 2999 a row has id n + 1, grp n % 7 and score n / 4, up to 749.75. Its
        // name is NULL at every fifth n, 600 rows in all, and otherwise "n" followed by the
        // number: n = 7 gives (8, 0, "n7", 1.75).
        execute("ch-full",
                {"DROP TABLE IF EXISTS " + table,
                 "CREATE TABLE " + table +
                     " (id UInt64, grp UInt8, name Nullable(String), score Float64) ENGINE = MergeTree ORDER BY id",
                 "INSERT INTO " + table + " SELECT number + 1, number % 7, if(number % 5 = 0, NULL, concat('n', " +
                     "toString(number))), number / 4 FROM system.numbers LIMIT " + std::to_string(TABLE_ROWS),
                 "DROP DATABASE IF EXISTS " + m_other_db, "CREATE DATABASE " + m_other_db,
                 "CREATE TABLE " + m_other_db + ".t (x UInt8) ENGINE = Memory",
                 "INSERT INTO " + m_other_db + ".t VALUES (1)"});
    }

    // GoogleTest calls this even when SetUp failed or skipped, hence the check of m_made. The
    // "_made" table exists only where the account could run the CREATE of the write test.
    void TearDown() override {
        if (!m_made) return;
        execute(
            "ch-full",
            {"DROP TABLE IF EXISTS " + db::qualified_name(model::Engine::ClickHouse, m_granted_db, m_table),
             "DROP TABLE IF EXISTS " + db::qualified_name(model::Engine::ClickHouse, m_granted_db, m_table + "_made"),
             "DROP DATABASE IF EXISTS " + m_other_db});
    }

    // Opens the account (the unrestricted one when `user` is empty) as a
    // connection of `kind` under `id`.
    void connect(const std::string& id, Kind kind, std::uint32_t timeout_secs, const std::string& user = "") {
        auto record = clickhouse(id);
        ASSERT_TRUE(record);
        // Without a user the record keeps its own credentials, which is how the baseline is
        // opened.
        if (!user.empty()) {
            record->username = user;
            record->password = m_password;
        }
        record->environment = kind == Kind::Production ? model::Environment::Prod : model::Environment::Dev;
        record->read_only = kind == Kind::ReadOnly;
        record->statement_timeout_secs = timeout_secs;
        auto connecting = m_shared_broker->connect(*record);
        auto connected = run(std::move(connecting));
        // A fatal assertion leaves only this helper, not the test that called it, so a caller that
        // must not go on checks HasFatalFailure.
        ASSERT_TRUE(connected) << connected.error();
    }

    void disconnect(const std::string& id) { run(m_shared_broker->disconnect(id)); }

    // Runs the SQL with the granted database as its database, which lets the tests name their
    // table without qualifying it. A failure is returned as text rather than failing the test, so
    // that callers can check refusals.
    Answer run_query(const std::string& id, const std::string& sql, bool allow_writes = false) {
        const zc_test::Bytes args =
            zc_test::msg().arr(5).str(id).str(sql).str(m_granted_db).boolean(allow_writes).str("");
        auto result = call("run_query", args);
        Answer answer;
        if (!result) {
            answer.error = result.error().message();
            return answer;
        }
        answer.results = decoded<std::vector<ResultSet>>("run_query", result);
        // Timings differ from run to run; zeroing them lets whole result sets be compared with ==.
        for (auto& set : answer.results)
            set.elapsed_ms = 0;
        return answer;
    }

    // What the reading tools answer on connection `id`; the copy goes to a
    // new SQLite file under `id` + "-copy".
    View view(const std::string& id) {
        View view;
        const auto databases = call_as<std::vector<std::string>>("list_databases", command_args(id));
        view.lists_database = std::find(databases.begin(), databases.end(), m_granted_db) != databases.end();
        for (const auto& object : call_as<std::vector<SchemaObject>>("list_objects", command_args(id, m_granted_db)))
            if (object.name == m_table) view.object = object;
        view.columns = call_as<std::vector<ColumnInfo>>("describe_table", command_args(id, m_granted_db, m_table));
        const std::vector<Filter> no_filters;
        const std::vector<tools::browse::Sort> no_sort;
        view.page =
            call_as<BrowsePage>("browse_table", command_args(id, m_granted_db, m_table, std::optional<std::string>{},
                                                             1000U, no_filters, no_sort));
        // A score above 700.5 means n from 2803 up. Of those rows, 97 have a name that contains a
        // 9: 17 below n = 2900 and 80 from there on, where multiples of five drop out because
        // their name is NULL.
        const std::vector<Filter> filters = {{.column = "score", .op = "gt", .value = "700.5"},
                                             {.column = "name", .op = "contains", .value = "9"}};
        view.filtered =
            call_as<BrowsePage>("browse_table", command_args(id, m_granted_db, m_table,
                                                             std::optional<std::string>{"20"}, 100U, filters, no_sort));
        // The result is cut at 2000 rows, so without ORDER BY two runs could keep different rows
        // and the comparison would fail by chance.
        auto read = run_query(id, "SELECT * FROM " + m_table + " ORDER BY id");
        EXPECT_EQ(read.error, "");
        view.read = read.results;
        view.profile = call_as<ColumnProfile>("column_profile",
                                              command_args(id, m_granted_db, m_table, std::string("name"), false));
        // Zeroed for the same reason as in run_query.
        view.profile.elapsed_ms = 0;
        const std::string copy_id = id + "-copy";
        EXPECT_TRUE(open_sqlite(copy_id));
        view.copy =
            call_as<TransferReport>("transfer_data", transfer_args(id, m_granted_db, copy_id, "main", {m_table}));
        disconnect(copy_id);
        return view;
    }

    std::shared_ptr<store::MetaStore> m_store;
    std::string m_password;
    std::string m_granted_db;
    std::string m_user;
    std::string m_table;
    std::string m_other_db;
    bool m_made = false;
};

TEST_P(ClickHouseAccounts, ReadsAsTheUnrestrictedAccountDoes) {
    connect("baseline", Kind::Development, 0);
    const View expected = view("baseline");
    // The baseline is checked on its own first; otherwise two equally empty or wrong views would
    // count as a match.
    ASSERT_TRUE(expected.object);
    EXPECT_EQ(expected.object->row_estimate, TABLE_ROWS);
    ASSERT_EQ(expected.read.size(), 1u);
    EXPECT_EQ(expected.read[0].rows.size(), 2000u);
    EXPECT_TRUE(expected.read[0].truncated);
    EXPECT_TRUE(expected.page.has_more);
    EXPECT_FALSE(expected.filtered.rows.empty());
    EXPECT_EQ(expected.profile.total, TABLE_ROWS);
    EXPECT_EQ(expected.copy.total_rows, static_cast<std::uint64_t>(TABLE_ROWS));

    // Three kinds with two timeouts make six connections for each account, and 0 stands for no
    // timeout. The id carries both values, so a read-only connection with 30 seconds is
    // "account-2-30".
    for (const Kind kind : {Kind::Development, Kind::Production, Kind::ReadOnly}) {
        for (const std::uint32_t timeout : {0U, 30U}) {
            const std::string id = "account-" + std::to_string(static_cast<int>(kind)) + "-" + std::to_string(timeout);
            SCOPED_TRACE(id);
            connect(id, kind, timeout, m_user);
            // Without this, a failed connect would be followed by a whole view on a connection
            // that never opened.
            if (HasFatalFailure()) return;
            const View seen = view(id);
            EXPECT_TRUE(seen.lists_database);
            EXPECT_EQ(seen.object, expected.object);
            EXPECT_EQ(seen.columns, expected.columns);
            EXPECT_EQ(seen.page, expected.page);
            EXPECT_EQ(seen.filtered, expected.filtered);
            EXPECT_EQ(seen.read, expected.read);
            EXPECT_EQ(seen.profile, expected.profile);
            EXPECT_EQ(seen.copy, expected.copy);
            disconnect(id);
        }
    }
}

// Each refusal, whatever refused it, names its cause in the server's words,
// in the answer and in the history.
TEST_P(ClickHouseAccounts, FailuresNameTheirCause) {
    connect("failing", Kind::Development, 30, m_user);
    // The sentence is the program's own first line, and words is a fragment of the server's text
    // expected after it.
    struct Case {
        std::string sql;
        std::string sentence;
        std::string words;
    };
    const std::vector<Case> cases = {
        {"SELECT nope FROM " + m_table,
         "ClickHouse rejected the statement \u2014 check the SQL, the table and the database.",
         "Unknown identifier: nope"},
        {"SELEC 1", "ClickHouse returned HTTP 400.", "Syntax error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto answer = run_query("failing", c.sql);
        // The answer must be the sentence, a line break and then the server's text from "Code: "
        // on. The checks below also keep the account's password out of it.
        ASSERT_TRUE(answer.error.starts_with(c.sentence + "\nCode: ")) << answer.error;
        EXPECT_NE(answer.error.find(c.words), std::string::npos) << answer.error;
        EXPECT_EQ(answer.error.find(m_password), std::string::npos) << answer.error;
        // Asks for a single entry, which must be the statement that has just failed, so nothing
        // else may be run between the two.
        auto history = run(m_store->query_history(std::nullopt, 1));
        ASSERT_TRUE(history && !history->empty());
        EXPECT_EQ(history->front().status, "error");
        EXPECT_EQ(history->front().error, answer.error);
    }
}

// Writes land exactly as each account's rights allow, and a refused one
// says which right was missing.
TEST_P(ClickHouseAccounts, WritesLandAsTheAccountAllows) {
    // One refusal text per account is enough: the two read-only ones fail INSERT and CREATE with
    // the same words, and the other two are refused one statement each.
    struct Rights {
        bool writes;
        bool ddl;
        bool other_database;
        std::string refusal;
    };
    const std::map<std::string, Rights> rights = {
        {"Readonly", {false, false, true, "in readonly mode"}},
        {"SettingsOnly", {false, false, true, "in readonly mode"}},
        {"OneDatabase", {true, true, false, "Access denied to database " + m_other_db}},
        {"NoDdl", {true, false, true, "DDL queries are prohibited for the user"}},
    };
    const Rights& account = rights.at(GetParam().name);
    connect("writer", Kind::Development, 0, m_user);

    // All three statements run before any is judged. The id 100001 lies far above the 3000 made by
    // SetUp, so the count below is 1 only if this insert landed.
    const auto insert = run_query("writer", "INSERT INTO " + m_table + " VALUES (100001, 1, 'w', 0)");
    const auto create = run_query("writer", "CREATE TABLE " + m_table + "_made (x UInt8) ENGINE = Memory");
    const auto other = run_query("writer", "SELECT x FROM " + m_other_db + ".t");
    for (const auto& [allowed, answer] : {std::pair{account.writes, insert}, std::pair{account.ddl, create},
                                          std::pair{account.other_database, other}}) {
        if (allowed) {
            EXPECT_EQ(answer.error, "");
        } else {
            EXPECT_NE(answer.error.find(account.refusal), std::string::npos) << answer.error;
            EXPECT_NE(answer.error.find("\nCode: "), std::string::npos) << answer.error;
        }
    }
    // Read back through the unrestricted connection, so the check rests on what the table holds
    // and not on what the account was told.
    const auto written =
        fetch("ch-full", "SELECT count() FROM " + db::qualified_name(model::Engine::ClickHouse, m_granted_db, m_table) +
                             " WHERE id = 100001");
    EXPECT_EQ(written.rows, (std::vector<model::Row>{{account.writes ? "1" : "0"}}));

    // A read-only connection refuses every write itself, whatever the account.
    connect("guarded", Kind::ReadOnly, 0, m_user);
    // Compared as a whole: the text has no "Code: " part, unlike a refusal by the server, and it
    // is the same for accounts that may write.
    EXPECT_EQ(run_query("guarded", "INSERT INTO " + m_table + " VALUES (100002, 1, 'w', 0)").error,
              "Connection 'guarded' is read-only \u2014 refusing to write.");
}

// A statement that outlives the connection's timeout stops at it, on the
// server too, for an account that refuses the time limit as a setting.
TEST_P(ClickHouseAccounts, TheStatementTimeoutStopsTheStatement) {
    connect("slow", Kind::Development, 1, m_user);
    // system.numbers never ends, so only the timeout can finish this count. The SQL comment marks
    // the statement so that it can be found among the server's processes.
    const auto answer = run_query("slow", "SELECT count() FROM system.numbers /* accounts-slow */");
    EXPECT_TRUE(answer.error.starts_with("QUERY_TIMEOUT: stopped after 1s")) << answer.error;
    // True once no marked statement of this user is running. Excluding texts that contain
    // "processes" keeps lookups like this one from being counted.
    const auto left = [&] {
        auto rows = fetch("ch-full", "SELECT count() FROM system.processes WHERE user = '" + m_user +
                                         "' AND query LIKE '%accounts-slow */%' AND query NOT LIKE '%processes%'");
        return rows.rows == std::vector<model::Row>{{"0"}};
    };
    // Polled, because the server may take a moment to drop the statement after the client has its
    // answer.
    EXPECT_TRUE(zc_test::eventually(left)) << "the statement went on";
}

INSTANTIATE_TEST_SUITE_P(Accounts, ClickHouseAccounts, ::testing::ValuesIn(ACCOUNTS),
                         [](const ::testing::TestParamInfo<Account>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zeradeza_client::commands
