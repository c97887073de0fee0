// The slice as a SQL script: the INSERT statements in blocks of 200, every
// value a literal of the source engine, the header and the foreign-key
// switches by engine, names that cannot break out of comment lines, and the
// file created exclusively.
#include "tools/subset/slice_script.hpp"

#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

namespace zeradeza_client::tools::subset {
namespace {

namespace fs = std::filesystem;
using model::Engine;
using Strings = std::vector<std::string>;

// Gives the positions 0 to n - 1, the order in which the rows already stand. The statements are
// built from a list of positions and not from the rows directly, so a test with no order of its
// own passes this one.
std::vector<std::size_t> all_rows(const TableSlice& slice) {
    std::vector<std::size_t> positions(slice.rows.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    return positions;
}

// The ids count from 0, so the last row of a slice of 450 holds 449.
TableSlice numbered(std::size_t count) {
    TableSlice slice;
    slice.columns = {"id"};
    for (std::size_t i = 0; i < count; ++i)
        slice.rows.push_back(model::Row{std::to_string(i)});
    return slice;
}

TEST(SliceInserts, BlocksOfTwoHundredRows) {
    // The counts sit at the edges of a block: no rows give no statement at all, 200 fill one
    // exactly, 201 push a single row into a second, and 450 split into 200, 200 and 50.
    for (auto [count, blocks] :
         {std::pair<std::size_t, Strings::size_type>{0, 0}, {1, 1}, {200, 1}, {201, 2}, {450, 3}}) {
        SCOPED_TRACE(count);
        const auto slice = numbered(count);
        const auto statements = slice_insert_statements(db::Quoting::default_mode(Engine::MariaDb), "t", slice,
                                                        all_rows(slice), every_column(slice))
                                    .value();
        ASSERT_EQ(statements.size(), blocks);
        std::size_t tuples = 0;
        for (std::size_t i = 0; i < statements.size(); ++i) {
            const auto& sql = statements[i];
            // Each row starts on a new line after VALUES and nothing follows the last one, so the
            // line breaks in a statement equal its rows. This holds because the numbered ids
            // contain no line break themselves.
            const auto in_block = static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '\n'));
            // Every block but the last must be full. The last takes the remainder: for 450 rows at
            // i = 2 that is 450 - 400 = 50.
            EXPECT_EQ(in_block, i + 1 < statements.size() ? 200u : count - 200 * i);
            tuples += in_block;
        }
        EXPECT_EQ(tuples, count);
    }
    // The third statement ends right after its last row, with no semicolon; the terminator is
    // added only when the statements are put into a script.
    const auto slice = numbered(450);
    EXPECT_TRUE(slice_insert_statements(db::Quoting::default_mode(Engine::MariaDb), "t", slice, all_rows(slice),
                                        every_column(slice))
                    .value()[2]
                    .ends_with("('449')"));
}

TEST(SliceInserts, LayoutAndLiteralsFollowTheEngine) {
    TableSlice slice;
    slice.columns = {"id", "na`me", "note"};
    // The values cover a quote, a backslash, an empty text and a missing value. The last two must
    // stay distinct, as '' and NULL.
    slice.rows = {{"42", "O'Brien", std::nullopt}, {"7", "back\\slash", ""}};
    // The rows go in the order given, not in their own order.
    const std::vector<std::size_t> order = {1, 0};
    // MySQL reads a backslash in a literal as an escape, so the one in the value is written twice.
    // Quotes in values and backticks in names are doubled as well.
    EXPECT_EQ(
        slice_insert_statements(db::Quoting::default_mode(Engine::MySql), "or`ders", slice, order, every_column(slice))
            .value(),
        Strings{"INSERT INTO `or``ders` (`id`, `na``me`, `note`) VALUES\n"
                "  ('7', 'back\\\\slash', ''),\n"
                "  ('42', 'O''Brien', NULL)"});
    // In SQLite a backslash is an ordinary character, so it stays single; doubling it would store
    // a different text. The rest matches the MySQL form.
    EXPECT_EQ(
        slice_insert_statements(db::Quoting::default_mode(Engine::Sqlite), "orders", slice, order, every_column(slice))
            .value(),
        Strings{"INSERT INTO `orders` (`id`, `na``me`, `note`) VALUES\n"
                "  ('7', 'back\\slash', ''),\n"
                "  ('42', 'O''Brien', NULL)"});
}

// A value its column cannot take names the row: by its key, or by its
// place among the table's rows when the table has none.
TEST(SliceInserts, ARefusedValueNamesItsRow) {
    const auto quoting = db::Quoting::default_mode(Engine::MariaDb);
    TableSlice slice;
    slice.columns = {"id", "e"};
    slice.rows = {{"1", "a"}, {"7", "z"}};
    // One writer for each column, in column order, each knowing its declared type. The first row's
    // 'a' is a member of the enum and passes, so the refusal can only come from the second row.
    const std::vector<db::ColumnWriter> writers = {db::ColumnWriter(quoting, "id", "int"),
                                                   db::ColumnWriter(quoting, "e", "enum('a')")};
    const std::string refusal = "`e` (enum('a')) takes one of its members, and 'z' is none of them.";
    // Key positions are indexes into the columns, so 0 names the row by its `id`.
    slice.key_positions = {0};
    EXPECT_EQ(slice_insert_statements(quoting, "t", slice, all_rows(slice), every_column(slice, writers)).error(),
              "In `t`, the row whose `id` is '7': " + refusal);
    // With no key the place is counted from one: the refused row is at index 1 and is reported as
    // row 2.
    slice.key_positions.clear();
    EXPECT_EQ(slice_insert_statements(quoting, "t", slice, all_rows(slice), every_column(slice, writers)).error(),
              "In `t`, row 2: " + refusal);
}

// A database that has the source's schema computes its generated columns
// and refuses a value for one, so the script names every column but those;
// the rest keep their writers and, where read, their classes.
TEST(SliceInserts, GeneratedColumnsAreLeftToTheDatabase) {
    TableSlice slice;
    slice.columns = {"id", "total", "price", "label", "note"};
    slice.rows = {{"1", "10", "5", "#1", "7"}, {"2", std::nullopt, "0", "#2", std::nullopt}};
    // The classes run parallel to the rows, one for each cell. The second row's list is empty,
    // which stands for a row whose classes were not read.
    slice.classes = {{db::ValueClass::Number, db::ValueClass::Number, db::ValueClass::Number, db::ValueClass::Text,
                      db::ValueClass::Text},
                     {}};
    using db::catalog::ErColumn;
    const std::vector<ErColumn> described = {
        {.name = "id", .data_type = "INTEGER", .nullable = false, .pk = true, .unique = false},
        {.name = "total", .data_type = "INT", .nullable = true, .pk = false, .unique = false, .generated = true},
        // No type: the column keeps each value's class.
        {.name = "price", .data_type = "", .nullable = true, .pk = false, .unique = false},
        {.name = "label", .data_type = "TEXT", .nullable = false, .pk = false, .unique = false, .generated = true},
    };
    const auto quoting = db::Quoting::default_mode(Engine::Sqlite);
    // `note` is not described: it is written, as text.
    const auto columns = script_columns(quoting, slice, described);
    // `total` at 1 and `label` at 3 are generated and drop out. The writers run parallel to the
    // positions that remain, not to the slice's columns, so writers[1] belongs to `price` at
    // position 2.
    EXPECT_EQ(columns.positions, (std::vector<std::size_t>{0, 2, 4}));
    ASSERT_EQ(columns.writers.size(), 3u);
    EXPECT_EQ(columns.writers[1].name(), "price");
    EXPECT_TRUE(columns.writers[1].keeps_classes());
    // `id` was read as a number too, yet its declared type makes it a quoted text; only the
    // untyped `price` is written bare, in the second row as well, which has no classes.
    EXPECT_EQ(slice_insert_statements(quoting, "prices", slice, all_rows(slice), columns).value(),
              Strings{"INSERT INTO `prices` (`id`, `price`, `note`) VALUES\n"
                      "  ('1', 5, '7'),\n"
                      "  ('2', 0, NULL)"});
    // Without the model every column is written.
    EXPECT_EQ(script_columns(quoting, slice, {}).positions, (std::vector<std::size_t>{0, 1, 2, 3, 4}));

    // The same table taken through the whole script: slice_script_text is given no column list, so
    // it has to find the description in state.tables under the table's name to leave the generated
    // columns out.
    SliceState state;
    state.tables.emplace("prices", db::catalog::ErTable{.name = "prices", .columns = described});
    state.slice.emplace("prices", slice);
    const auto text = slice_script_text(Engine::Sqlite, "main", "prices", "", {"prices"}, state).value();
    EXPECT_NE(text.find("\n-- prices: 2 row(s)\nINSERT INTO `prices` (`id`, `price`, `note`) VALUES\n  ('1', 5, '7'),\n"
                        "  ('2', 0, NULL);\n"),
              std::string::npos)
        << text;
}

// The smallest state that gives a script: one table with one row, and no description in
// state.tables, so all its columns are written.
SliceState one_table_state() {
    SliceState state;
    TableSlice slice;
    slice.columns = {"id"};
    slice.rows = {{"1"}};
    state.slice.emplace("orders", std::move(slice));
    return state;
}

// These lines follow the first header line, which names the database and the starting table, and
// make the header three lines long.
const std::string HEADER_TAIL = "-- Written by ZeradEZA Client. Tables come parents first, so the rows load\n"
                                "-- in order into a database that already has this schema.\n";
// Each table's part opens with a blank line and its row count, and the semicolon that
// slice_insert_statements leaves out ends the statement here.
const std::string ORDERS_PART = "\n-- orders: 1 row(s)\nINSERT INTO `orders` (`id`) VALUES\n  ('1');\n";

// The lines around a MySQL-protocol script that make a server set to read
// backslashes plainly read the script's escapes, and keep a 0 key as 0.
const std::string MODE_OPENING = "/*!40101 SET @OLD_SQL_MODE = @@SESSION.sql_mode, SESSION sql_mode = CONCAT_WS(',', "
                                 "NULLIF(TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
                                 "',NO_BACKSLASH_ESCAPES,', ',')), ''), 'NO_AUTO_VALUE_ON_ZERO') */;\n"
                                 "/*!40101 SET @OLD_CHARACTER_SET_CLIENT = @@SESSION.character_set_client, "
                                 "@OLD_CHARACTER_SET_RESULTS = @@SESSION.character_set_results, "
                                 "@OLD_COLLATION_CONNECTION = @@SESSION.collation_connection */;\n"
                                 "/*!40101 SET NAMES utf8mb4 */;\n";
// The settings go back in the reverse of the order they were changed: the character sets first,
// the mode last. The saved values are user variables, which live only as long as the connection,
// so opening and closing must run in the same session.
const std::string MODE_CLOSING = "/*!40101 SET SESSION character_set_client = @OLD_CHARACTER_SET_CLIENT, SESSION "
                                 "character_set_results = @OLD_CHARACTER_SET_RESULTS, SESSION collation_connection = "
                                 "@OLD_COLLATION_CONNECTION */;\n"
                                 "/*!40101 SET SESSION sql_mode = @OLD_SQL_MODE */;\n";

// `off` is all the text expected between the header and the rows, and `on` all the text after
// them, so an engine's mode lines are part of both.
struct ScriptCase {
    std::string name;
    Engine engine;
    std::string off;
    std::string on;
};

// GoogleTest finds this overload through the namespace of ScriptCase and prints the name in place
// of the object's raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* out) {
    *out << c.name;
}

class SliceScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(SliceScript, ForeignKeyChecksAreSwitchedOffAroundTheRows) {
    const auto& c = GetParam();
    const auto text = slice_script_text(c.engine, "shop", "orders", "", {"orders"}, one_table_state()).value();
    // The whole text is compared, so an extra line or a changed order fails as much as a missing
    // switch.
    EXPECT_EQ(text, "-- A slice of `shop`, starting from `orders`.\n" + HEADER_TAIL + c.off + ORDERS_PART + c.on);
}

INSTANTIATE_TEST_SUITE_P(
    Slice, SliceScript,
    testing::Values(ScriptCase{"MySql", Engine::MySql, MODE_OPENING + "SET FOREIGN_KEY_CHECKS = 0;\n",
                               "\nSET FOREIGN_KEY_CHECKS = 1;\n" + MODE_CLOSING},
                    ScriptCase{"MariaDb", Engine::MariaDb, MODE_OPENING + "SET FOREIGN_KEY_CHECKS = 0;\n",
                               "\nSET FOREIGN_KEY_CHECKS = 1;\n" + MODE_CLOSING},
                    ScriptCase{"Sqlite", Engine::Sqlite, "PRAGMA foreign_keys = OFF;\n",
                               "\nPRAGMA foreign_keys = ON;\n"},
                    ScriptCase{"ZeradEza", Engine::ZeradEza, MODE_OPENING, MODE_CLOSING}),
    [](const auto& info) { return info.param.name; });

// A text without a line break comes back whole, since find then gives npos and substr stops at the
// end.
std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(SliceScriptHeader, FilterAsTypedOnOneLine) {
    const auto state = one_table_state();
    const Strings tables = {"orders"};
    // Only the blanks around the filter are cut. A WHERE or semicolon that was typed stays, which
    // is why the word appears twice: the line is a comment that records the input and is never
    // run.
    EXPECT_EQ(first_line(
                  slice_script_text(Engine::MariaDb, "shop", "orders", "  WHERE id = 5;\r\n  ", tables, state).value()),
              "-- A slice of `shop`, starting from `orders` WHERE WHERE id = 5;.");
    // A line break inside the filter becomes a space; left as it is, it would put OR id = 6 on a
    // line outside the comment.
    EXPECT_EQ(
        first_line(slice_script_text(Engine::MariaDb, "shop", "orders", "id = 5\nOR id = 6", tables, state).value()),
        "-- A slice of `shop`, starting from `orders` WHERE id = 5 OR id = 6.");
    // A filter of nothing but blanks counts as none, so the WHERE is left out too.
    EXPECT_EQ(first_line(slice_script_text(Engine::MariaDb, "shop", "orders", " \t\n", tables, state).value()),
              "-- A slice of `shop`, starting from `orders`.");
}

TEST(SliceScriptHeader, NamesCannotBreakOutOfCommentLines) {
    SliceState state;
    TableSlice slice;
    slice.columns = {"id"};
    slice.rows = {{"1"}};
    // With the line break kept, everything after the t would stand on its own line and run as a
    // statement when the script is loaded.
    const std::string table = "t\nDROP TABLE x; --";
    state.slice.emplace(table, std::move(slice));
    const auto text = slice_script_text(Engine::MariaDb, "db\r\nDROP DATABASE y;", table, "", {table}, state).value();
    // Still three header lines before the first statement.
    const auto header_end = text.find(MODE_OPENING);
    ASSERT_NE(header_end, std::string::npos);
    // The text before the mode lines is exactly the header, so three line breaks there prove that
    // neither name added one.
    EXPECT_EQ(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(header_end), '\n'), 3);
    // Each control character turns into one space, so the \r\n in the database name leaves two.
    EXPECT_EQ(first_line(text), "-- A slice of `db  DROP DATABASE y;`, starting from `t DROP TABLE x; --`.");
    // The line with the row count repeats the table's name and needs the same treatment as the
    // header.
    EXPECT_NE(text.find("\n-- t DROP TABLE x; --: 1 row(s)\n"), std::string::npos);
}

class SliceScriptFile : public testing::Test {
protected:
    // A folder for each process and test, so the file one test creates is not in the way of
    // another's exclusive creation.
    fs::path m_dir = zc_test::scratch_dir("slice-script-" + std::to_string(::getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(SliceScriptFile, WritesTheWholeScript) {
    const auto path = m_dir / "shop-orders-slice-1.sql";
    const auto state = one_table_state();
    ASSERT_TRUE(write_slice_sql(path, Engine::Sqlite, "main", "orders", "", {"orders"}, state));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file must equal the text built in memory, so what the other tests prove about
    // slice_script_text holds for the written file as well.
    EXPECT_EQ(text.str(), slice_script_text(Engine::Sqlite, "main", "orders", "", {"orders"}, state).value());
}

TEST_F(SliceScriptFile, AnExistingFileIsLeftAlone) {
    const auto path = m_dir / "taken.sql";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // write_slice_sql meets the file.
    std::ofstream(path) << "mine";
    auto written = write_slice_sql(path, Engine::MariaDb, "shop", "orders", "", {"orders"}, one_table_state());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), path.string() + " already exists.");
    std::ifstream in(path);
    std::string kept;
    in >> kept;
    // The refusal must come before anything is truncated or written; a file opened the usual way
    // for writing would already be empty here.
    EXPECT_EQ(kept, "mine");
}

TEST_F(SliceScriptFile, MissingFolderCannotBeCreated) {
    // The parent folder is missing on purpose: write_slice_sql does not create it, but returns the
    // path together with the system's own reason.
    const auto path = m_dir / "gone" / "x.sql";
    auto written = write_slice_sql(path, Engine::MariaDb, "shop", "orders", "", {"orders"}, one_table_state());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Could not create " + path.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
} // namespace zeradeza_client::tools::subset
