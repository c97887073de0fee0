// import_csv on real servers: header mapping, NULLs for empty and missing
// cells, statements of 200 rows in one transaction that leaves nothing
// behind when any of them fails, and a text that ends inside quotes refused
// before anything is sent.
#include "data_tool_fixture.hpp"

namespace zeradeza_client::commands {
namespace {

using tools::import::ImportResult;
using Strings = std::vector<std::string>;

class ImportCsv : public DataToolTest {
protected:
    zc_test::Bytes args(const std::string& id, const std::string& database, const std::string& table,
                        const std::string& csv, bool has_header = true, bool confirm = false) {
        return zc_test::msg().arr(6).str(id).str(database).str(table).str(csv).boolean(has_header).boolean(confirm);
    }
};

TEST_F(ImportCsv, MapsHeadersAndReadsEveryLineEnd) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    const auto table = db::quote_ident(database) + ".people";
    execute("m", {"CREATE TABLE " + table +
                  " (id INT PRIMARY KEY, name VARCHAR(40), city VARCHAR(20) DEFAULT 'nowhere', note TEXT)"});
    const std::string csv = "ID,Name, note,Extra\r\n"
                            "1,\"Smith, Jo\",x,y\n"
                            "2,\"say \"\"hi\"\"\"\r"
                            "\r\n"
                            "3,\"back\\slash\nnext line\",,z\r\n"
                            "4,,,\n"
                            "5, \n";
    auto result = call_as<ImportResult>("import_csv", args("m", database, "people", csv));
    EXPECT_EQ(result.inserted, 5u);
    // Matched without regard to case, written as the table writes them; a
    // header with a leading blank matches nothing.
    EXPECT_EQ(result.mapped_columns, (Strings{"id", "name"}));
    EXPECT_EQ(result.ignored_columns, (Strings{" note", "Extra"}));
    auto rows = fetch("m", "SELECT id, name, city, note FROM " + table + " ORDER BY id");
    const std::vector<model::Row> expected = {
        {"1", "Smith, Jo", "nowhere", std::nullopt},
        {"2", "say \"hi\"", "nowhere", std::nullopt},
        {"3", "back\\slash\nnext line", "nowhere", std::nullopt},
        // Empty and missing cells are NULL; one blank stays a blank.
        {"4", std::nullopt, "nowhere", std::nullopt},
        {"5", " ", "nowhere", std::nullopt},
    };
    EXPECT_EQ(rows.rows, expected);
}

TEST_F(ImportCsv, OneFailingStatementLeavesNoRow) {
    ASSERT_TRUE(open_sqlite("s"));
    execute("s", {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"});
    // 201 rows make two statements; the second one's row repeats key 1.
    std::string csv = "id,v\n";
    for (int i = 1; i <= 200; ++i)
        csv += std::to_string(i) + ",r\n";
    csv += "1,again\n";
    auto error = call_error("import_csv", args("s", "main", "t", csv));
    EXPECT_NE(error.find("UNIQUE constraint failed"), std::string::npos) << error;
    EXPECT_EQ(scalar("s", "SELECT COUNT(*) FROM t"), "0");

    csv.resize(csv.size() - std::string("1,again\n").size());
    csv += "201,last\n";
    auto result = call_as<ImportResult>("import_csv", args("s", "main", "t", csv));
    EXPECT_EQ(result.inserted, 201u);
    EXPECT_EQ(scalar("s", "SELECT COUNT(*) || ':' || MAX(id) FROM t"), "201:201");
}

// The rest of the file must not become one cell of the row the open quote
// starts: the import fails with the reader's text and leaves the table as
// it was, also when hundreds of good rows come first.
TEST_F(ImportCsv, TextEndingInsideQuotesInsertsNothing) {
    ZC_REQUIRE_DB(database, open_mariadb("m"));
    ASSERT_TRUE(open_sqlite("s"));
    std::string long_csv = "a,b\r\n";
    for (int i = 1; i <= 450; ++i)
        long_csv += std::to_string(i) + ",x\r\n";
    long_csv += "451,\"open\r\n452,y\r\n";
    struct Case {
        const char* title;
        std::string csv;
        std::string error;
    };
    const Case cases[] = {
        {"short", "a,b\n1,x\n2,\"open\n3,y\n",
         "command failed: The quoted field that begins on line 3 of the CSV is never closed."},
        {"after two batches of rows", long_csv,
         "command failed: The quoted field that begins on line 452 of the CSV is never closed."},
    };
    for (const auto& [id, schema] : {std::pair{"m", database}, std::pair{"s", std::string("main")}}) {
        const auto table = id == std::string("m") ? db::quote_ident(database) + ".t" : std::string("t");
        execute(id, {"CREATE TABLE " + table + " (a INT, b TEXT)"});
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(id) + ": " + c.title);
            EXPECT_EQ(call_error("import_csv", args(id, schema, "t", c.csv)), c.error);
            EXPECT_EQ(scalar(id, "SELECT COUNT(*) FROM " + table), "0");
        }
    }
}

TEST_F(ImportCsv, RefusesWhatCannotBeMapped) {
    ASSERT_TRUE(open_sqlite("s"));
    execute("s", {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"});
    struct Case {
        const char* title;
        std::string table;
        std::string csv;
        bool has_header;
        std::string error;
    };
    const Case cases[] = {
        {"no header flag, even with a header", "t", "id,v\n1,a\n", false,
         "command failed: CSV must have a header row to map columns."},
        {"no matching header", "t", "a,b\n1,2\n", true, "command failed: No CSV columns match this table's columns."},
        {"empty text", "t", "", true, "command failed: No CSV columns match this table's columns."},
        {"missing table", "nope", "id\n1\n", true, "command failed: No CSV columns match this table's columns."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(call_error("import_csv", args("s", "main", c.table, c.csv, c.has_header)), c.error);
    }
    // A header alone inserts nothing and sends nothing.
    auto result = call_as<ImportResult>("import_csv", args("s", "main", "t", "V,id\r\n"));
    EXPECT_EQ(result, (ImportResult{.inserted = 0, .mapped_columns = {"v", "id"}, .ignored_columns = {}}));
}

// A table exported whole holds its generated columns, which take no value:
// read back, their fields are ignored and the server computes them again.
TEST_F(ImportCsv, GeneratedColumnsAreComputedNotImported) {
    ASSERT_TRUE(open_sqlite("s"));
    ZC_REQUIRE_DB(maria_db, open_mariadb("m"));
    for (const auto& [id, database] : {std::pair<std::string, std::string>{"s", "main"}, {"m", maria_db}}) {
        SCOPED_TRACE(id);
        const auto table =
            db::qualified_name(id == "s" ? model::Engine::Sqlite : model::Engine::MariaDb, database, "prices");
        execute(id, {"CREATE TABLE " + table +
                     " (id INT PRIMARY KEY, price INT, qty INT, total INT AS (price * qty) VIRTUAL, twice INT AS "
                     "(price * 2) STORED)"});
        auto result = call_as<ImportResult>(
            "import_csv", args(id, database, "prices", "id,price,qty,total,twice\n1,2,3,6,4\n2,5,1,0,0\n"));
        EXPECT_EQ(result,
                  (ImportResult{
                      .inserted = 2, .mapped_columns = {"id", "price", "qty"}, .ignored_columns = {"total", "twice"}}));
        EXPECT_EQ(fetch(id, "SELECT id, total, twice FROM " + table + " ORDER BY id").rows,
                  (std::vector<model::Row>{{"1", "6", "4"}, {"2", "5", "10"}}));
    }
}

} // namespace
} // namespace zeradeza_client::commands
