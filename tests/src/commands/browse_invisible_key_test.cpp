// browse_table on MariaDB tables keyed by columns declared INVISIBLE, which
// SELECT * leaves out: a single key, a composite key with one invisible part
// and an ENUM key, each beside an invisible column that is no key. The grid
// shows what SELECT * shows, and every walk reaches the table's last row,
// under filters (on an invisible column too) and sorts, each row as the
// mariadb client prints the shown columns in the same order. A change set
// then reaches exactly the rows the pages named by their hidden keys.
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::browse::Filter;
using tools::browse::Sort;

const std::vector<EngineCase> HIDDEN_KEY_SERVERS = {
    {"MariaDb", model::Engine::MariaDb, "ZC_MARIADB_PORT"},
    {"NoBackslashEscapes", model::Engine::MariaDb, "ZC_MARIADB_NO_BACKSLASH_PORT"},
};

// Every page of one walk, from the first until has_more is false.
struct HiddenKeyWalk {
    std::vector<std::string> columns;
    std::vector<std::string> rows;
    std::vector<std::optional<std::string>> keys;
    std::size_t pages = 0;
    std::optional<std::string> keyset_column;
};

class BrowseInvisibleKey : public TableCommandTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    void SetUp() override {
        open_engine(GetParam(), std::string("browse-invisible-") + GetParam().name);
        if (IsSkipped() || HasFatalFailure()) return;
        // Names do not follow the keys, so a sort by name is another order.
        execute({"CREATE TABLE " + table("single") +
                     " (id INT INVISIBLE AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40) NOT NULL, grp INT NOT NULL, "
                     "tag VARCHAR(10) INVISIBLE DEFAULT 'dflt')",
                 "INSERT INTO " + table("single") +
                     " (id, name, grp, tag) SELECT n, CONCAT('name-', (n * 7919) MOD 10007), n MOD 7, CASE WHEN n "
                     "MOD 5 = 0 THEN NULL ELSE CONCAT('t', n MOD 3) END FROM " +
                     mysql_numbers(4) + " WHERE n <= 2500",
                 "CREATE TABLE " + table("composite") +
                     " (a INT NOT NULL, b INT INVISIBLE NOT NULL DEFAULT 0, name VARCHAR(40) NOT NULL, tag "
                     "VARCHAR(10) INVISIBLE, PRIMARY KEY (a, b))",
                 "INSERT INTO " + table("composite") +
                     " (a, b, name, tag) SELECT n MOD 50, n DIV 50, CONCAT('c-', (n * 7919) MOD 10007), CONCAT('t', "
                     "n MOD 4) FROM " +
                     mysql_numbers(4) + " WHERE n <= 2500",
                 "CREATE TABLE " + table("members") +
                     " (k ENUM('zeta','alpha','mid','it''s','Beta','10','9') INVISIBLE NOT NULL DEFAULT 'zeta' "
                     "PRIMARY KEY, v INT)",
                 "INSERT INTO " + table("members") +
                     " (k, v) VALUES ('9', 1), ('alpha', 2), ('it''s', 3), ('zeta', 4), ('Beta', 5), ('10', 6), "
                     "('mid', 7)"});
    }

    // Each line the mariadb client prints for `sql`: a row's cells joined by tabs.
    std::vector<std::string> client(const std::string& sql) const { return mariadb_lines(GetParam().port_key, sql); }

    HiddenKeyWalk walk(const std::string& name, std::uint32_t limit, const std::vector<Filter>& filters = {},
                       const std::vector<Sort>& sort = {}) {
        HiddenKeyWalk out;
        std::optional<std::string> cursor;
        for (;;) {
            const auto page = browse(name, cursor, limit, filters, sort);
            ++out.pages;
            if (out.pages == 1) {
                out.columns = page.columns;
                out.keyset_column = page.keyset_column;
            }
            EXPECT_EQ(page.columns, out.columns) << "page " << out.pages;
            const auto lines = client_lines(page.rows);
            out.rows.insert(out.rows.end(), lines.begin(), lines.end());
            out.keys.insert(out.keys.end(), page.row_keys.begin(), page.row_keys.end());
            if (!page.has_more) break;
            if (!page.next_cursor || out.pages > 100) {
                ADD_FAILURE() << "more rows follow page " << out.pages << " but it gives no way to them";
                break;
            }
            cursor = page.next_cursor;
        }
        return out;
    }

    static std::vector<std::optional<std::string>> keys_of(const std::vector<std::string>& lines) {
        return {lines.begin(), lines.end()};
    }
};

TEST_P(BrowseInvisibleKey, PagesReachTheLastRowByTheHiddenKey) {
    struct Case {
        const char* name;
        std::vector<Filter> filters;
        std::vector<Sort> sort;
        std::uint32_t limit;
        // The condition and order the mariadb client reads the same rows in.
        const char* where;
        const char* order;
    };
    const std::vector<Case> cases = {
        {"whole", {}, {}, 1000, "", "id"},
        {"filtered",
         {{"grp", "eq", "3"}, {"tag", "notnull", std::nullopt}},
         {},
         100,
         " WHERE grp = 3 AND tag IS NOT NULL",
         "id"},
        {"sorted", {}, {{"name", "desc"}}, 1000, "", "name DESC, id"},
        {"filtered_and_sorted", {{"tag", "eq", "t1"}}, {{"grp", "asc"}}, 300, " WHERE tag = 't1'", "grp, id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto walked = walk("single", c.limit, c.filters, c.sort);
        EXPECT_EQ(walked.columns, (std::vector<std::string>{"name", "grp"}));
        const auto expected = client("SELECT name, grp FROM " + table("single") + c.where + " ORDER BY " + c.order);
        ASSERT_GT(expected.size(), 2 * c.limit);
        EXPECT_EQ(walked.rows, expected);
        EXPECT_EQ(walked.pages, (expected.size() + c.limit - 1) / c.limit);
        if (c.sort.empty()) {
            // Each row is named by its hidden key.
            EXPECT_EQ(walked.keyset_column, "id");
            EXPECT_EQ(walked.keys, keys_of(client("SELECT id FROM " + table("single") + c.where + " ORDER BY id")));
        } else {
            EXPECT_FALSE(walked.keyset_column);
        }
    }
}

TEST_P(BrowseInvisibleKey, ACompositeKeyWithAnInvisiblePartPagesByOffset) {
    const auto whole = walk("composite", 1000);
    EXPECT_EQ(whole.columns, (std::vector<std::string>{"a", "name"}));
    EXPECT_FALSE(whole.keyset_column);
    EXPECT_EQ(whole.pages, 3u);
    EXPECT_EQ(whole.rows, client("SELECT a, name FROM " + table("composite") + " ORDER BY a, b"));

    const auto some = walk("composite", 100, {{"a", "lt", "10"}, {"tag", "ne", "t2"}}, {{"name", "asc"}});
    const auto expected =
        client("SELECT a, name FROM " + table("composite") + " WHERE a < 10 AND tag <> 't2' ORDER BY name, a, b");
    ASSERT_GT(expected.size(), 200u);
    EXPECT_EQ(some.rows, expected);
}

TEST_P(BrowseInvisibleKey, AnEnumKeyPagesInMemberOrder) {
    const auto walked = walk("members", 2);
    EXPECT_EQ(walked.columns, std::vector<std::string>{"v"});
    EXPECT_EQ(walked.keyset_column, "k");
    EXPECT_EQ(walked.pages, 4u);
    EXPECT_EQ(walked.rows, client("SELECT v FROM " + table("members") + " ORDER BY k"));
    EXPECT_EQ(walked.keys, keys_of(client("SELECT k FROM " + table("members") + " ORDER BY k")));
}

// The grid names a row by the key its page gave, though it shows no key:
// an update and a delete on the last page and one on the first reach
// exactly those rows, and a new row takes the next key.
TEST_P(BrowseInvisibleKey, ChangeSetsReachTheRowsByTheirHiddenKeys) {
    const auto first = browse("single", std::nullopt, 1000);
    auto last = first;
    for (int pages = 1; last.has_more; ++pages) {
        ASSERT_TRUE(last.next_cursor) << "page " << pages << " leads nowhere";
        ASSERT_LT(pages, 10);
        last = browse("single", last.next_cursor, 1000);
    }
    ASSERT_EQ(last.row_keys.size(), 500u);
    ASSERT_EQ(first.row_keys.size(), 1000u);
    const std::string last_key = last.row_keys.back().value();
    const std::string gone_key = last.row_keys[10].value();
    const std::string early_key = first.row_keys[3].value();
    EXPECT_EQ(last_key, "2500");

    tools::edit::ChangeSet changes{.database = m_db,
                                   .table = "single",
                                   .pk_column = "id",
                                   .updates = {{last_key, {{"name", "renamed"}}}, {early_key, {{"grp", "70"}}}},
                                   .inserts = {{{{"grp", "8"}, {"name", "fresh"}}}},
                                   .deletes = {gone_key}};
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(m_id, changes, false)), 4u);
    EXPECT_EQ(client("SELECT id, name, grp, tag FROM " + table("single") + " WHERE id IN (" + last_key + ", " +
                     gone_key + ", " + early_key + ", 2501) ORDER BY id"),
              (std::vector<std::string>{early_key + "\tname-" + std::to_string((4 * 7919) % 10007) + "\t70\tt1",
                                        "2500\trenamed\t1\tNULL", "2501\tfresh\t8\tdflt"}));
    EXPECT_EQ(client("SELECT COUNT(*) FROM " + table("single"))[0], "2500");

    // The members table names its rows by member text.
    const auto members = browse("members", std::nullopt, 10);
    ASSERT_EQ(members.row_keys.size(), 7u);
    tools::edit::ChangeSet member_changes{.database = m_db,
                                          .table = "members",
                                          .pk_column = "k",
                                          .updates = {{members.row_keys[3].value(), {{"v", "40"}}}},
                                          .inserts = {},
                                          .deletes = {members.row_keys[5].value()}};
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(m_id, member_changes, false)), 2u);
    EXPECT_EQ(client("SELECT k, v FROM " + table("members") + " ORDER BY k"),
              (std::vector<std::string>{"zeta\t4", "alpha\t2", "mid\t7", "it's\t40", "Beta\t5", "9\t1"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, BrowseInvisibleKey, ::testing::ValuesIn(HIDDEN_KEY_SERVERS), engine_case_name);

} // namespace
} // namespace zeradeza_client::commands
