// Exports written to real files: each format's bytes, the XLSX read back
// through unzip (NULL as no cell, an empty text as a text cell), file naming
// in a scratch Downloads folder, and failures that must leave no file behind.
#include "tools/export/write_export.hpp"

#include "db/sqltext/sql_quote.hpp"
#include "desktop/export_path.hpp"

#include "zc_test/scoped_env.hpp"
#include "zc_test/test_env.hpp"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace zeradeza_client::tools::exports {
namespace {

namespace fs = std::filesystem;
using model::Row;

constexpr std::int64_t SECONDS = 1700000000;

const std::vector<std::string> COLUMNS{"id", "name", "note"};
const std::vector<Row> ROWS{
    {"1", "O'Brien, \"Bob\"", "line1\nline2"},
    {"-5", std::nullopt, "données ✓"},
    {"007", "12,50", "C:\\path"},
};

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct FormatCase {
    const char* format;
    std::string fixture_bytes;
    std::string empty_bytes;
};

// The lines around an SQL export, as the function that writes them says.
const std::string SQL_OPENING(db::loading_session_opening(model::Engine::MariaDb));
const std::string SQL_CLOSING(db::loading_session_closing(model::Engine::MariaDb));

const FormatCase TEXT_FORMATS[] = {
    {"csv",
     "id,name,note\r\n"
     "1,\"O'Brien, \"\"Bob\"\"\",\"line1\nline2\"\r\n"
     "\"'-5\",,données ✓\r\n"
     "007,\"12,50\",C:\\path\r\n",
     "id,name,note\r\n"},
    {"json",
     "[\n"
     "  {\"id\": \"1\", \"name\": \"O'Brien, \\\"Bob\\\"\", \"note\": \"line1\\nline2\"},\n"
     "  {\"id\": \"-5\", \"name\": null, \"note\": \"données ✓\"},\n"
     "  {\"id\": \"007\", \"name\": \"12,50\", \"note\": \"C:\\\\path\"}\n"
     "]\n",
     "[\n]\n"},
    {"sql",
     SQL_OPENING +
         "INSERT INTO `people` (`id`, `name`, `note`) VALUES ('1', 'O''Brien, \"Bob\"', 'line1\nline2');\n"
         "INSERT INTO `people` (`id`, `name`, `note`) VALUES ('-5', NULL, 'données ✓');\n"
         "INSERT INTO `people` (`id`, `name`, `note`) VALUES ('007', '12,50', 'C:\\\\path');\n" +
         SQL_CLOSING,
     ""},
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.format;
}

class TextExport : public testing::TestWithParam<FormatCase> {};

TEST_P(TextExport, WritesTheExactBytes) {
    const auto& c = GetParam();
    const fs::path dir = zc_test::scratch_dir("export-bytes");

    auto written = write_export_at(dir, SECONDS, c.format, "people", COLUMNS, ROWS);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, dir / (std::string("people-1700000000.") + c.format));
    EXPECT_EQ(read_bytes(*written), c.fixture_bytes);

    auto empty = write_export_at(dir, SECONDS, c.format, "empty", COLUMNS, {});
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(read_bytes(*empty), c.empty_bytes);

    EXPECT_EQ(names_in(dir).size(), 2u);
}

TEST_P(TextExport, SameNameInTheSameSecondGetsANewFile) {
    const auto& c = GetParam();
    const fs::path dir = zc_test::scratch_dir("export-collision");
    const std::string ext = c.format;

    auto first = write_export_at(dir, SECONDS, c.format, "people", COLUMNS, ROWS);
    auto second = write_export_at(dir, SECONDS, c.format, "people", COLUMNS, {});
    // A link planted under the next name is not followed or overwritten.
    fs::create_symlink(dir / "target-of-link", dir / ("people-1700000000-3." + ext));
    auto fourth = write_export_at(dir, SECONDS, c.format, "people", COLUMNS, {});
    ASSERT_TRUE(first && second && fourth);

    EXPECT_EQ(first->filename(), "people-1700000000." + ext);
    EXPECT_EQ(second->filename(), "people-1700000000-2." + ext);
    EXPECT_EQ(fourth->filename(), "people-1700000000-4." + ext);
    EXPECT_EQ(read_bytes(*first), c.fixture_bytes);
    EXPECT_EQ(read_bytes(*second), c.empty_bytes);
    EXPECT_FALSE(fs::exists(dir / "target-of-link"));
}

INSTANTIATE_TEST_SUITE_P(Formats, TextExport, testing::ValuesIn(TEXT_FORMATS),
                         [](const auto& info) { return std::string(info.param.format); });

// One cell of a worksheet read back from the saved workbook.
struct SheetCell {
    bool is_number = false;
    bool styled = false;
    std::string value;

    bool operator==(const SheetCell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SheetCell& cell) {
    return out << (cell.is_number ? "number " : "text ") << (cell.styled ? "styled " : "") << cell.value;
}

std::string unzip_member(const fs::path& archive, const std::string& member) {
    const std::string command = "unzip -p '" + archive.string() + "' '" + member + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// A text of the workbook as a spreadsheet reads it: the XML entities, then
// the format's own escapes, "_xHHHH_" for the character of that code (how a
// workbook writes the control characters XML has no room for), read left to
// right.
std::string xml_text(std::string text) {
    for (auto [entity, plain] :
         {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
        for (auto pos = text.find(entity); pos != std::string::npos; pos = text.find(entity, pos + 1))
            text.replace(pos, std::string_view(entity).size(), plain);
    }
    static const std::regex escape("_x([0-9A-Fa-f]{4})_");
    std::string out;
    auto rest = text.cbegin();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), escape); it != std::sregex_iterator(); ++it) {
        out.append(rest, (*it)[0].first);
        // Only ASCII is ever written so; anything else fails the test.
        const auto code = std::stoul((*it)[1], nullptr, 16);
        EXPECT_LT(code, 0x80u) << (*it)[0];
        out += static_cast<char>(code);
        rest = (*it)[0].second;
    }
    out.append(rest, text.cend());
    return out;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++count;
    return count;
}

// The cells of the first worksheet keyed by reference ("A1"): number cells,
// shared strings resolved and inline strings read. Every element the sheet
// and the string table hold must be read, so a cell in an unforeseen form
// fails the test instead of going missing.
std::map<std::string, SheetCell> read_sheet(const fs::path& workbook) {
    const std::string shared = unzip_member(workbook, "xl/sharedStrings.xml");
    std::vector<std::string> strings;
    const std::regex si(R"re(<si><t(?: [^>]*)?(?:/>|>([^<]*)</t>)</si>)re");
    for (auto it = std::sregex_iterator(shared.begin(), shared.end(), si); it != std::sregex_iterator(); ++it)
        strings.push_back(xml_text((*it)[1]));
    EXPECT_EQ(strings.size(), count_of(shared, "<si>")) << shared;

    const std::string sheet = unzip_member(workbook, "xl/worksheets/sheet1.xml");
    std::map<std::string, SheetCell> cells;
    const std::regex c(R"re(<c r="([A-Z]+[0-9]+)"( s="\d+")?( t="(\w+)")?>)re"
                       R"re((?:<v>([^<]*)</v>|<is><t(?: [^>]*)?(?:/>|>([^<]*)</t>)</is>)</c>)re");
    for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), c); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        SheetCell cell;
        cell.styled = m[2].matched;
        cell.is_number = !m[3].matched;
        if (m[4] == "s")
            cell.value = strings.at(std::stoul(m[5]));
        else if (m[4] == "inlineStr")
            cell.value = xml_text(m[6]);
        else if (cell.is_number)
            cell.value = m[5];
        else
            ADD_FAILURE() << "a cell of type " << m[4] << ": " << m[0];
        cells[m[1]] = cell;
    }
    EXPECT_EQ(cells.size(), count_of(sheet, "<c ")) << sheet;
    return cells;
}

TEST(XlsxExport, CellsReadBackWithBoldHeaderNumbersAndText) {
    const fs::path dir = zc_test::scratch_dir("export-xlsx");
    const std::vector<Row> rows{
        {"1", "12.50", "12,50", " 12", std::nullopt, "007"},
        {"-2.5e1", "données ✓", "<&>", "12345678901234567", "inf"},
    };
    auto written = write_export_at(dir, SECONDS, "XLSX", "sheet", {"id", "a", "b", "c", "d", "e"}, rows);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->filename(), "sheet-1700000000.xlsx");
    EXPECT_EQ(read_bytes(*written).substr(0, 2), "PK");

    const std::map<std::string, SheetCell> expected{
        {"A1", {false, true, "id"}},         {"B1", {false, true, "a"}},    {"C1", {false, true, "b"}},
        {"D1", {false, true, "c"}},          {"E1", {false, true, "d"}},    {"F1", {false, true, "e"}},
        {"A2", {true, false, "1"}},          {"B2", {true, false, "12.5"}}, {"C2", {false, false, "12,50"}},
        {"D2", {false, false, " 12"}},       {"F2", {false, false, "007"}}, {"A3", {true, false, "-25"}},
        {"B3", {false, false, "données ✓"}}, {"C3", {false, false, "<&>"}}, {"D3", {false, false, "12345678901234567"}},
        {"E3", {false, false, "inf"}},
    };
    EXPECT_EQ(read_sheet(*written), expected);
}

TEST(XlsxExport, NoRowsGiveTheHeaderOnly) {
    const fs::path dir = zc_test::scratch_dir("export-xlsx-empty");
    auto written = write_export_at(dir, SECONDS, "xlsx", "", {"only"}, {});
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->filename(), "export-1700000000.xlsx");
    const std::map<std::string, SheetCell> expected{{"A1", {false, true, "only"}}};
    EXPECT_EQ(read_sheet(*written), expected);
}

// NULL is no cell and an empty text is a text cell holding "", in the
// header as in the rows, so a reader gets back what the grid showed.
TEST(XlsxExport, EmptyTextIsATextCellAndNullNoCell) {
    const fs::path dir = zc_test::scratch_dir("export-xlsx-empty-text");
    const std::vector<Row> rows{
        {"", std::nullopt, "x"},
        {std::nullopt, "", ""},
    };
    auto written = write_export_at(dir, SECONDS, "xlsx", "blank", {"a", "", "c"}, rows);
    ASSERT_TRUE(written) << written.error();
    const std::map<std::string, SheetCell> expected{
        {"A1", {false, true, "a"}},  {"B1", {false, true, ""}},  {"C1", {false, true, "c"}}, {"A2", {false, false, ""}},
        {"C2", {false, false, "x"}}, {"B3", {false, false, ""}}, {"C3", {false, false, ""}},
    };
    EXPECT_EQ(read_sheet(*written), expected);
}

TEST(XlsxExport, RefusedCellLeavesNoFileAnywhere) {
    const fs::path dir = zc_test::scratch_dir("export-xlsx-refused");
    const fs::path tmp = zc_test::scratch_dir("export-xlsx-tmp");
    zc_test::ScopedEnv env;
    env.set("TMPDIR", tmp.string());

    // One column past the sheet's last (XFD, the 16384th).
    const std::vector<std::string> too_many_columns(16385, "c");
    // Nulls are skipped, so the one text lands past every 16-bit column.
    Row too_wide_row(65537, std::nullopt);
    too_wide_row.back() = "last";
    struct Case {
        const char* what;
        std::vector<std::string> columns;
        std::vector<Row> rows;
        lxw_error error;
    };
    const Case cases[] = {
        {"text too long for a cell",
         {"text"},
         {{"fine"}, {std::string(40000, 'x')}},
         LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED},
        {"header past the last column", too_many_columns, {}, LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE},
        {"cell past the last column", {"a"}, {{"1"}, too_wide_row}, LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto written = write_export_at(dir, SECONDS, "xlsx", "big", c.columns, c.rows);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), lxw_strerror(c.error));
        EXPECT_TRUE(names_in(dir).empty());
        EXPECT_TRUE(names_in(tmp).empty());
    }

    // A saved workbook leaves nothing in the temporary folder either.
    ASSERT_TRUE(write_export_at(dir, SECONDS, "xlsx", "small", {"text"}, {{"fine"}}));
    EXPECT_TRUE(names_in(tmp).empty());
}

// A text a workbook has no way to write is refused whole, wherever it
// stands: the writer takes C strings and would save a cell cut at a NUL.
// Nothing is left in the Downloads folder or the temporary one.
TEST(XlsxExport, TextsNoWorkbookHoldsAreRefusedNamingWhere) {
    using namespace std::string_literals;
    const fs::path dir = zc_test::scratch_dir("export-xlsx-unholdable");
    const fs::path tmp = zc_test::scratch_dir("export-xlsx-unholdable-tmp");
    zc_test::ScopedEnv env;
    env.set("TMPDIR", tmp.string());

    const std::vector<std::string> columns{"id", "note"};
    const std::string nul_refused = "holds U+0000, a character an XLSX workbook cannot hold.";
    struct Case {
        const char* what;
        std::vector<std::string> columns;
        std::vector<Row> rows;
        std::string error;
    };
    const Case cases[] = {
        {"NUL opening a cell", columns, {{"1", "\0tail"s}}, "In row 1: `note` " + nul_refused},
        {"NUL inside a cell", columns, {{"1", "fine"}, {"2", "ab\0cd"s}}, "In row 2: `note` " + nul_refused},
        {"NUL closing a cell",
         columns,
         {{"1", "fine"}, {"2", "x"}, {"3", "abc\0"s}},
         "In row 3: `note` " + nul_refused},
        {"NUL alone", columns, {{"\0"s, "x"}}, "In row 1: `id` " + nul_refused},
        // Without the NUL it would be a number cell.
        {"NUL after digits", columns, {{"12\0"s, "x"}}, "In row 1: `id` " + nul_refused},
        {"NUL in a cell past the last column", columns, {{"1", "x", "ex\0tra"s}}, "In row 1: column 3 " + nul_refused},
        {"NUL in a column name", {"id", "no\0te"s}, {{"1", "x"}}, "The name of column 2 " + nul_refused},
        {"NUL closing a column name", {"id\0"s}, {}, "The name of column 1 " + nul_refused},
        {"U+FFFF in a cell",
         columns,
         {{"1", "a\uFFFF"}},
         "In row 1: `note` holds U+FFFF, a character an XLSX workbook cannot hold."},
        {"U+FFFE in a column name",
         {"\uFFFEid"},
         {},
         "The name of column 1 holds U+FFFE, a character an XLSX workbook cannot hold."},
        {"bytes that are not UTF-8",
         columns,
         {{"1", "M\xFCller"}},
         "In row 1: `note` holds bytes that are not UTF-8, which an XLSX workbook cannot hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto written = write_export_at(dir, SECONDS, "xlsx", "held", c.columns, c.rows);
        ASSERT_FALSE(written) << *written;
        EXPECT_EQ(written.error(), c.error);
        EXPECT_TRUE(names_in(dir).empty());
        EXPECT_TRUE(names_in(tmp).empty());
    }
}

// Every other text comes back whole: tabs and line breaks as they are, the
// control characters XML cannot carry in the format's own escapes, which a
// spreadsheet reads back as the characters, and a text that looks like one
// of those escapes as the text it is.
TEST(XlsxExport, TextsWithLineBreaksAndControlCharactersReadBackWhole) {
    const fs::path dir = zc_test::scratch_dir("export-xlsx-controls");
    const std::vector<std::string> columns{"tab\there", "bell\x07", "_x0041_"};
    const std::vector<Row> rows{
        {"line1\nline2\ttabbed", "cr\r\nlf", "lit_x0041_"},
        {"\x01start", "end\x1F", "_x005F_x0041_"},
        {"mid\vdle\x7F", "données ✓ 𝄞", "_x0041\x01"},
        {"  padded  ", "1\x01", "_X0041_ _x004 _x004G_ _x_"},
    };
    auto written = write_export_at(dir, SECONDS, "xlsx", "controls", columns, rows);
    ASSERT_TRUE(written) << written.error();

    const auto at = [](std::size_t col, std::size_t sheet_row) {
        return std::string(1, static_cast<char>('A' + col)) + std::to_string(sheet_row + 1);
    };
    std::map<std::string, SheetCell> expected;
    for (std::size_t col = 0; col < columns.size(); ++col)
        expected[at(col, 0)] = {false, true, columns[col]};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t col = 0; col < rows[i].size(); ++col)
            expected[at(col, i + 1)] = {false, false, *rows[i][col]};
    }
    EXPECT_EQ(read_sheet(*written), expected);
}

TEST(WriteExport, FailuresGiveTheSystemTextAndLeaveNoFile) {
    const fs::path root = zc_test::scratch_dir("export-failures");
    std::ofstream(root / "plain-file") << "x";

    struct Case {
        fs::path dir;
        const char* format;
        std::string error;
    };
    const Case cases[] = {
        {root / "missing", "csv", "No such file or directory"},
        {root / "missing", "json", "No such file or directory"},
        {root / "missing", "xlsx", "No such file or directory"},
        {root / "plain-file", "sql", "Not a directory"},
        // The format is judged before any folder is looked at.
        {root / "missing", "PDF", "Unsupported export format: pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto written = write_export_at(c.dir, SECONDS, c.format, "people", COLUMNS, ROWS);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.error);
    }
    EXPECT_FALSE(fs::exists(root / "missing"));
    EXPECT_EQ(names_in(root), std::vector<std::string>{"plain-file"});
}

// A file size limit makes the kernel refuse writes part way, as a full disk
// would; the partly written file must go.
TEST(WriteExport, WriteFailingPartWayRemovesThePartialFile) {
    const fs::path dir = zc_test::scratch_dir("export-partial");
    const fs::path tmp = zc_test::scratch_dir("export-partial-tmp");
    zc_test::ScopedEnv env;
    env.set("TMPDIR", tmp.string());
    std::vector<Row> rows(200, Row{"a value long enough to pass the limit", std::nullopt, "x"});

    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    const std::pair<const char*, std::string> cases[] = {
        {"json", "File too large"},
        {"csv", "File too large"},
        {"sql", "File too large"},
        // The workbook is saved by the writer first, which words the failure.
        {"xlsx", lxw_strerror(LXW_ERROR_ZIP_FILE_OPERATION)},
    };
    std::vector<std::expected<fs::path, std::string>> results;
    for (const auto& [format, error] : cases)
        results.push_back(write_export_at(dir, SECONDS, format, "people", COLUMNS, rows));

    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        ASSERT_FALSE(results[i]);
        EXPECT_EQ(results[i].error(), cases[i].second);
    }
    EXPECT_TRUE(names_in(dir).empty());
    EXPECT_TRUE(names_in(tmp).empty());
}

TEST(WriteExport, WritesIntoTheUserDownloadsFolder) {
    const fs::path root = zc_test::scratch_dir("export-downloads");
    const fs::path home = root / "home";
    fs::create_directories(home / "Téléchargements");
    fs::create_directories(root / "config");
    std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n";
    zc_test::ScopedEnv env;
    env.set("HOME", home.string()).set("XDG_CONFIG_HOME", (root / "config").string());

    const std::int64_t before = desktop::unix_seconds_now();
    auto written = write_export("Csv", "sales/2024 Q1", {"n"}, {{"1"}});
    const std::int64_t after = desktop::unix_seconds_now();
    ASSERT_TRUE(written) << written.error();

    const fs::path path(*written);
    EXPECT_EQ(path.parent_path(), home / "Téléchargements");
    const std::string name = path.filename().string();
    ASSERT_TRUE(name.starts_with("sales_2024_Q1-") && name.ends_with(".csv")) << name;
    const std::int64_t seconds = std::stoll(name.substr(14, name.size() - 14 - 4));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(read_bytes(path), "n\r\n1\r\n");

    // A configured folder that does not exist is not created.
    std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n";
    auto failed = write_export("json", "t", {"n"}, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No such file or directory");
    EXPECT_FALSE(fs::exists(home / "Gone"));
}

} // namespace
} // namespace zeradeza_client::tools::exports
