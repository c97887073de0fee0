// transfer_data into a target whose tables already carry foreign keys, on
// real servers: a database whose children sort before their parents, with a
// self-referencing table whose rows point at later rows and two tables that
// reference each other, arrives whole in one run, and again over the
// target's own rows when the target is cleared first; a table whose parent
// row the target lacks fails naming the key and leaves nothing behind; a
// cycle whose clearing would strand another table's rows is refused whole;
// and the target's sessions keep their checks afterwards.
#include "data_tool_fixture.hpp"

#include <map>

namespace zeradeza_client::commands {
namespace {

using tools::transfer::TableResult;
using tools::transfer::TransferReport;

enum class Kind { MariaDb, ZeradEza, Sqlite };

struct Pair {
    const char* name;
    Kind source;
    Kind target;
};

void PrintTo(const Pair& pair, std::ostream* out) {
    *out << pair.name;
}

// One side of a copy: its connection, its database and the prefix that
// qualifies a table name in it.
struct Side {
    std::string id;
    std::string database;
    std::string prefix;
    bool sqlite = false;

    std::string table(const std::string& name) const { return prefix + name; }
};

// The tables of the test schema with their ORDER BY, children named before
// their parents.
const std::vector<std::pair<std::string, std::string>> TABLES = {
    {"a_accounts", "id"}, {"b_employees", "id"}, {"b_lines", "order_id, n"}, {"c_teams", "id"}, {"d_members", "id"},
    {"orders", "id"},     {"users", "id"},
};

class TransferKeys : public DataToolTest, public testing::WithParamInterface<Pair> {
protected:
    void SetUp() override {
        m_source = open_side(GetParam().source, "src");
        ZC_REQUIRE_DB(source_db, m_source.database);
        m_target = open_side(GetParam().target, "dst");
        ZC_REQUIRE_DB(target_db, m_target.database);
    }

    Side open_side(Kind kind, const std::string& id) {
        Side side{.id = id, .database = {}, .prefix = {}, .sqlite = kind == Kind::Sqlite};
        if (side.sqlite) {
            if (open_sqlite(id)) side.database = "main";
            return side;
        }
        side.database = open_mariadb(id, kind == Kind::MariaDb ? "ZC_MARIADB_PORT" : "ZC_ZERADEZA_PORT");
        if (!side.database.empty()) side.prefix = db::quote_ident(side.database) + ".";
        return side;
    }

    // The same schema on either engine: a key to an earlier-created parent
    // from each child, a self-reference, and a cycle between c_teams and
    // d_members (MariaDB needs one of its keys added afterwards).
    void create_schema(const Side& s) {
        auto fk = [&s](const std::string& columns, const std::string& parent, const std::string& ref) {
            return "FOREIGN KEY (" + columns + ") REFERENCES " + s.table(parent) + " (" + ref + ")";
        };
        std::vector<std::string> sql = {
            "CREATE TABLE " + s.table("users") + " (id INT PRIMARY KEY, email VARCHAR(60) NOT NULL)",
            "CREATE TABLE " + s.table("a_accounts") + " (id INT PRIMARY KEY, user_id INT NOT NULL, CONSTRAINT " +
                "fk_account_user " + fk("user_id", "users", "id") + ")",
            "CREATE TABLE " + s.table("orders") + " (id INT PRIMARY KEY, account_id INT NOT NULL, " +
                fk("account_id", "a_accounts", "id") + ")",
            "CREATE TABLE " + s.table("b_lines") + " (order_id INT NOT NULL, n INT NOT NULL, PRIMARY KEY " +
                "(order_id, n), " + fk("order_id", "orders", "id") + ")",
            "CREATE TABLE " + s.table("b_employees") + " (id INT PRIMARY KEY, boss_id INT NULL, " +
                fk("boss_id", "b_employees", "id") + ")",
        };
        if (s.sqlite) {
            sql.push_back("CREATE TABLE c_teams (id INT PRIMARY KEY, lead_id INT NULL, " +
                          fk("lead_id", "d_members", "id") + ")");
            sql.push_back("CREATE TABLE d_members (id INT PRIMARY KEY, team_id INT NOT NULL, " +
                          fk("team_id", "c_teams", "id") + ")");
        } else {
            sql.push_back("CREATE TABLE " + s.table("c_teams") + " (id INT PRIMARY KEY, lead_id INT NULL)");
            sql.push_back("CREATE TABLE " + s.table("d_members") + " (id INT PRIMARY KEY, team_id INT NOT NULL, " +
                          fk("team_id", "c_teams", "id") + ")");
            sql.push_back("ALTER TABLE " + s.table("c_teams") + " ADD " + fk("lead_id", "d_members", "id"));
        }
        execute(s.id, std::move(sql));
    }

    // 1..n as a derived table with the column n.
    std::string numbers(const Side& s, int n) {
        if (s.sqlite)
            return "(WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < " +
                   std::to_string(n) + ") SELECT n FROM seq) s";
        return "(SELECT seq AS n FROM " + s.table("seq_1_to_" + std::to_string(n)) + ") s";
    }

    // Several pages per table; every employee's boss is the next one, so a
    // page references rows of the page after it, and each team's lead is
    // one of its members.
    void fill_source(const Side& s) {
        execute(s.id, {
                          "INSERT INTO " + s.table("users") + " SELECT n, n FROM " + numbers(s, 1200),
                          "INSERT INTO " + s.table("a_accounts") + " SELECT n, n % 1200 + 1 FROM " + numbers(s, 1500),
                          "INSERT INTO " + s.table("orders") + " SELECT n, n * 2 FROM " + numbers(s, 700),
                          "INSERT INTO " + s.table("b_lines") + " SELECT id, 1 FROM " + s.table("orders"),
                          "INSERT INTO " + s.table("b_lines") + " SELECT id, 2 FROM " + s.table("orders"),
                          "INSERT INTO " + s.table("b_employees") + " SELECT n, NULL FROM " + numbers(s, 1100),
                          "UPDATE " + s.table("b_employees") + " SET boss_id = id + 1 WHERE id < 1100",
                          "INSERT INTO " + s.table("c_teams") + " SELECT n, NULL FROM " + numbers(s, 30),
                          "INSERT INTO " + s.table("d_members") + " SELECT n, n % 30 + 1 FROM " + numbers(s, 600),
                          "UPDATE " + s.table("c_teams") + " SET lead_id = id * 20",
                      });
    }

    void expect_same_rows() {
        for (const auto& [table, order] : TABLES) {
            SCOPED_TRACE(table);
            const auto expected = fetch(m_source.id, "SELECT * FROM " + m_source.table(table) + " ORDER BY " + order);
            EXPECT_FALSE(expected.rows.empty());
            EXPECT_EQ(fetch(m_target.id, "SELECT * FROM " + m_target.table(table) + " ORDER BY " + order).rows,
                      expected.rows);
        }
    }

    // Both sides' schema, the source's filled.
    void create_filled_schemas() {
        create_schema(m_source);
        create_schema(m_target);
        fill_source(m_source);
    }

    // transfer_data of `tables` (every table when empty) from the source
    // into the target's own tables, emptied first when `truncate`.
    TransferReport transfer(const std::vector<std::string>& tables, bool truncate) {
        return call_as<TransferReport>("transfer_data", transfer_args("src", m_source.database, "dst",
                                                                      m_target.database, tables, false, truncate));
    }

    // The target's sessions got their checks back (a MySQL-protocol
    // session's FOREIGN_KEY_CHECKS outlives its transaction).
    void expect_checks_on() {
        if (m_target.sqlite) return;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(scalar(m_target.id, "SELECT @@SESSION.foreign_key_checks"), "1");
    }

    Side m_source;
    Side m_target;
};

// Each table once, with no error, parents before children and the cycle's
// two tables side by side.
void expect_whole_copy(const TransferReport& report) {
    std::map<std::string, std::size_t> at;
    std::uint64_t rows = 0;
    for (std::size_t i = 0; i < report.tables.size(); ++i) {
        EXPECT_EQ(report.tables[i].error, std::nullopt) << report.tables[i].table;
        at[report.tables[i].table] = i;
        rows += report.tables[i].rows;
    }
    ASSERT_EQ(at.size(), TABLES.size());
    ASSERT_EQ(report.tables.size(), TABLES.size());
    EXPECT_LT(at["users"], at["a_accounts"]);
    EXPECT_LT(at["a_accounts"], at["orders"]);
    EXPECT_LT(at["orders"], at["b_lines"]);
    EXPECT_EQ(std::max(at["c_teams"], at["d_members"]) - std::min(at["c_teams"], at["d_members"]), 1u);
    EXPECT_EQ(rows, 1200u + 1500u + 700u + 1400u + 1100u + 30u + 600u);
    EXPECT_EQ(report.total_rows, rows);
}

TEST_P(TransferKeys, WholeDatabaseArrivesInOneRunWithAndWithoutClearing) {
    create_filled_schemas();

    auto report = transfer({}, false);
    expect_whole_copy(report);
    expect_same_rows();
    expect_checks_on();

    // The target's own rows: a changed one, and a user with an account and
    // an order the source lacks, all of which clearing must remove in an
    // order the keys allow.
    execute("dst", {
                       "UPDATE " + m_target.table("users") + " SET email = 'changed' WHERE id = 1",
                       "INSERT INTO " + m_target.table("users") + " VALUES (5000, 'extra')",
                       "INSERT INTO " + m_target.table("a_accounts") + " VALUES (5000, 5000)",
                       "INSERT INTO " + m_target.table("orders") + " VALUES (5000, 5000)",
                       "INSERT INTO " + m_target.table("b_lines") + " VALUES (5000, 1)",
                       "INSERT INTO " + m_target.table("d_members") + " VALUES (5000, 1)",
                       "UPDATE " + m_target.table("c_teams") + " SET lead_id = 5000 WHERE id = 1",
                       "INSERT INTO " + m_target.table("b_employees") + " VALUES (5000, 1)",
                   });
    report = transfer({}, true);
    expect_whole_copy(report);
    expect_same_rows();
    expect_checks_on();
}

TEST_P(TransferKeys, MissingParentRowFailsTheTableNamingTheKey) {
    create_filled_schemas();
    // The target has only the first ten users; most accounts name others.
    execute("dst", {"INSERT INTO " + m_target.table("users") + " SELECT n, n FROM " + numbers(m_target, 10)});

    for (const bool truncate : {false, true}) {
        SCOPED_TRACE(truncate ? "clearing" : "adding");
        auto report = transfer({"a_accounts"}, truncate);
        ASSERT_EQ(report.tables.size(), 1u);
        const auto& result = report.tables.front();
        EXPECT_EQ(result.rows, 0u);
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find("FOREIGN KEY (`user_id`) REFERENCES `users` (`id`)"), std::string::npos)
            << *result.error;
        if (!m_target.sqlite) {
            EXPECT_NE(result.error->find("`fk_account_user`"), std::string::npos) << *result.error;
        }
        EXPECT_EQ(report.total_rows, 0u);
        EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM " + m_target.table("a_accounts")), "0");
    }
    expect_checks_on();
}

TEST_P(TransferKeys, CycleWhoseClearingWouldStrandAnotherTablesRowsIsRefusedWhole) {
    create_filled_schemas();
    auto report = transfer({"d_members", "c_teams"}, false);
    ASSERT_EQ(report.tables.size(), 2u);
    EXPECT_EQ(report.total_rows, 630u);
    execute("dst", {"INSERT INTO " + m_target.table("d_members") + " VALUES (9999, 1)"});

    // Only the target has badges, and one names a member the source lacks;
    // on a server, they may live in another database too.
    std::vector<Side> badge_homes = {m_target};
    if (!m_target.sqlite) {
        badge_homes.push_back(open_side(GetParam().target, "elsewhere"));
        ASSERT_FALSE(badge_homes.back().database.empty());
    }
    for (const auto& home : badge_homes) {
        SCOPED_TRACE(home.id);
        const auto badges = home.table("e_badges");
        execute(home.id, {"CREATE TABLE " + badges + " (member_id INT NOT NULL, FOREIGN KEY (member_id) " +
                              "REFERENCES " + m_target.table("d_members") + " (id))",
                          "INSERT INTO " + badges + " VALUES (5), (9999)"});

        report = transfer({"d_members", "c_teams"}, true);
        ASSERT_EQ(report.tables.size(), 2u);
        EXPECT_EQ(report.total_rows, 0u);
        std::map<std::string, std::string> errors;
        for (const auto& result : report.tables) {
            EXPECT_EQ(result.rows, 0u);
            errors[result.table] = result.error.value_or("");
        }
        EXPECT_TRUE(errors["d_members"].starts_with(
            "could not clear `d_members` before copying: a foreign key constraint fails (`e_badges`, "))
            << errors["d_members"];
        EXPECT_TRUE(errors["d_members"].ends_with(
            "FOREIGN KEY (`member_id`) REFERENCES `d_members` (`id`)): no row of `d_members` matches `member_id` = "
            "'9999'"))
            << errors["d_members"];
        EXPECT_EQ(errors["c_teams"], "not copied: `c_teams` and `d_members` are tied by a cycle of foreign keys, so "
                                     "they are copied in one transaction, and `d_members` failed");
        // Nothing of the attempt stays: both keep what they held.
        EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM " + m_target.table("d_members")), "601");
        EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM " + m_target.table("c_teams")), "30");
        expect_checks_on();
        execute(home.id, {"DROP TABLE " + badges});
    }
}

// A source that never enforced the key (a table without it) can hold a row
// the target's key refuses; lifting the target's checks for the
// self-reference must not let it in.
TEST_P(TransferKeys, SelfReferenceTheSourceNeverCheckedIsProvedBeforeCommit) {
    execute("src", {"CREATE TABLE " + m_source.table("tree") + " (id INT PRIMARY KEY, up INT NULL)",
                    "INSERT INTO " + m_source.table("tree") + " SELECT n, n + 1 FROM " + numbers(m_source, 900),
                    "UPDATE " + m_source.table("tree") + " SET up = 7777 WHERE id = 900"});
    execute("dst", {"CREATE TABLE " + m_target.table("tree") + " (id INT PRIMARY KEY, up INT NULL, CONSTRAINT " +
                    "tree_up FOREIGN KEY (up) REFERENCES " + m_target.table("tree") + " (id))"});

    auto report = transfer({}, false);
    ASSERT_EQ(report.tables.size(), 1u);
    const auto name = m_target.sqlite ? std::string() : "CONSTRAINT `tree_up` ";
    EXPECT_EQ(report.tables.front(),
              (TableResult{.table = "tree",
                           .rows = 0,
                           .created = false,
                           .error = "a foreign key constraint fails (`tree`, " + name +
                                    "FOREIGN KEY (`up`) REFERENCES `tree` (`id`)): no row of `tree` matches `up` = "
                                    "'7777'"}));
    EXPECT_EQ(scalar("dst", "SELECT COUNT(*) FROM " + m_target.table("tree")), "0");
    expect_checks_on();

    // Mended at the source, the same table goes in whole.
    execute("src", {"UPDATE " + m_source.table("tree") + " SET up = NULL WHERE id = 900"});
    report = transfer({}, false);
    EXPECT_EQ(report.tables.at(0), (TableResult{.table = "tree", .rows = 900, .created = false, .error = {}}));
    expect_checks_on();
}

const Pair PAIRS[] = {
    {"MariaDbIntoZeradEza", Kind::MariaDb, Kind::ZeradEza},
    {"SqliteIntoSqlite", Kind::Sqlite, Kind::Sqlite},
    {"SqliteIntoMariaDb", Kind::Sqlite, Kind::MariaDb},
};

INSTANTIATE_TEST_SUITE_P(Engines, TransferKeys, testing::ValuesIn(PAIRS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zeradeza_client::commands
