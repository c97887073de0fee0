// MariaDB sequences, which the catalogue lists among the tables, through
// the data tools that would write rows into one, or slice it: each refuses
// it by name and leaves its state as it was, read back with the mariadb
// client.
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"

#include <filesystem>

namespace zeradeza_client::commands {
namespace {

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

} // namespace
} // namespace zeradeza_client::commands
