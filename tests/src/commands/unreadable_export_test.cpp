// Results holding values the driver cannot read (MariaDB's spatial types),
// exported from the grid on the real server: a SQL file would load the
// placeholder the grid shows as if it were the value, so it is refused and
// nothing is written; CSV and JSON carry the placeholder as the grid shows
// it; a text column that merely reads like one exports, and loads, as its
// value.
#include "data_tool_fixture.hpp"
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"

#include <filesystem>

namespace zeradeza_client::commands {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr std::string_view PLACEHOLDER = "[unreadable GEOMETRY]";

struct Spatial {
    std::string type;
    // A client expression of one value of the type.
    std::string seed;
};

const std::vector<Spatial> SPATIAL = {
    {"GEOMETRY", "ST_GeomFromText('POINT(1 2)')"},
    {"POINT", "POINT(1, 2)"},
    {"LINESTRING", "ST_GeomFromText('LINESTRING(0 0, 1 1)')"},
    {"POLYGON", "ST_GeomFromText('POLYGON((0 0, 1 0, 1 1, 0 0))')"},
    {"MULTIPOINT", "ST_GeomFromText('MULTIPOINT(0 0, 1 1)')"},
    {"GEOMETRYCOLLECTION", "ST_GeomFromText('GEOMETRYCOLLECTION(POINT(1 1))')"},
};

// A grid as the interface holds it and sends it to export_data.
struct Grid {
    std::string what;
    Strings columns;
    std::vector<model::Row> rows;
    Strings column_types;
};

class UnreadableExport : public DataToolTest {
protected:
    // The rows of `sql` as a script's result grid gets them.
    Grid query(const std::string& id, const std::string& sql) {
        auto querying = db::Broker::query(conn(id), sql);
        auto rows = run(std::move(querying));
        EXPECT_TRUE(rows) << sql << ": " << rows.error();
        if (!rows) return {};
        return {"result of " + sql, rows->columns, rows->rows, rows->column_types};
    }

    // A table's first page as its grid gets it.
    Grid browse(const std::string& id, const std::string& database, const std::string& table) {
        const auto page = call_as<tools::browse::BrowsePage>(
            "browse_table", command_args(id, database, table, std::optional<std::string>(), std::uint32_t{100},
                                         std::vector<tools::browse::Filter>{}, std::vector<tools::browse::Sort>{}));
        return {"page of " + table, page.columns, page.rows, page.column_types};
    }

    zc_test::Bytes export_args(const std::string& format, const Grid& grid) {
        return command_args(format, std::string("places"), grid.columns, grid.rows, grid.column_types);
    }

    Strings downloaded() const {
        Strings names;
        for (const auto& entry : fs::directory_iterator(m_downloads.downloads()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    void empty_downloads() const {
        for (const auto& entry : fs::directory_iterator(m_downloads.downloads()))
            fs::remove(entry.path());
    }

    ScratchDownloads m_downloads{zc_test::scratch_dir(unique("unreadable-export"))};
};

TEST_F(UnreadableExport, SqlRefusesThePlaceholderOfEachSpatialTypeAndWritesNothing) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto d = db::quote_ident(database);
    for (const auto& spatial : SPATIAL) {
        SCOPED_TRACE(spatial.type);
        const std::string table = "t_" + spatial.type;
        execute("m", {"CREATE TABLE " + d + "." + table + " (id INT PRIMARY KEY, note VARCHAR(40), shape " +
                          spatial.type + ")",
                      "INSERT INTO " + d + "." + table + " VALUES (1, '" + std::string(PLACEHOLDER) + "', " +
                          spatial.seed + "), (2, 'plain', NULL)"});
        // Both grids name every spatial type as the result does: GEOMETRY.
        const Grid grids[] = {
            query("m", "SELECT id, note, shape FROM " + d + "." + table + " ORDER BY id"),
            browse("m", database, table),
        };
        for (const auto& grid : grids) {
            SCOPED_TRACE(grid.what);
            ASSERT_EQ(grid.rows.size(), 2u);
            ASSERT_EQ(grid.rows[0], (model::Row{"1", std::string(PLACEHOLDER), std::string(PLACEHOLDER)}));
            ASSERT_EQ(grid.column_types, (Strings{"INT", "VARCHAR", "GEOMETRY"}));

            EXPECT_EQ(call_error("export_data", export_args("sql", grid)),
                      "command failed: In row 1: `shape` (GEOMETRY) holds values this program cannot read, and "
                      "'[unreadable GEOMETRY]' is only what the grid shows in their place, not a value.");
            EXPECT_EQ(downloaded(), Strings{});

            const auto csv = call_as<std::string>("export_data", export_args("csv", grid));
            EXPECT_EQ(read_file(csv), "id,note,shape\r\n"
                                      "1,[unreadable GEOMETRY],[unreadable GEOMETRY]\r\n"
                                      "2,plain,\r\n");
            const auto json = call_as<std::string>("export_data", export_args("json", grid));
            EXPECT_EQ(read_file(json),
                      "[\n"
                      "  {\"id\": \"1\", \"note\": \"[unreadable GEOMETRY]\", \"shape\": \"[unreadable GEOMETRY]\"},\n"
                      "  {\"id\": \"2\", \"note\": \"plain\", \"shape\": null}\n"
                      "]\n");
            empty_downloads();
        }
    }
}

// The placeholder's text in a VARCHAR is a value like any other, and so is
// NULL in a spatial column: the file loads into a copy of the table.
TEST_F(UnreadableExport, TextThatReadsLikeAPlaceholderExportsAndLoadsAsItsValue) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    ZC_REQUIRE_DB(copy, open_mariadb("copy"));
    const std::string definition = " (id INT PRIMARY KEY, note VARCHAR(40), shape POINT)";
    execute("m", {"CREATE TABLE " + db::quote_ident(database) + ".places" + definition,
                  "INSERT INTO " + db::quote_ident(database) + ".places VALUES (1, '" + std::string(PLACEHOLDER) +
                      "', NULL), (2, 'plain', POINT(1, 2))"});
    execute("copy", {"CREATE TABLE " + db::quote_ident(copy) + ".places" + definition});
    const auto grid = query("m", "SELECT id, note, shape FROM " + db::quote_ident(database) + ".places WHERE id = 1");
    ASSERT_EQ(grid.column_types, (Strings{"INT", "VARCHAR", "GEOMETRY"}));

    const auto sql = call_as<std::string>("export_data", export_args("sql", grid));
    EXPECT_EQ(output_lines(mariadb_load("ZC_MARIADB_PORT", copy, sql)), Strings{});
    EXPECT_EQ(
        mariadb_lines("ZC_MARIADB_PORT", "SELECT id, note, shape IS NULL FROM " + db::quote_ident(copy) + ".places"),
        Strings{"1\t[unreadable GEOMETRY]\t1"});
}

} // namespace
} // namespace zeradeza_client::commands
