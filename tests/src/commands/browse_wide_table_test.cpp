// browse_table on SQLite tables as wide as SQLite allows (2,000 columns, its
// default limit, which a result may not pass either) and one column
// narrower. A page adds no column where the table leaves no room: the row
// id continues from its own cell, and any other key pages by offset. Every
// walk, whole, filtered and sorted, reads as the sqlite3 program reads the
// same rows, and edits reach the rows the pages named.
#include "mariadb_client.hpp"
#include "table_command_fixture.hpp"

namespace zeradeza_client::commands {
namespace {

constexpr int SQLITE_DEFAULT_MAX_COLUMN = 2000;
constexpr int WIDE_ROWS = 300;
constexpr std::uint32_t WIDE_PAGE = 128;

struct WideCase {
    const char* name;
    int columns;
    // The key column's declaration, and what follows the column list.
    const char* key;
    const char* tail;
    // The key's value for row n, as SQL over n.
    const char* key_value;
    bool keyset;
};

const std::vector<WideCase> WIDE_CASES = {
    {"RowIdAtTheLimit", SQLITE_DEFAULT_MAX_COLUMN, "id INTEGER PRIMARY KEY", "", "(n * 7919) % 10007", true},
    {"RowIdOneColumnNarrower", SQLITE_DEFAULT_MAX_COLUMN - 1, "id INTEGER PRIMARY KEY", "", "(n * 7919) % 10007", true},
    // The cells of these keys need not be their stored values.
    {"TextKeyAtTheLimit", SQLITE_DEFAULT_MAX_COLUMN, "id TEXT PRIMARY KEY", "", "printf('k%05d', (n * 7919) % 10007)",
     false},
    {"WithoutRowIdAtTheLimit", SQLITE_DEFAULT_MAX_COLUMN, "id INTEGER PRIMARY KEY", " WITHOUT ROWID",
     "(n * 7919) % 10007", false},
};

void PrintTo(const WideCase& wide, std::ostream* out) {
    *out << wide.name;
}

class BrowseWideTable : public TableCommandTest, public ::testing::WithParamInterface<WideCase> {
protected:
    void SetUp() override {
        open_engine({"Sqlite", model::Engine::Sqlite}, std::string("browse-wide-") + GetParam().name);
        if (IsSkipped() || HasFatalFailure()) return;
        const WideCase& wide = GetParam();
        std::string create = "CREATE TABLE wide (" + std::string(wide.key);
        std::string values = std::string(wide.key_value);
        for (int c = 2; c <= wide.columns; ++c) {
            const std::string j = std::to_string(c);
            create += ", c" + j + " INTEGER";
            // Integers, texts and NULLs across every column, the last included.
            values += ", CASE WHEN (n + " + j + ") % 13 = 0 THEN NULL WHEN " + j + " % 5 = 0 THEN 't' || (n * " + j +
                      ") ELSE n * " + j + " END";
        }
        execute({create + ")" + wide.tail,
                 "INSERT INTO wide WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < " +
                     std::to_string(WIDE_ROWS) + ") SELECT " + values + " FROM s"});
    }
};

TEST_P(BrowseWideTable, EveryPageReadsAsSqlite3ReadsIt) {
    const WideCase& wide = GetParam();
    const auto first = browse("wide", std::nullopt, WIDE_PAGE);
    ASSERT_EQ(first.columns.size(), static_cast<std::size_t>(wide.columns));
    EXPECT_EQ(first.columns.back(), "c" + std::to_string(wide.columns));
    EXPECT_TRUE(first.has_more);
    EXPECT_EQ(first.keyset_column, wide.keyset ? std::optional<std::string>("id") : std::nullopt);
    if (!wide.keyset) {
        EXPECT_EQ(first.next_cursor, std::to_string(WIDE_PAGE));
    }

    struct Walk {
        const char* name;
        std::vector<tools::browse::Filter> filters;
        std::vector<tools::browse::Sort> sort;
        std::string where;
        std::string order;
    };
    const std::string last_column = "c" + std::to_string(wide.columns);
    const std::vector<Walk> walks = {
        {"whole", {}, {}, "", "id"},
        {"filtered",
         {{"c3", "notnull", std::nullopt}, {"c2", "gt", "100"}},
         {},
         " WHERE c3 IS NOT NULL AND c2 > 100",
         "id"},
        {"sorted_by_the_last_column", {}, {{last_column, "desc"}}, "", last_column + " DESC, id"},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(w.name);
        std::size_t pages = 0;
        const auto rows = browse_all("wide", WIDE_PAGE, w.filters, w.sort, &pages);
        const auto expected = sqlite_lines(m_record.path, "SELECT * FROM wide" + w.where + " ORDER BY " + w.order);
        ASSERT_GT(expected.size(), WIDE_PAGE);
        EXPECT_EQ(pages, (expected.size() + WIDE_PAGE - 1) / WIDE_PAGE);
        EXPECT_EQ(client_lines(rows), expected);
    }
}

// A row id page names its rows by their key cells: an update of the last
// column and a delete on the last page reach exactly those rows. Other
// keys at the limit page by offset, which names no row to edit.
TEST_P(BrowseWideTable, EditsReachTheRowsThePagesNamed) {
    const WideCase& wide = GetParam();
    auto page = browse("wide", std::nullopt, WIDE_PAGE);
    if (!wide.keyset) {
        // Offset pages name no rows, so the grid offers no edit to make.
        EXPECT_FALSE(page.keyset_column);
        EXPECT_TRUE(page.row_keys.empty());
        return;
    }
    for (int pages = 1; page.has_more; ++pages) {
        ASSERT_TRUE(page.next_cursor) << "page " << pages << " leads nowhere";
        ASSERT_LT(pages, 10);
        page = browse("wide", page.next_cursor, WIDE_PAGE);
    }
    ASSERT_GE(page.row_keys.size(), 3u);
    const std::string edited = page.row_keys.back().value();
    const std::string gone = page.row_keys.front().value();
    EXPECT_EQ(edited, page.rows.back().front().value());
    const std::string last_column = "c" + std::to_string(wide.columns);
    tools::edit::ChangeSet changes{.database = m_db,
                                   .table = "wide",
                                   .pk_column = "id",
                                   .updates = {{edited, {{last_column, "edited"}, {"c2", std::nullopt}}}},
                                   .inserts = {},
                                   .deletes = {gone}};
    EXPECT_EQ(call_as<std::uint64_t>("apply_changes", command_args(m_id, changes, false)), 2u);
    EXPECT_EQ(sqlite_lines(m_record.path,
                           "SELECT id, c2, " + last_column + " FROM wide WHERE id IN (" + edited + ", " + gone + ")"),
              std::vector<std::string>{edited + "\tNULL\tedited"});
    EXPECT_EQ(sqlite_lines(m_record.path, "SELECT count(*) FROM wide"), std::vector<std::string>{"299"});
}

INSTANTIATE_TEST_SUITE_P(Tables, BrowseWideTable, ::testing::ValuesIn(WIDE_CASES),
                         [](const ::testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zeradeza_client::commands
