// Tables whose engine cannot roll back (MyISAM, Aria of either TRANSACTIONAL
// setting, MEMORY, CSV) against InnoDB, on both MySQL-protocol test servers:
// a change set, a transfer, a data sync, a CSV import and a test-data run
// fail partway, and each answer is compared with what the mariadb client
// reads from the table afterwards. InnoDB undoes everything and its answers
// are the server's failure alone; the others keep what reached them, and
// their answers name the table, its engine and what stayed, counted as the
// table holds it.
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"

#include <tuple>

namespace zeradeza_client::commands {
namespace {

using tools::edit::ChangeSet;
using Strings = std::vector<std::string>;

struct EngineTable {
    const char* name;
    const char* options;
    // As the catalogue names the engine; empty for one that rolls back.
    const char* kept_by;
    // CSV tables take no index, so none of them has a key to repeat.
    bool keyed;
};

void PrintTo(const EngineTable& table, std::ostream* out) {
    *out << table.name;
}

const EngineTable ENGINE_TABLES[] = {
    {"InnoDb", "ENGINE=InnoDB", "", true},
    {"MyIsam", "ENGINE=MyISAM", "MyISAM", true},
    {"Aria", "ENGINE=Aria TRANSACTIONAL=0", "Aria", true},
    // Crash-safe, which is not a rollback: the server keeps its rows too.
    {"AriaCrashSafe", "ENGINE=Aria TRANSACTIONAL=1", "Aria", true},
    {"Memory", "ENGINE=MEMORY", "MEMORY", true},
    {"Csv", "ENGINE=CSV", "CSV", false},
};

const MariaDbServer KEEPING_SERVERS[] = {{"MariaDb", "ZC_MARIADB_PORT"}, {"ZeradEza", "ZC_ZERADEZA_PORT"}};

using EngineParam = std::tuple<MariaDbServer, EngineTable>;

class NoRollbackTables : public DataToolTest, public ::testing::WithParamInterface<EngineParam> {
protected:
    void SetUp() override {
        m_database = open_mariadb("m", port_key());
        if (m_database.empty()) {
            if (zc_test::under_ci()) FAIL() << "test service missing under CI";
            GTEST_SKIP() << "test service missing";
        }
    }

    void TearDown() override {
        if (!m_user.empty()) execute("m", {"DROP USER IF EXISTS '" + m_user + "'@'%'"});
    }

    const char* port_key() const { return std::get<0>(GetParam()).port_key; }
    const EngineTable& table_case() const { return std::get<1>(GetParam()); }
    bool keeps() const { return *table_case().kept_by != '\0'; }

    std::string name(const std::string& table) const {
        return db::quote_ident(m_database) + "." + db::quote_ident(table);
    }

    // A table of this case's engine with an INT `id` (its key where the
    // engine takes one) and the text column `text_column`.
    void create(const std::string& table, const std::string& text_column = "v") {
        execute("m", {"CREATE TABLE " + name(table) + " (id INT NOT NULL, " + text_column + " VARCHAR(60) NOT NULL" +
                      (table_case().keyed ? ", PRIMARY KEY (id)" : "") + ") " + table_case().options});
    }

    // Makes the server refuse every row of `table` for which `condition`
    // (on NEW) holds, in the middle of the statement that writes it.
    void refuse(const std::string& table, const std::string& condition) {
        execute("m", {"CREATE TRIGGER " + name(table + "_refuse") + " BEFORE INSERT ON " + name(table) +
                      " FOR EACH ROW IF " + condition +
                      " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the test'; END IF"});
    }

    // The failure of `sql` on connection `id` as the program words it: what
    // the server answers a statement the tool's run failed on.
    std::string failure_of(const std::string& sql, const std::string& id = "m") {
        auto executing = db::Broker::execute(conn(id), sql);
        auto done = run(std::move(executing));
        EXPECT_FALSE(done) << sql;
        return done ? std::string() : done.error();
    }

    // What the answers say a table of this case's engine kept.
    std::string kept(const std::string& table, const std::string& what) const {
        return std::string(". Not rolled back: ") + name(table) + " uses the " + table_case().kept_by +
               " engine, which cannot roll back, so it kept " + what;
    }

    // The rows the mariadb client reads from `table`, by `id`.
    Strings client_rows(const std::string& table, const std::string& columns = "id, v") {
        return mariadb_lines(port_key(), "SELECT " + columns + " FROM " + name(table) + " ORDER BY id");
    }
    std::uint64_t client_count(const std::string& table) {
        const auto lines = mariadb_lines(port_key(), "SELECT COUNT(*) FROM " + name(table));
        return lines.empty() ? 0 : std::stoull(lines.front());
    }

    // A second database on the same server, with `rows` rows numbered from
    // 1 in an InnoDB table `t` (id, v).
    std::string source(int rows) {
        const auto database = open_mariadb("src", port_key());
        execute("src", {"CREATE TABLE " + db::quote_ident(database) +
                            ".t (id INT NOT NULL PRIMARY KEY, v VARCHAR(60) NOT NULL) ENGINE=InnoDB",
                        "INSERT INTO " + db::quote_ident(database) + ".t SELECT seq, CONCAT('r', seq) FROM " +
                            db::quote_ident(database) + ".seq_1_to_" + std::to_string(rows)});
        return database;
    }

    // The target's database and the account the test made, if any.
    std::string m_database;
    std::string m_user;
};

TEST_P(NoRollbackTables, ChangeSetsSayWhichStatementsStayed) {
    create("people");
    execute("m", {"INSERT INTO " + name("people") + " VALUES (1, 'a'), (2, 'b')"});
    // An account that may read and insert, but not update.
    m_user = unique("zc_no_update");
    execute("m", {"DROP USER IF EXISTS '" + m_user + "'@'%'", "CREATE USER '" + m_user + "'@'%' IDENTIFIED BY 'nu-1'",
                  "GRANT SELECT, INSERT ON " + db::quote_ident(m_database) + ".* TO '" + m_user + "'@'%'"});
    auto record = zc_test::mariadb_record("limited", port_key());
    ASSERT_TRUE(record);
    record->username = m_user;
    record->password = "nu-1";
    ASSERT_TRUE(open(*record));

    ChangeSet set;
    set.database = m_database;
    set.table = "people";
    set.pk_column = "id";
    set.inserts = {{{{"id", "3"}, {"v", "c"}}}};
    // A single statement is all or nothing on any engine: no warning.
    const auto single = call_as<Strings>("preview_changes", command_args(std::string("m"), set));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_TRUE(single[0].starts_with("INSERT INTO ")) << single[0];

    set.updates = {{"1", {{"v", "z"}}}};
    auto preview = call_as<Strings>("preview_changes", command_args(std::string("m"), set));
    if (keeps()) {
        ASSERT_EQ(preview.size(), 3u);
        EXPECT_EQ(preview[0], "-- " + name("people") + " uses the " + table_case().kept_by +
                                  " engine, which cannot roll back: these statements do not apply as one, and if one "
                                  "fails, those before it stay applied.");
        preview.erase(preview.begin());
    }
    ASSERT_EQ(preview.size(), 2u);
    EXPECT_EQ(preview[0], single[0]);
    EXPECT_TRUE(preview[1].starts_with("UPDATE ")) << preview[1];

    const auto error = call_error("apply_changes", command_args(std::string("limited"), set, false));
    const auto denied = "command failed: " + failure_of(preview[1], "limited");
    if (keeps()) {
        EXPECT_EQ(error, denied + kept("people", "the changes of the 1 statement that ran: ") + preview[0] +
                             " Reload the table to see what it holds, and edit again.");
        EXPECT_EQ(client_rows("people"), (Strings{"1\ta", "2\tb", "3\tc"}));
    } else {
        EXPECT_EQ(error, denied);
        EXPECT_EQ(client_rows("people"), (Strings{"1\ta", "2\tb"}));
    }

    // A statement that runs but misses its row fails the set after it ran.
    ChangeSet missing = set;
    missing.inserts = {{{{"id", "4"}, {"v", "d"}}}};
    missing.updates = {};
    missing.deletes = {"99"};
    auto statements = call_as<Strings>("preview_changes", command_args(std::string("m"), missing));
    if (keeps()) statements.erase(statements.begin());
    ASSERT_EQ(statements.size(), 2u);
    const auto missed = call_error("apply_changes", command_args(std::string("m"), missing, false));
    if (keeps()) {
        EXPECT_EQ(missed, "command failed: " + statements[1] + " touched 0 rows instead of exactly one" +
                              kept("people", "the changes of the 2 statements that ran: ") + statements[0] + " " +
                              statements[1] + " Reload the table to see what it holds, and edit again.");
        EXPECT_EQ(client_rows("people"), (Strings{"1\ta", "2\tb", "3\tc", "4\td"}));
    } else {
        EXPECT_EQ(missed, "command failed: Nothing was applied: " + statements[1] +
                              " touched 0 rows instead of exactly one, so every change was rolled back. Reload the "
                              "table and edit again.");
        EXPECT_EQ(client_rows("people"), (Strings{"1\ta", "2\tb"}));
    }
}

// The catalogue names no table that keeps changes when a trigger writes
// into one: the ROLLBACK's own warning tells that something stayed.
TEST_P(NoRollbackTables, ChangeSetsSayWhatATriggerKeptElsewhere) {
    create("people");
    execute("m", {"CREATE TABLE " + name("audit") + " (id INT NOT NULL) ENGINE=MyISAM",
                  "CREATE TRIGGER " + name("people_audit") + " AFTER INSERT ON " + name("people") +
                      " FOR EACH ROW INSERT INTO " + name("audit") + " VALUES (NEW.id)"});
    ChangeSet set;
    set.database = m_database;
    set.table = "people";
    set.pk_column = "id";
    set.inserts = {{{{"id", "4"}, {"v", "d"}}}};
    set.deletes = {"99"};
    auto statements = call_as<Strings>("preview_changes", command_args(std::string("m"), set));
    if (keeps()) statements.erase(statements.begin());
    ASSERT_EQ(statements.size(), 2u);
    const auto error = call_error("apply_changes", command_args(std::string("m"), set, false));
    const auto missed = "command failed: " + statements[1] + " touched 0 rows instead of exactly one";
    if (keeps()) {
        EXPECT_EQ(error, missed + kept("people", "the changes of the 2 statements that ran: ") + statements[0] + " " +
                             statements[1] + " Reload the table to see what it holds, and edit again.");
        EXPECT_EQ(client_rows("people"), (Strings{"4\td"}));
    } else {
        EXPECT_EQ(error, missed + ". Not rolled back in full: the server warned that some of the tables changed "
                                  "cannot roll back, so what was written into them before the failure stays.");
        EXPECT_EQ(client_rows("people"), Strings{});
    }
    EXPECT_EQ(client_rows("audit", "id"), (Strings{"4"}));
}

TEST_P(NoRollbackTables, TransferCountsTheRowsATableKept) {
    const auto source_db = source(3000);
    ASSERT_FALSE(source_db.empty());
    struct Case {
        const char* name;
        bool truncate;
    };
    for (const auto& c : {Case{"existing row 2500", false}, Case{"emptied first", true}}) {
        SCOPED_TRACE(c.name);
        execute("m", {"DROP TABLE IF EXISTS " + name("t")});
        create("t");
        std::uint64_t held = 0;
        if (c.truncate) {
            // Rows the copy deletes before it fails at row 2500.
            execute("m", {"INSERT INTO " + name("t") + " VALUES (5001, 'old'), (5002, 'old'), (5003, 'old')"});
            refuse("t", "NEW.id = 2500");
        } else if (table_case().keyed) {
            // The copy repeats this row's key at its 2500th row.
            execute("m", {"INSERT INTO " + name("t") + " VALUES (2500, 'old')"});
            held = 1;
        } else {
            refuse("t", "NEW.id = 2500");
        }
        const auto report = call_as<tools::transfer::TransferReport>(
            "transfer_data", transfer_args("src", source_db, "m", m_database, {"t"}, false, c.truncate));
        ASSERT_EQ(report.tables.size(), 1u);
        const auto& result = report.tables[0];
        ASSERT_TRUE(result.error);
        const auto failure = failure_of("INSERT INTO " + name("t") + " VALUES (2500, 'again')");
        const auto count = client_count("t");
        if (!keeps()) {
            EXPECT_EQ(*result.error, failure);
            EXPECT_EQ(result.rows, 0u);
            EXPECT_EQ(report.total_rows, 0u);
            EXPECT_EQ(count, c.truncate ? 3u : held);
            continue;
        }
        // Four pages of 500 went in whole, and the fifth up to its failing row.
        EXPECT_EQ(result.rows, 2499u);
        EXPECT_EQ(report.total_rows, 2499u);
        EXPECT_EQ(count, held + result.rows);
        EXPECT_EQ(client_rows("t").back(), c.truncate || !table_case().keyed ? "2499\tr2499" : "2500\told");
        EXPECT_EQ(*result.error, failure + kept("t", "the 2499 rows written into it before the failure") +
                                     (c.truncate ? ", and the 3 rows deleted from it stay deleted." : "."));
    }
}

TEST_P(NoRollbackTables, DataSyncCountsTheStatementsATableKept) {
    const auto source_db = source(5);
    ASSERT_FALSE(source_db.empty());
    create("t");
    refuse("t", "NEW.id = 3");
    const auto result =
        call_as<tools::sync::DataSyncResult>("data_sync", data_sync_args("src", source_db, "m", m_database, "t"));
    EXPECT_EQ(result.inserts, 5);
    const auto failure = failure_of("INSERT INTO " + name("t") + " VALUES (3, 'again')");
    // Each statement writes one row, so the table holds one per statement kept.
    EXPECT_EQ(result.applied, client_count("t"));
    if (keeps()) {
        EXPECT_EQ(result.applied, 2u);
        EXPECT_EQ(result.errors, (Strings{failure + kept("t", "the changes of the 2 statements that ran.")}));
    } else {
        EXPECT_EQ(result.applied, 0u);
        EXPECT_EQ(result.errors, (Strings{failure}));
    }
}

TEST_P(NoRollbackTables, CsvImportCountsTheRowsATableKept) {
    create("t");
    refuse("t", "NEW.id = 251");
    // 300 rows go in two statements; the second fails at its 51st row.
    std::string csv = "id,v\n";
    for (int i = 1; i <= 300; ++i)
        csv += std::to_string(i) + ",r\n";
    const auto error = call_error(
        "import_csv", zc_test::msg().arr(6).str("m").str(m_database).str("t").str(csv).boolean(true).boolean(false));
    const auto failure = "command failed: " + failure_of("INSERT INTO " + name("t") + " VALUES (251, 'again')");
    const auto count = client_count("t");
    if (keeps()) {
        EXPECT_EQ(count, 250u);
        EXPECT_EQ(error, failure + kept("t", "the 250 rows written into it before the failure."));
    } else {
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(error, failure);
    }
}

TEST_P(NoRollbackTables, GeneratedDataCountsTheRowsATableKept) {
    create("t", "email");
    // Each row's e-mail carries its number, counted from 1 in an empty table.
    refuse("t", "NEW.email LIKE 'user251@%'");
    const auto error =
        call_error("generate_data", zc_test::msg().arr(5).str("m").str(m_database).str("t").uint(300).boolean(false));
    const auto failure =
        "command failed: " + failure_of("INSERT INTO " + name("t") + " VALUES (9999, 'user251@example.com')");
    const auto count = client_count("t");
    if (keeps()) {
        EXPECT_EQ(count, 250u);
        EXPECT_EQ(client_rows("t", "email").size(), 250u);
        EXPECT_EQ(error, failure + kept("t", "the 250 rows written into it before the failure."));
    } else {
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(error, failure);
    }
}

std::string engine_param_name(const ::testing::TestParamInfo<EngineParam>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Engines, NoRollbackTables,
                         ::testing::Combine(::testing::ValuesIn(KEEPING_SERVERS), ::testing::ValuesIn(ENGINE_TABLES)),
                         engine_param_name);

} // namespace
} // namespace zeradeza_client::commands
