// What a user's script leaves on a SQLite session (a TEMP table named like a
// real one, foreign keys off, case-sensitive LIKE, recursive triggers,
// query_only, an attached file) reaches nothing that runs after it. The
// connection's pool holds one session, so the next user takes the session
// the script gave back, or the one its pool opened in its place. A probe
// script run next answers as sqlite3 does on a fresh session, and every tool
// that takes the session next (browse, an export of what it shows, a change
// set, a transfer and a data sync into the table, a slice, test data)
// answers and leaves the file, read with sqlite3, as it does on a twin file
// that no script touched. And each path that runs a user's SQL on a held
// session gives up the session it ran on, however it found it.
#include "commands/types/browse_tables.hpp"
#include "commands/types/edit_tables.hpp"
#include "commands/types/impact_tables.hpp"
#include "commands/types/query_tables.hpp"
#include "commands/types/subset_tables.hpp"
#include "data_tool_fixture.hpp"
#include "db/connection/query_registry.hpp"
#include "mariadb_client.hpp"
#include "store/meta_store.hpp"
#include "table_command_fixture.hpp"
#include "tools/query/result_set.hpp"
#include "zc_test/session_leftover.hpp"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zeradeza_client::commands {
namespace {

using Lines = std::vector<std::string>;

// The table t and its parent p, with triggers that count how often a row of
// t was written: an INSERT counts 2, an UPDATE 1, as long as a trigger does
// not fire itself again (recursive_triggers off); with it on, every write
// counts up to 5.
const Lines LEFTOVER_SCHEMA = {
    "CREATE TABLE p (id INTEGER PRIMARY KEY, name TEXT NOT NULL)",
    "INSERT INTO p VALUES (1, 'one'), (2, 'two')",
    "CREATE TABLE t (id INTEGER PRIMARY KEY, p_id INTEGER NOT NULL REFERENCES p (id), name TEXT NOT NULL, hits "
    "INTEGER NOT NULL DEFAULT 0)",
    "INSERT INTO t (id, p_id, name) VALUES (1, 1, 'Alpha'), (2, 1, 'alpine'), (3, 2, 'Bravo'), (4, 2, 'Charlie'), "
    "(5, 1, 'delta'), (6, 2, 'Echo'), (7, 1, 'FALCON')",
    "CREATE TRIGGER t_inserted AFTER INSERT ON t BEGIN UPDATE t SET hits = hits + 1 WHERE id = NEW.id; END",
    "CREATE TRIGGER t_updated AFTER UPDATE ON t WHEN NEW.hits < 5 BEGIN UPDATE t SET hits = NEW.hits + 1 WHERE id "
    "= NEW.id; END",
};

// What a script left on its session, and a probe whose answer shows it.
struct Leftover {
    const char* name;
    // {aux} stands for another database file.
    std::string script;
    std::string probe;
};

void PrintTo(const Leftover& leftover, std::ostream* out) {
    *out << leftover.name;
}

const std::vector<Leftover> LEFTOVERS = {
    {"TempTableNamedLikeARealOne",
     "CREATE TEMP TABLE t (id INTEGER PRIMARY KEY, p_id INTEGER, name TEXT, hits INTEGER NOT NULL DEFAULT 0, "
     "tmp_only TEXT); INSERT INTO t (id, p_id, name, tmp_only) VALUES (1, 1, 'Alpha', 'x'), (2, 1, 'alpine', 'y')",
     "SELECT COUNT(*) FROM t"},
    {"ForeignKeysOff", "PRAGMA foreign_keys = OFF", "PRAGMA foreign_keys"},
    {"CaseSensitiveLike", "PRAGMA case_sensitive_like = 1", "SELECT 'Alpha' LIKE 'al%'"},
    {"RecursiveTriggers", "PRAGMA recursive_triggers = 1", "PRAGMA recursive_triggers"},
    {"QueryOnly", "PRAGMA query_only = 1", "PRAGMA query_only"},
    {"AttachedFile", "ATTACH DATABASE '{aux}' AS aux", "SELECT name FROM pragma_database_list ORDER BY seq"},
};

class SessionLeftovers;

// What a tool did on the connection `id` over the file `path`: its answers
// and what the file then holds, as lines.
struct Tool {
    const char* name;
    std::function<Lines(SessionLeftovers&, const std::string& id, const std::string& path)> run;
};

class SessionLeftovers : public DataToolTest {
public:
    using DataToolTest::call_as;

    SessionLeftovers() {
        m_shared_broker = std::make_shared<db::Broker>(zc_test::one_session_pool());
        tirlo::Container container;
        container.bind(m_shared_broker);
        container.bind(std::make_shared<db::QueryRegistry>());
        container.bind(m_store);
        m_ctx = std::make_shared<const tirlo::Container>(std::move(container));
    }

    // Opens a new file holding LEFTOVER_SCHEMA under `id`; its path.
    std::string open_tables(const std::string& id) {
        EXPECT_TRUE(open_sqlite(id, {}, LEFTOVER_SCHEMA));
        return conn(id).config.path;
    }

    // The script run as the query editor runs it; a failure fails the test.
    std::vector<model::Row> run_script(const std::string& id, const std::string& script) {
        auto results = call_as<std::vector<tools::query::ResultSet>>(
            "run_query", zc_test::msg().arr(5).str(id).str(script).str("").boolean(false).str(""));
        return results.empty() ? std::vector<model::Row>{} : results.back().rows;
    }

    // The answer of a command as a line: "ok" and `ok`'s account of the
    // result, or the failure the interface would show.
    template <class T>
    std::string answer(const std::string& command, const zc_test::Bytes& args,
                       const std::function<std::string(const T&)>& ok) {
        auto result = call(command, args);
        if (!result) return "failed: " + result.error().display();
        return "ok: " + ok(decoded<T>(command, result));
    }

    // The rows of t as sqlite3 reads them on a fresh session of the file.
    static Lines rows_of_t(const std::string& path) {
        return sqlite_lines(path, "SELECT id, p_id, name, hits FROM t ORDER BY id");
    }

    tools::browse::BrowsePage browse_matching(const std::string& id) {
        return call_as<tools::browse::BrowsePage>(
            "browse_table",
            command_args(id, std::string("main"), std::string("t"), std::optional<std::string>(), std::uint32_t{100},
                         std::vector<tools::browse::Filter>{{"name", "contains", "al"}},
                         std::vector<tools::browse::Sort>{}));
    }

private:
    static bool own_data_folder(const std::string& folder) { return ::setenv("XDG_DATA_HOME", folder.c_str(), 1) == 0; }

    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("leftover-home"))};
    // Made first: the store finds its file by the data folder when it is made.
    bool m_data_folder = own_data_folder(zc_test::scratch_dir(unique("leftover-data")));
    std::shared_ptr<store::MetaStore> m_store = std::make_shared<store::MetaStore>();
};

Lines file_lines(const std::string& path) {
    return output_lines(zc_test::ShellRun{0, read_file(path)});
}

// `lines` then `more`; each made in a statement of its own, so the file is
// read after the tool ran.
Lines with(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The page's column names, then its rows.
Lines page_lines(const tools::browse::BrowsePage& page) {
    return with(client_lines({model::Row(page.columns.begin(), page.columns.end())}), client_lines(page.rows));
}

tools::edit::ChangeSet change_of_t() {
    tools::edit::ChangeSet set;
    set.database = "main";
    set.table = "t";
    set.pk_column = "id";
    return set;
}

const std::vector<Tool> TOOLS = {
    {"Browse", [](SessionLeftovers& test, const std::string& id,
                  const std::string&) { return page_lines(test.browse_matching(id)); }},
    {"ExportOfTheBrowsedRows",
     [](SessionLeftovers& test, const std::string& id, const std::string&) {
         const auto page = test.browse_matching(id);
         const auto path =
             test.call_as<std::string>("export_data", command_args(std::string("csv"), std::string("t"), page.columns,
                                                                   page.rows, page.column_types));
         return file_lines(path);
     }},
    {"ChangeSet",
     [](SessionLeftovers& test, const std::string& id, const std::string& path) {
         const std::function<std::string(const std::uint64_t&)> count = [](const std::uint64_t& n) {
             return std::to_string(n);
         };
         auto rename = change_of_t();
         rename.updates.push_back({"3", {{"name", "Bravo two"}}});
         // A row whose parent is not there.
         auto orphan = change_of_t();
         orphan.inserts.push_back({{{"id", "8"}, {"p_id", "99"}, {"name", "orphan"}}});
         Lines lines = {test.answer("apply_changes", command_args(id, rename, false), count)};
         lines.push_back(test.answer("apply_changes", command_args(id, orphan, false), count));
         return with(lines, SessionLeftovers::rows_of_t(path));
     }},
    {"TransferIntoTheTable",
     [](SessionLeftovers& test, const std::string& id, const std::string& path) {
         const std::function<std::string(const tools::transfer::TransferReport&)> report =
             [](const tools::transfer::TransferReport& r) {
                 std::string text = std::to_string(r.total_rows);
                 for (const auto& table : r.tables)
                     text += " " + table.table + ":" + std::to_string(table.rows) + ":" + table.error.value_or("");
                 return text;
             };
         const Lines lines = {
             test.answer("transfer_data", transfer_args("transfer-src", "main", id, "main", {"t"}, false), report)};
         return with(lines, SessionLeftovers::rows_of_t(path));
     }},
    {"DataSyncIntoTheTable",
     [](SessionLeftovers& test, const std::string& id, const std::string& path) {
         const std::function<std::string(const tools::sync::DataSyncResult&)> result =
             [](const tools::sync::DataSyncResult& r) {
                 std::string text = std::to_string(r.inserts) + " " + std::to_string(r.updates) + " " +
                                    std::to_string(r.deletes) + " " + std::to_string(r.applied);
                 for (const auto& error : r.errors)
                     text += " " + error;
                 return text;
             };
         const Lines lines = {test.answer("data_sync", data_sync_args("sync-src", "main", id, "main", "t"), result)};
         return with(lines, SessionLeftovers::rows_of_t(path));
     }},
    {"Slice",
     [](SessionLeftovers& test, const std::string& id, const std::string&) {
         const auto report = test.call_as<tools::subset::SubsetReport>(
             "extract_subset", subset_args(id, "main", "t", "name LIKE 'al%'", 100, false, "Sql"));
         const Lines lines = {std::to_string(report.total_rows)};
         return with(lines, file_lines(report.path));
     }},
    {"TestData",
     [](SessionLeftovers& test, const std::string& id, const std::string& path) {
         const std::function<std::string(const std::uint64_t&)> count = [](const std::uint64_t& n) {
             return std::to_string(n);
         };
         // The values are random (the counts of writes too): what they must
         // share is counted.
         const Lines lines = {test.answer(
             "generate_data", zc_test::msg().arr(5).str(id).str("main").str("t").uint(3).boolean(false), count)};
         return with(lines, sqlite_lines(path, "SELECT COUNT(*), SUM(p_id IN (SELECT id FROM p)) FROM t"));
     }},
};

class ScriptLeftovers : public SessionLeftovers, public ::testing::WithParamInterface<Leftover> {};

std::string with_aux(std::string script, const std::string& aux) {
    const std::string mark = "{aux}";
    if (auto at = script.find(mark); at != std::string::npos) script.replace(at, mark.size(), aux);
    return script;
}

TEST_P(ScriptLeftovers, TheNextScriptFindsAFreshSession) {
    ASSERT_TRUE(open_sqlite("aux-maker", {}, {"CREATE TABLE t (id INTEGER PRIMARY KEY)"}));
    const auto aux = conn("aux-maker").config.path;
    const auto path = open_tables("probed");
    run_script("probed", with_aux(GetParam().script, aux));
    const auto seen = run_script("probed", GetParam().probe);
    // The program's sessions enforce foreign keys; the rest is SQLite's own.
    EXPECT_EQ(client_lines(seen), sqlite_lines(path, "PRAGMA foreign_keys = ON; " + GetParam().probe));
}

TEST_P(ScriptLeftovers, EveryToolWorksOnTheFileAsOnAFreshSession) {
    ASSERT_TRUE(open_sqlite("aux-maker", {}, {"CREATE TABLE t (id INTEGER PRIMARY KEY)"}));
    const auto aux = conn("aux-maker").config.path;
    // The sources: rows 8 and 9 to transfer, and the rows of t with one
    // renamed, one gone and one new for the data sync.
    ASSERT_TRUE(open_sqlite("transfer-src", {},
                            {"CREATE TABLE t (id INTEGER PRIMARY KEY, p_id INTEGER NOT NULL, name TEXT NOT NULL, hits "
                             "INTEGER NOT NULL DEFAULT 0)",
                             "INSERT INTO t (id, p_id, name) VALUES (8, 1, 'golf'), (9, 2, 'Hotel')"}));
    ASSERT_TRUE(open_sqlite("sync-src", {},
                            {"CREATE TABLE t (id INTEGER PRIMARY KEY, p_id INTEGER NOT NULL, name TEXT NOT NULL, hits "
                             "INTEGER NOT NULL DEFAULT 0)",
                             "INSERT INTO t (id, p_id, name) VALUES (1, 1, 'Alpha'), (2, 1, 'alpine'), (3, 2, "
                             "'Bravo two'), (4, 2, 'Charlie'), (5, 1, 'delta'), (6, 2, 'Echo'), (8, 2, 'golf')"}));
    for (const auto& tool : TOOLS) {
        SCOPED_TRACE(tool.name);
        const std::string name(tool.name);
        const auto fresh_path = open_tables("fresh-" + name);
        const auto fresh = tool.run(*this, "fresh-" + name, fresh_path);
        const auto used_path = open_tables("used-" + name);
        run_script("used-" + name, with_aux(GetParam().script, aux));
        EXPECT_EQ(tool.run(*this, "used-" + name, used_path), fresh);
    }
}

INSTANTIATE_TEST_SUITE_P(Leftovers, ScriptLeftovers, ::testing::ValuesIn(LEFTOVERS),
                         [](const auto& info) { return std::string(info.param.name); });

// A path that runs a user's SQL on a held session, and what it answers
// about the rows of t.
struct SqlPath {
    const char* name;
    std::function<std::string(SessionLeftovers&, const std::string& id)> rows_of_t;
};

const std::vector<SqlPath> SQL_PATHS = {
    {"Script",
     [](SessionLeftovers& test, const std::string& id) {
         return client_lines(test.run_script(id, "SELECT COUNT(*) FROM t")).front();
     }},
    {"WriteImpactCount",
     [](SessionLeftovers& test, const std::string& id) {
         const auto impacts = test.call_as<std::vector<tools::impact::WriteImpact>>(
             "write_impact", zc_test::msg().arr(3).str(id).str("DELETE FROM t").str(""));
         return impacts.size() == 1 && impacts[0].rows ? std::to_string(*impacts[0].rows) : "no count";
     }},
};

// Each path takes the session it is given, however an earlier job left it,
// and gives it up, so that the script after it runs on a fresh one.
TEST_F(SessionLeftovers, EachPathThatRunsSqlGivesItsSessionUp) {
    for (const auto& path : SQL_PATHS) {
        SCOPED_TRACE(path.name);
        const std::string id = std::string("path-") + path.name;
        const auto file = open_tables(id);
        ASSERT_EQ(run(zc_test::leave_on_session(
                      conn(id), {"CREATE TEMP TABLE t (id INTEGER PRIMARY KEY)", "INSERT INTO t VALUES (1), (2)"})),
                  "");
        EXPECT_EQ(path.rows_of_t(*this, id), "2");
        EXPECT_EQ(client_lines(run_script(id, "SELECT COUNT(*) FROM t")), sqlite_lines(file, "SELECT COUNT(*) FROM t"));
    }
}

} // namespace
} // namespace zeradeza_client::commands
