// The encodings of exported cells and rows, byte for byte.
#include "db/sqltext/sql_quote.hpp"
#include "desktop/export_path.hpp"
#include "tools/export/csv_cell.hpp"
#include "tools/export/export_format.hpp"
#include "tools/export/json_escape.hpp"
#include "tools/export/sql_inserts.hpp"
#include "tools/export/write_xlsx.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zeradeza_client::tools::exports {
namespace {

using model::Row;

// Names are matched whole and untrimmed, so "csv " with its trailing blank is refused, and the
// message keeps that blank.
TEST(ParseExportFormat, RefusesUnknownNamesInLowerCase) {
    // Lower-casing touches ASCII letters only: "ÇSV" is shown as "Çsv", the two bytes of Ç passing
    // through unchanged.
    for (auto [name, shown] : {std::pair{"PDF", "pdf"}, {"", ""}, {"csv ", "csv "}, {"xls", "xls"}, {"ÇSV", "Çsv"}}) {
        SCOPED_TRACE(name);
        auto format = parse_export_format(name);
        // A wrongly accepted name has no error to read, so the test must stop here and not go on
        // to the next line.
        ASSERT_FALSE(format);
        EXPECT_EQ(format.error(), std::string("Unsupported export format: ") + shown);
    }
}

TEST(ParseExportFormat, AcceptsNamesInAnyAsciiCase) {
    const std::pair<const char*, ExportFormat> cases[] = {
        {"csv", ExportFormat::Csv}, {"CSV", ExportFormat::Csv},   {"Json", ExportFormat::Json},
        {"sql", ExportFormat::Sql}, {"xLsX", ExportFormat::Xlsx},
    };
    for (auto [name, expected] : cases) {
        SCOPED_TRACE(name);
        // Comparing the whole result with the format also fails on a refusal, so no separate check
        // for success is needed.
        EXPECT_EQ(parse_export_format(name), expected);
    }
    // The extension carries no dot; export_file_name puts it in.
    EXPECT_EQ(export_extension(ExportFormat::Xlsx), "xlsx");
}

// A comma, a quote, CR or LF brings quotes, while a tab inside a text does not. Only the first
// character decides on the formula guard, so "-5" gets an apostrophe although it is a number. The
// apostrophe goes inside the quotes, and quotes in the text are still doubled: ="q" becomes '="q",
// then "'=""q""".
TEST(CsvCell, QuotesOnlyWhatNeedsIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"tab\tinside", "tab\tinside"},
        {"données", "données"},
        {"12.5", "12.5"},
        // A leading formula character is neutralised and always quoted.
        {"=SUM(A1)", "\"'=SUM(A1)\""},
        {"-5", "\"'-5\""},
        {"+1", "\"'+1\""},
        {"@cmd", "\"'@cmd\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"=\"q\"", "\"'=\"\"q\"\"\""},
    };
    for (const auto& [text, field] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(csv_cell(text), field);
    }
}

TEST(CsvText, HeaderAndRowsWithCrLfAndRaggedRows) {
    const std::vector<std::string> columns{"id", "name, full"};
    // NULL and an empty text both become an empty field, so the second row is a lone comma. Rows
    // are neither padded nor cut to the header: {"3"} gives one field and the last row gives
    // three.
    const std::vector<Row> rows{{"1", "O\"Neil"}, {std::nullopt, ""}, {"3"}, {"4", "x", "extra"}};
    EXPECT_EQ(csv_text(columns, rows), "id,\"name, full\"\r\n"
                                       "1,\"O\"\"Neil\"\r\n"
                                       ",\r\n"
                                       "3\r\n"
                                       "4,x,extra\r\n");
    EXPECT_EQ(csv_text(columns, {}), "id,\"name, full\"\r\n");
}

// The last argument marks the final row, which takes no trailing comma. Unlike the CSV rows, each
// object holds exactly the named columns, so with no columns even a filled row gives {}.
TEST(JsonRowLine, MissingCellsAreNullAndExtraCellsDropped) {
    const std::vector<std::string> columns{"a", "b"};
    EXPECT_EQ(json_row_line(columns, {"1", std::nullopt}, false), "  {\"a\": \"1\", \"b\": null},\n");
    EXPECT_EQ(json_row_line(columns, {"1"}, true), "  {\"a\": \"1\", \"b\": null}\n");
    EXPECT_EQ(json_row_line(columns, {"1", "2", "3"}, true), "  {\"a\": \"1\", \"b\": \"2\"}\n");
    EXPECT_EQ(json_row_line({}, {"1"}, true), "  {}\n");
    // Names and cells are JSON strings.
    EXPECT_EQ(json_row_line({"q\""}, {"C:\\\x01\xc2\x85"}, true), "  {\"q\\\"\": \"C:\\\\\\u0001\xc2\x85\"}\n");
}

TEST(InsertStatements, OneLinePerRowWithLiteralsAndNulls) {
    const std::vector<std::string> columns{"id", "we`ird"};
    const std::vector<Row> rows{{"1", "O'Brien"}, {"2", std::nullopt}, {"C:\\dir"}, {"4", "x", "y"}};
    // Between the lines that make a server set to read backslashes plainly
    // read the escapes, as the dump tools write them.
    const std::string opening(db::loading_session_opening(model::Engine::MariaDb));
    const std::string closing(db::loading_session_closing(model::Engine::MariaDb));
    EXPECT_EQ(insert_statements("my`table", columns, rows).value(),
              opening +
                  "INSERT INTO `my``table` (`id`, `we``ird`) VALUES ('1', 'O''Brien');\n"
                  "INSERT INTO `my``table` (`id`, `we``ird`) VALUES ('2', NULL);\n"
                  "INSERT INTO `my``table` (`id`, `we``ird`) VALUES ('C:\\\\dir');\n"
                  "INSERT INTO `my``table` (`id`, `we``ird`) VALUES ('4', 'x', 'y');\n" +
                  closing);
    // With no rows the text is wholly empty: the opening and closing lines are left out too.
    EXPECT_EQ(insert_statements("t", columns, {}).value(), "");
}

// With the result's column types each value takes its column's form: a BIT
// column's number bare (a quoted '5' would load as the byte 53). A binary
// value the result holds only as its size, or an unreadable one of which it
// holds only a placeholder, cannot be written at all; in a text column the
// same texts are values.
TEST(InsertStatements, ValuesTakeTheFormOfTheirColumnsType) {
    const std::vector<std::string> columns{"id", "b", "name", "raw", "shape"};
    // Types pair with columns by position, so both lists must keep the same order.
    const std::vector<std::string> types{"INT", "BIT", "VARCHAR", "VARBINARY", "GEOMETRY"};
    const auto text = insert_statements(
        "t", columns, {{"1", "5", "[unreadable GEOMETRY]", "ab", std::nullopt}, {"2", "255", "[3 bytes]", "x"}}, types);
    // A search, not an equality, because session lines stand around the statements. The INT value
    // stays quoted; of these types only BIT is written bare.
    EXPECT_NE(text.value().find("INSERT INTO `t` (`id`, `b`, `name`, `raw`, `shape`) VALUES ('1', 5, '[unreadable "
                                "GEOMETRY]', 'ab', NULL);\n"
                                "INSERT INTO `t` (`id`, `b`, `name`, `raw`, `shape`) VALUES ('2', 255, '[3 bytes]', "
                                "'x');\n"),
              std::string::npos)
        << text.value();
    EXPECT_EQ(
        insert_statements("t", columns, {{"1", "5", "5", "[16 bytes]"}}, types).error(),
        "In row 1: `raw` (VARBINARY) holds bytes, and '[16 bytes]' is only the size the grid shows for them, not a "
        "value.");
    // Rows are counted from 1. The short first row passes, yet the refusal in row 2 takes the
    // place of the whole text, so no partial export comes back.
    EXPECT_EQ(insert_statements("t", columns, {{"1"}, {"2", "5", "5", "ab", "[unreadable GEOMETRY]"}}, types).error(),
              "In row 2: `shape` (GEOMETRY) holds values this program cannot read, and '[unreadable GEOMETRY]' is "
              "only what the grid shows in their place, not a value.");
}

// Each refused character becomes one underscore and runs are not merged: "../../" gives six. A
// four-byte emoji counts as one character, while bytes that are not UTF-8 count singly, so
// \xff\xfe gives two. An empty name falls back to "export".
TEST(SanitizeExportName, KeepsUnicodeLettersDigitsAndHyphens) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "export"},
        {"orders", "orders"},
        {"sales/2024 Q1", "sales_2024_Q1"},
        {"données-été", "données-été"},
        {"../../etc/passwd", "______etc_passwd"},
        {"a.b", "a_b"},
        {"日本語٣½", "日本語٣½"},
        {"x\xff\xfey", "x__y"},
        {"emoji😀", "emoji_"},
    };
    for (const auto& [name, safe] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(desktop::sanitize_export_name(name), safe);
    }
}

TEST(ExportFileName, SecondsAndCollisionSuffix) {
    // Without a collision number the name has no suffix; a number given is added after the
    // seconds, before the extension.
    EXPECT_EQ(desktop::export_file_name("sales", 1700000000, "csv"), "sales-1700000000.csv");
    EXPECT_EQ(desktop::export_file_name("sales", 1700000000, "csv", 2), "sales-1700000000-2.csv");
    EXPECT_EQ(desktop::export_file_name("export", 0, "xlsx", 13), "export-0-13.xlsx");
    EXPECT_GT(desktop::unix_seconds_now(), 1700000000);
}

// Up to 15 significant digits pass, the count a double is sure to keep. "1.00000000000000" has
// exactly 15, and the zeros leading "0.000000000000000000001" do not count, leaving one.
TEST(XlsxNumber, NumbersThatSurviveAsNumbers) {
    const std::pair<const char*, double> cases[] = {
        {"0", 0},
        {"12.50", 12.5},
        {"-3", -3},
        {"+4.25", 4.25},
        {"1e3", 1000},
        {"2.5E-2", 0.025},
        {".5", 0.5},
        {"7.", 7},
        {"-0.001", -0.001},
        {"0.75", 0.75},
        {"123456789012345", 123456789012345.0},
        {"1.00000000000000", 1},
        {"0.000000000000000000001", 1e-21},
    };
    for (auto [text, value] : cases) {
        SCOPED_TRACE(text);
        auto number = xlsx_number(text);
        // The number is dereferenced next, so a refused text must end the test here.
        ASSERT_TRUE(number);
        EXPECT_DOUBLE_EQ(*number, value);
    }
}

TEST(XlsxNumber, TextsThatStayText) {
    // Sixteen digits are one too many, with or without a point. "007" would lose its zeros, 1e400
    // is beyond the largest double and 1e-400 would sink to zero. Hex, infinity and NaN spellings,
    // which C's strtod accepts, must stay text as well.
    for (const char* text : {"", "12,50", " 12", "12 ", "abc", "1e", "e5", ".", "-", "+-1", "1.2.3", "0x10", "1_000",
                             // Would lose information as a number.
                             "007", "-01", "00.5", "1234567890123456", "0.1234567890123456", "12345678901234567890",
                             "1e400", "1e-400", "inf", "-Infinity", "NaN", "nan(1)"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(xlsx_number(text));
    }
}

} // namespace
} // namespace zeradeza_client::tools::exports
