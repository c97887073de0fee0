// The slice as a SQLite file: the declared types, the key clauses SQLite can
// enforce, and the file written through a broker connection of its own that
// is gone afterwards, with no file left behind when writing fails.
#include "tools/subset/slice_sqlite.hpp"

#include "tools/subset/slice_script.hpp"
#include "zc_test/broker_fixture.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zeradeza_client::tools::subset {
namespace {

namespace fs = std::filesystem;
using db::catalog::ErColumn;
using db::catalog::ErTable;
using db::catalog::FkEdge;

TEST(SqliteTypeFamily, PlainTypesStayOthersFallBackToAFamily) {
    const std::pair<std::string, std::string> cases[] = {
        {"varchar(255)", "varchar(255)"},
        {"decimal(10, 2)", "decimal(10, 2)"},
        {"int unsigned", "int unsigned"},
        {"double precision", "double precision"},
        {"datetime", "datetime"},
        {"  int(11)  ", "int(11)"},
        {"num(+-3)", "num(+-3)"},
        {"my_type2", "my_type2"},
        {"enum('a','b')", "TEXT"},
        {"set('x')", "TEXT"},
        {"bigint(20) unsigned", "INTEGER"},
        {"(10)", "TEXT"},
        // A column without a type keeps each value's class; so does its slice.
        {"", ""},
        {"  ", ""},
        {"int()", "INTEGER"},
        {"decimal(1,2,3)", "NUMERIC"},
        {"float(7,a)", "REAL"},
        {"double(10 2)", "REAL"},
        {"character varying(1", "TEXT"},
        {"Nullable(String)", "TEXT"},
        {"Array(Int32)", "INTEGER"},
        {"timestamp with time zone(6)", "timestamp with time zone(6)"},
        {"time-stamp", "TEXT"},
        {"numeric[]", "NUMERIC"},
    };
    for (const auto& [type, expected] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(sqlite_type_family(type), expected);
    }
}

ErColumn col(std::string name, std::string type, bool nullable, bool pk = false, bool unique = false) {
    return ErColumn{std::move(name), std::move(type), nullable, pk, unique};
}

TableSlice slice_of(std::vector<std::string> columns, std::vector<std::size_t> keys,
                    std::vector<model::Row> rows = {}) {
    TableSlice slice;
    slice.columns = std::move(columns);
    slice.key_positions = std::move(keys);
    slice.rows = std::move(rows);
    return slice;
}

// parent: one key column and a unique code; pair: a two-column key whose
// column a is also unique on its own, b not; loose: no key, a unique u.
SliceState shop_state() {
    SliceState state;
    state.source.config.engine = model::Engine::MariaDb;
    const std::vector<ErTable> tables = {
        {"parent", {col("id", "int(11)", false, true), col("code", "varchar(8)", true, false, true)}},
        {"pair", {col("a", "int", false, true, true), col("b", "int", false, true)}},
        {"loose", {col("u", "text", true, false, true), col("v", "text", true)}},
        {"child",
         {col("id", "bigint(20) unsigned", false, true), col("parent_id", "int(11)", false),
          col("parent_code", "varchar(8)", true), col("pa", "int", true), col("pb", "int", true),
          col("lu", "text", true), col("lv", "text", true), col("other", "int", true),
          col("kind", "enum('x','y')", true)}},
        {"other", {col("id", "int", false, true)}},
    };
    for (const auto& table : tables)
        state.tables.emplace(table.name, table);
    state.edges = {
        {"child", "parent_id", "parent", "id"}, {"child", "parent_code", "parent", "code"},
        {"child", "pa", "pair", "a"},           {"child", "pb", "pair", "b"},
        {"child", "lu", "loose", "u"},          {"child", "lv", "loose", "v"},
        {"child", "other", "other", "id"},
    };
    state.slice.emplace("parent", slice_of({"id", "code"}, {0}));
    state.slice.emplace("pair", slice_of({"b", "a"}, {1, 0}));
    state.slice.emplace("loose", slice_of({"u", "v"}, {}));
    // The result has a column the model does not know.
    state.slice.emplace(
        "child", slice_of({"id", "parent_id", "parent_code", "pa", "pb", "lu", "lv", "other", "kind", "extra"}, {0}));
    return state;
}

TEST(SliceTableSql, ColumnsKeysAndTheForeignKeysSqliteCanEnforce) {
    const auto state = shop_state();
    // `other` is not in the slice, so its edge adds nothing; pair.b is only
    // part of a two-column key and loose.v has no unique index.
    // An unsigned 64-bit key is text in SQLite: as an integer it would turn
    // into a double above the signed range.
    EXPECT_EQ(slice_table_sql("child", state.slice.at("child"), state),
              "CREATE TABLE `child` (`id` TEXT NOT NULL, `parent_id` int(11) NOT NULL, `parent_code` varchar(8), "
              "`pa` int, `pb` int, `lu` text, `lv` text, `other` int, `kind` TEXT, `extra` TEXT, PRIMARY KEY (`id`), "
              "FOREIGN KEY (`parent_id`) REFERENCES `parent` (`id`), "
              "FOREIGN KEY (`parent_code`) REFERENCES `parent` (`code`), FOREIGN KEY (`pa`) REFERENCES `pair` (`a`), "
              "FOREIGN KEY (`lu`) REFERENCES `loose` (`u`))");
    // A referenced column that anchors a foreign key through its unique
    // index is unique in the file too.
    EXPECT_EQ(slice_table_sql("parent", state.slice.at("parent"), state),
              "CREATE TABLE `parent` (`id` int(11) NOT NULL, `code` varchar(8), PRIMARY KEY (`id`), UNIQUE (`code`))");
    EXPECT_EQ(slice_table_sql("pair", state.slice.at("pair"), state),
              "CREATE TABLE `pair` (`b` int NOT NULL, `a` int NOT NULL, PRIMARY KEY (`a`, `b`), UNIQUE (`a`))");
    EXPECT_EQ(slice_table_sql("loose", state.slice.at("loose"), state),
              "CREATE TABLE `loose` (`u` text, `v` text, UNIQUE (`u`))");
}

TEST(SliceTableSql, TableMissingFromTheModelIsAllText) {
    SliceState state;
    EXPECT_EQ(slice_table_sql("we`ird", slice_of({"a", "b`c"}, {}), state),
              "CREATE TABLE `we``ird` (`a` TEXT, `b``c` TEXT)");
}

TEST(SliceTableSql, TypesBySourceEngine) {
    SliceState state;
    state.tables.emplace("t", ErTable{"t", {col("u", "bigint(20) unsigned", true), col("d", "decimal(10,2)", true)}});
    // A slice of SQLite keeps its own type names as it always has.
    state.source.config.engine = model::Engine::Sqlite;
    EXPECT_EQ(slice_table_sql("t", slice_of({"u", "d"}, {}), state),
              "CREATE TABLE `t` (`u` INTEGER, `d` decimal(10,2))");
    state.source.config.engine = model::Engine::MySql;
    EXPECT_EQ(slice_table_sql("t", slice_of({"u", "d"}, {}), state), "CREATE TABLE `t` (`u` TEXT, `d` TEXT)");
    state.tables.at("t").columns.push_back(col("g", "geometry", true));
    EXPECT_EQ(slice_table_sql("t", slice_of({"u", "d", "g"}, {}), state),
              std::unexpected("column `g` of type geometry has no faithful type on SQLite: a spatial value is binary, "
                              "and no text form of it is carried"));
}

class SliceFile : public db::BrokerTest {
protected:
    fs::path m_dir = zc_test::scratch_dir("slice-file-" + std::to_string(::getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());

    std::expected<void, std::string> write(const fs::path& path, const std::vector<std::string>& tables,
                                           const SliceState& state) {
        return run(write_slice_sqlite(*m_broker, path, tables, state));
    }

    // The rows of `sql` in the file, cells joined by "|".
    static std::vector<std::string> rows(const fs::path& path, const std::string& sql) {
        sqlite3* db = nullptr;
        std::vector<std::string> out;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            ADD_FAILURE() << "cannot open " << path;
            return out;
        }
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            std::string line;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i) line += '|';
                const auto* text = sqlite3_column_text(statement, i);
                line += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            out.push_back(line);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return out;
    }

    bool connection_open(const fs::path& path) { return run(m_broker->get(slice_file_record(path).id)).has_value(); }
};

TEST_F(SliceFile, WritesTablesKeysAndRowsInOneFile) {
    auto state = shop_state();
    state.slice.at("parent").rows = {{"1", "A"}, {"2", std::nullopt}};
    state.slice.at("pair").rows = {{"5", "6"}};
    // Identical keyless rows; the unique column allows repeated NULLs only.
    state.slice.at("loose").rows = {{"u1", "v1"}, {std::nullopt, "v1"}, {std::nullopt, "v1"}};
    // The child points at the parent's code and at a key: loading it with
    // foreign keys on would need the parents first, which the writer does
    // not rely on.
    state.slice.at("child").rows = {{"10", "1", "A", "6", "5", "u1", "v1", std::nullopt, "x", "it's \\ here"}};
    const auto path = m_dir / "shop.sqlite";
    ASSERT_TRUE(write(path, {"child", "loose", "pair", "parent"}, state));
    EXPECT_FALSE(connection_open(path));

    EXPECT_EQ(rows(path, "SELECT id, code FROM parent ORDER BY id"), (std::vector<std::string>{"1|A", "2|NULL"}));
    EXPECT_EQ(rows(path, "SELECT count(*) FROM loose"), std::vector<std::string>{"3"});
    EXPECT_EQ(rows(path, "SELECT extra FROM child"), std::vector<std::string>{"it's \\ here"});
    EXPECT_EQ(rows(path, "SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list('child') ORDER BY 1, 2"),
              (std::vector<std::string>{"loose|lu|u", "pair|pa|a", "parent|parent_code|code", "parent|parent_id|id"}));
    // Every key holds, and SQLite accepts each foreign key's parent.
    EXPECT_TRUE(rows(path, "PRAGMA foreign_key_check").empty());
}

TEST_F(SliceFile, FailedInsertLeavesNeitherFileNorConnection) {
    auto state = shop_state();
    // parent.id is NOT NULL.
    state.slice.at("parent").rows = {{std::nullopt, "A"}};
    const auto path = m_dir / "broken.sqlite";
    auto written = write(path, {"parent"}, state);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("NOT NULL"), std::string::npos) << written.error();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(fs::path(path.string() + "-journal")));
    EXPECT_FALSE(connection_open(path));
}

TEST_F(SliceFile, ExistingFileIsRefusedAndKept) {
    const auto path = m_dir / "taken.sqlite";
    std::ofstream(path) << "mine";
    auto written = write(path, {"parent"}, shop_state());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), path.string() + " already exists.");
    EXPECT_EQ(fs::file_size(path), 4u);
    EXPECT_FALSE(connection_open(path));
}

TEST_F(SliceFile, UncreatableFileStartsNothing) {
    const auto path = m_dir / "missing" / "x.sqlite";
    auto written = write(path, {"parent"}, shop_state());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Could not create " + path.string() + ": No such file or directory");
    EXPECT_FALSE(connection_open(path));
}

TEST(SliceFileRecord, WritableDevConnectionNamedSlice) {
    const auto record = slice_file_record("/tmp/a b.sqlite");
    model::ConnConfig expected;
    expected.id = "__slice__:/tmp/a b.sqlite";
    expected.name = "slice";
    expected.engine = model::Engine::Sqlite;
    expected.path = "/tmp/a b.sqlite";
    EXPECT_EQ(record, expected);
    EXPECT_FALSE(record.is_production());
}

} // namespace
} // namespace zeradeza_client::tools::subset
