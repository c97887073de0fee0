// MariaDB sequences, which the catalogue lists among the tables, through
// the data tools: the tools that would write rows into one, or slice it,
// refuse it by name and leave its state as it was; a transfer makes it on a
// MariaDB target as a sequence that goes on from the source's next value,
// sets the target's own sequence without moving it back, and refuses it by
// name on an engine without sequences; structure sync makes a missing one.
// Read back with the mariadb client.
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"

#include "tools/sync/structure_sync.hpp"

#include <filesystem>

namespace zeradeza_client::commands {
namespace {

using tools::sync::SyncResult;
using tools::transfer::TableResult;
using tools::transfer::TransferReport;
using Strings = std::vector<std::string>;

constexpr std::string_view OVERWRITES =
    "A row written into a sequence overwrites its state: how far it has counted and how it counts.";

class SequenceTools : public DataToolTest {
protected:
    // The sequence's row and definition as the mariadb client reads them.
    static Strings state(const std::string& qualified) {
        auto lines = mariadb_lines("ZC_MARIADB_PORT", "SELECT * FROM " + qualified);
        auto definition = mariadb_lines("ZC_MARIADB_PORT", "SHOW CREATE SEQUENCE " + qualified);
        lines.insert(lines.end(), definition.begin(), definition.end());
        return lines;
    }

    // The value the sequence hands out next, as the mariadb client takes it.
    static std::string next_value(const std::string& qualified) {
        auto lines = mariadb_lines("ZC_MARIADB_PORT", "SELECT NEXT VALUE FOR " + qualified);
        return lines.empty() ? std::string() : lines.front();
    }

    // The definition of a sequence without its name, to compare two.
    static std::string definition(const std::string& qualified) {
        auto lines = mariadb_lines("ZC_MARIADB_PORT", "SHOW CREATE SEQUENCE " + qualified);
        if (lines.empty()) return {};
        const auto start = lines.front().find(" start with");
        return start == std::string::npos ? lines.front() : lines.front().substr(start);
    }
};

TEST_F(SequenceTools, ToolsThatWriteOrSliceRowsRefuseIt) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto s = db::quote_ident(database) + ".s";
    execute("m", {"CREATE SEQUENCE " + s + " START WITH 100 INCREMENT BY 5"});
    const auto before = state(s);
    ScratchDownloads home(zc_test::scratch_dir(unique("sequence-home")));

    struct Case {
        const char* name;
        const char* command;
        zc_test::Bytes args;
        std::string error;
    };
    const auto refused = [](const std::string& outcome, std::string_view why) {
        auto text = "command failed: `s` is a sequence, not a table, so " + outcome + ".";
        if (!why.empty()) text += " " + std::string(why);
        return text;
    };
    const std::vector<Case> cases = {
        {"test data", "generate_data", zc_test::msg().arr(5).str("m").str(database).str("s").uint(1).boolean(false),
         refused("no test data was generated", OVERWRITES)},
        // The one row a sequence would take whole.
        {"CSV import", "import_csv",
         zc_test::msg()
             .arr(6)
             .str("m")
             .str(database)
             .str("s")
             .str("next_not_cached_value,minimum_value,maximum_value,start_value,increment,cache_size,cycle_option,"
                  "cycle_count\n1,1,1000,1,1,0,0,0\n")
             .boolean(true)
             .boolean(false),
         refused("nothing was imported", OVERWRITES)},
        {"slice as SQL", "extract_subset", subset_args("m", database, "s", "", 10, false, "Sql"),
         refused("there are no rows to slice", {})},
        {"slice as SQLite", "extract_subset", subset_args("m", database, "s", "", 10, false, "Sqlite"),
         refused("there are no rows to slice", {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call_error(c.command, c.args), c.error);
        EXPECT_EQ(state(s), before);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.downloads()), {}), 0);
    EXPECT_EQ(next_value(s), "100");
}

TEST_F(SequenceTools, TransferMakesItOnMariaDbGoingOnFromTheSourcesNextValue) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst"));
    const auto src = db::quote_ident(source_db);
    const auto dst = db::quote_ident(target_db);
    execute("src",
            {"CREATE SEQUENCE " + src + ".used START WITH 100 INCREMENT BY 5 NOCACHE",
             "SELECT NEXT VALUE FOR " + src + ".used", "SELECT NEXT VALUE FOR " + src + ".used",
             "SELECT NEXT VALUE FOR " + src + ".used",
             "CREATE SEQUENCE " + src + ".fresh START WITH 7 MINVALUE 7 MAXVALUE 50 INCREMENT BY 3 CACHE 10 CYCLE",
             "CREATE TABLE " + src + ".items (id INT PRIMARY KEY)", "INSERT INTO " + src + ".items VALUES (1), (2)"});
    const auto source_used = state(src + ".used");

    // Every table of the database: the sequences go first, as sequences.
    auto report = call_as<TransferReport>("transfer_data", transfer_args("src", source_db, "dst", target_db, {}));
    const std::vector<TableResult> expected = {
        {.table = "fresh", .rows = 1, .created = true, .error = {}},
        {.table = "used", .rows = 1, .created = true, .error = {}},
        {.table = "items", .rows = 2, .created = true, .error = {}},
    };
    EXPECT_EQ(report.tables, expected);
    EXPECT_EQ(report.total_rows, 4u);
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "SELECT TABLE_NAME, TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES WHERE "
                                               "TABLE_SCHEMA = '" +
                                                   target_db + "' ORDER BY TABLE_NAME"),
              (Strings{"fresh\tSEQUENCE", "items\tBASE TABLE", "used\tSEQUENCE"}));
    EXPECT_EQ(definition(dst + ".used"), definition(src + ".used"));
    EXPECT_EQ(definition(dst + ".fresh"), definition(src + ".fresh"));
    // The source was only read.
    EXPECT_EQ(state(src + ".used"), source_used);
    EXPECT_EQ(next_value(dst + ".used"), "115");
    EXPECT_EQ(next_value(src + ".used"), "115");
    EXPECT_EQ(next_value(dst + ".fresh"), "7");
    EXPECT_EQ(next_value(src + ".fresh"), "7");
}

// The target's own sequence is set, never moved back, whether the copy
// creates tables and empties them or not.
TEST_F(SequenceTools, TransferSetsTheTargetsOwnSequenceForward) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst"));
    const auto src = db::quote_ident(source_db) + ".s";
    const auto dst = db::quote_ident(target_db) + ".s";
    execute("src",
            {"CREATE SEQUENCE " + src + " START WITH 100 INCREMENT BY 5 NOCACHE", "DO SETVAL(" + src + ", 110)"});
    const auto source_state = state(src);
    struct Case {
        const char* name;
        bool create;
        bool truncate;
        // Where the target's sequence stands before the copy.
        std::string target_next;
        std::string expected_next;
    };
    const Case cases[] = {
        {"behind, kept tables", false, false, "100", "115"},
        {"behind, created and emptied", true, true, "100", "115"},
        {"ahead, created", true, false, "200", "200"},
        {"ahead, emptied", false, true, "200", "200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        execute("dst", {"DROP SEQUENCE IF EXISTS " + dst, "CREATE SEQUENCE " + dst + " START WITH 100 INCREMENT BY 5",
                        "DO SETVAL(" + dst + ", " + c.target_next + ", 0)"});
        auto report = call_as<TransferReport>(
            "transfer_data", transfer_args("src", source_db, "dst", target_db, {"s"}, c.create, c.truncate));
        EXPECT_EQ(report.tables, (std::vector<TableResult>{{.table = "s", .rows = 1, .created = false, .error = {}}}));
        EXPECT_EQ(next_value(dst), c.expected_next);
    }
    EXPECT_EQ(state(src), source_state);
}

// Engines without sequences: the sequence is refused by name and nothing
// of it is made.
TEST_F(SequenceTools, TransferRefusesItWhereTheTargetHasNoSequences) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    execute("src", {"CREATE SEQUENCE " + db::quote_ident(source_db) + ".s START WITH 100 INCREMENT BY 5"});
    const auto source_state = state(db::quote_ident(source_db) + ".s");
    struct Case {
        // As the refusal names it.
        const char* engine;
        std::string id;
        std::function<std::string()> open;
        // The statement that counts the objects of the target's database.
        std::function<std::string(const std::string&)> count;
    };
    const std::vector<Case> cases = {
        {"SQLite", "lite", [&] { return open_sqlite("lite") ? std::string("main") : std::string(); },
         [](const std::string&) { return std::string("SELECT COUNT(*) FROM sqlite_master"); }},
        {"ZeradEZA Server", "zeradeza", [&] { return open_mariadb("zeradeza", "ZC_ZERADEZA_PORT"); },
         [](const std::string& database) {
             return "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = '" + database + "'";
         }},
        {"ClickHouse", "ch", [&] { return open_clickhouse("ch"); },
         [](const std::string& database) {
             return "SELECT count() FROM system.tables WHERE database = '" + database + "'";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        const auto target_db = c.open();
        ASSERT_FALSE(target_db.empty()) << "test service missing";
        auto report = call_as<TransferReport>("transfer_data", transfer_args("src", source_db, c.id, target_db, {"s"}));
        const auto error =
            "`s` is a sequence, which a " + std::string(c.engine) + " database cannot hold, so it was not copied.";
        EXPECT_EQ(report.tables,
                  (std::vector<TableResult>{{.table = "s", .rows = 0, .created = false, .error = error}}));
        EXPECT_EQ(scalar(c.id, c.count(target_db)), "0");
    }
    EXPECT_EQ(state(db::quote_ident(source_db) + ".s"), source_state);
}

// A sequence never meets a table of its name: neither is written into the
// other, and both stay as they were.
TEST_F(SequenceTools, TransferKeepsSequencesAndTablesOfOneNameApart) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst"));
    const auto src = db::quote_ident(source_db);
    const auto dst = db::quote_ident(target_db);
    execute("src", {"CREATE SEQUENCE " + src + ".a START WITH 100", "CREATE TABLE " + src + ".b (id INT PRIMARY KEY)",
                    "INSERT INTO " + src + ".b VALUES (1)"});
    execute("dst", {"CREATE TABLE " + dst + ".a (id INT PRIMARY KEY)", "INSERT INTO " + dst + ".a VALUES (7)",
                    "CREATE SEQUENCE " + dst + ".b START WITH 100"});
    const auto target_b = state(dst + ".b");
    auto report = call_as<TransferReport>("transfer_data",
                                          transfer_args("src", source_db, "dst", target_db, {"a", "b"}, true, true));
    const std::vector<TableResult> expected = {
        {.table = "a",
         .rows = 0,
         .created = false,
         .error = "`a` is a sequence on the source, but a table on the target, so it was not copied."},
        {.table = "b",
         .rows = 0,
         .created = false,
         .error =
             "`b` is a sequence on the target, so the table `b` was not copied into it. " + std::string(OVERWRITES)},
    };
    EXPECT_EQ(report.tables, expected);
    EXPECT_EQ(mariadb_lines("ZC_MARIADB_PORT", "SELECT id FROM " + dst + ".a"), Strings{"7"});
    EXPECT_EQ(state(dst + ".b"), target_b);
}

TEST_F(SequenceTools, StructureSyncMakesAMissingSequenceWhereTheTargetHoldsThem) {
    ZC_REQUIRE_DB(source_db, open_mariadb("src"));
    ZC_REQUIRE_DB(target_db, open_mariadb("dst"));
    ASSERT_TRUE(open_sqlite("lite"));
    const auto src = db::quote_ident(source_db);
    const auto dst = db::quote_ident(target_db);
    execute("src", {"CREATE SEQUENCE " + src + ".s START WITH 100 INCREMENT BY 5 CACHE 20"});
    const auto args = [&](const std::string& target, const std::string& database) {
        return zc_test::msg().arr(6).str("src").str(source_db).str(target).str(database).boolean(true).boolean(false);
    };

    auto result = call_as<SyncResult>("structure_sync", args("dst", target_db));
    EXPECT_EQ(result.statements,
              (Strings{"-- new sequence: s", "CREATE SEQUENCE " + dst +
                                                 ".`s` START WITH 100 MINVALUE 1 MAXVALUE 9223372036854775806 "
                                                 "INCREMENT BY 5 CACHE 20 NOCYCLE;"}));
    EXPECT_EQ(result.errors, Strings{});
    EXPECT_EQ(definition(dst + ".s"), definition(src + ".s"));
    // Both sides hold it now as a sequence, which has no columns to change.
    result = call_as<SyncResult>("structure_sync", args("dst", target_db));
    EXPECT_EQ(result.statements, Strings{"-- schemas are already in sync"});

    result = call_as<SyncResult>("structure_sync", args("lite", "main"));
    const std::string refusal = "`s` not created — a sequence, which a SQLite database cannot hold";
    EXPECT_EQ(result.statements, Strings{"-- " + refusal});
    EXPECT_EQ(result.errors, Strings{refusal});
    EXPECT_EQ(scalar("lite", "SELECT COUNT(*) FROM sqlite_master"), "0");
}

} // namespace
} // namespace zeradeza_client::commands
