#include "tools/export/write_xlsx.hpp"

#include "support/unicode_text.hpp"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zeradeza_client::tools::exports {

namespace {

// A number cell keeps about 15 significant decimal digits; more would come
// back rounded.
constexpr std::size_t MAX_SIGNIFICANT_DIGITS = 15;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookFree>;

std::string writer_error(lxw_error error) {
    return lxw_strerror(error);
}

// An empty text as a text cell. The writer's own string call takes an
// empty text for no cell at all, which a reader cannot tell from NULL, and
// it has no call for an empty text cell: the rich-text call refuses empty
// fragments, and its plain and shared string writers read the byte before
// an empty text. So the cell is placed as a number, through the call that
// checks the sheet's bounds, and then turned into an inline rich text whose
// one run is the empty <t/> element; the writer copies that run into the
// sheet as it stands and frees it with the cell.
lxw_error write_empty_text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, lxw_format* format) {
    if (lxw_error error = worksheet_write_number(sheet, row, col, 0, format)) return error;
    lxw_cell* cell = lxw_worksheet_find_cell_in_row(lxw_worksheet_find_row(sheet, row), col);
    char* run = ::strdup("<t/>");
    if (cell == nullptr || run == nullptr) {
        std::free(run);
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    cell->type = INLINE_RICH_STRING_CELL;
    cell->u.string = run;
    return LXW_NO_ERROR;
}

// Why a workbook cannot hold `text`, as the end of a sentence naming where
// it stands, or nothing when it can. A workbook's texts are XML, which has no
// way at all to write U+0000, U+FFFE or U+FFFF, nor bytes that are not UTF-8;
// the writer, which takes C strings, would also end the text at a NUL and
// save the part before it as if it were the whole.
std::optional<std::string> unholdable(std::string_view text) {
    if (!support::is_valid_utf8(text)) return "holds bytes that are not UTF-8, which an XLSX workbook cannot hold";
    // In valid UTF-8 these bytes are only ever these characters.
    for (auto [bytes, name] : {std::pair{std::string_view("\0", 1), "U+0000"},
                               {std::string_view("\xEF\xBF\xBE"), "U+FFFE"},
                               {std::string_view("\xEF\xBF\xBF"), "U+FFFF"}}) {
        if (text.find(bytes) != std::string_view::npos)
            return fmt::format("holds {}, a character an XLSX workbook cannot hold", name);
    }
    return std::nullopt;
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `text` holds "_x" and four hexadecimal digits at `at`.
bool opens_escape(std::string_view text, std::size_t at) {
    constexpr std::size_t LENGTH = 6;
    if (text.size() - at < LENGTH || text[at] != '_' || text[at + 1] != 'x') return false;
    for (std::size_t i = 2; i < LENGTH; ++i) {
        if (!is_hex_digit(text[at + i])) return false;
    }
    return true;
}

// `text` as a spreadsheet must find it to read it back unchanged. A workbook
// reads "_xHHHH_" as the character of that code, which is how the writer
// writes the control characters XML has no room for, but the writer leaves
// such a sequence in the text itself as it stands, so "_x0041_" would come
// back as "A". Its '_' is written as the escape of '_', "_x005F_". That is done
// whatever follows the four digits: the writer's escape of a control
// character there would supply the closing '_'.
std::string escape_literal_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (opens_escape(text, at))
            out += "_x005F_";
        else
            out += text[at];
    }
    return out;
}

// Writes a text cell, an empty text included. A text that the escape of its
// underscores takes past the cell's length limit is refused with the
// writer's error like any other text too long, never written changed.
lxw_error write_text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& text, lxw_format* format) {
    if (text.empty()) return write_empty_text(sheet, row, col, format);
    if (text.find("_x") == std::string::npos) return worksheet_write_string(sheet, row, col, text.c_str(), format);
    return worksheet_write_string(sheet, row, col, escape_literal_escapes(text).c_str(), format);
}

} // namespace

std::optional<double> xlsx_number(std::string_view text) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t mantissa_start = pos;
    std::size_t integer_digits = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        ++pos;
        ++integer_digits;
    }
    std::size_t fraction_digits = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && is_digit(text[pos])) {
            ++pos;
            ++fraction_digits;
        }
    }
    if (integer_digits + fraction_digits == 0) return std::nullopt;
    const std::string_view mantissa = text.substr(mantissa_start, pos - mantissa_start);
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        const std::size_t exponent_start = pos;
        while (pos < text.size() && is_digit(text[pos]))
            ++pos;
        if (pos == exponent_start) return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    if (integer_digits > 1 && mantissa.front() == '0') return std::nullopt;
    std::size_t significant = 0;
    bool seen_nonzero = false;
    for (char c : mantissa) {
        if (!is_digit(c)) continue;
        seen_nonzero = seen_nonzero || c != '0';
        if (seen_nonzero) ++significant;
    }
    if (significant > MAX_SIGNIFICANT_DIGITS) return std::nullopt;

    // from_chars reads no leading '+'.
    const std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    // A tiny exponent reads as zero; the cell would no longer hold the value.
    if (value == 0 && seen_nonzero) return std::nullopt;
    return value;
}

std::expected<void, std::string> write_xlsx(const std::filesystem::path& path, const std::vector<std::string>& columns,
                                            const std::vector<model::Row>& rows) {
    WorkbookPtr workbook(workbook_new(path.c_str()));
    if (!workbook) return std::unexpected(writer_error(LXW_ERROR_MEMORY_MALLOC_FAILED));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format* bold = workbook_add_format(workbook.get());
    if (sheet == nullptr || bold == nullptr) return std::unexpected(writer_error(LXW_ERROR_MEMORY_MALLOC_FAILED));
    format_set_bold(bold);

    // The writer's column type is 16 bits wide. Null cells are skipped, so
    // a sparse row could reach a column past that and wrap onto column A;
    // such a column is refused the way the writer refuses any column past
    // the sheet.
    const auto fits = [](std::size_t col) { return col < LXW_COL_MAX; };
    const auto at_col = [](std::size_t col) { return static_cast<lxw_col_t>(col); };
    const auto at_row = [](std::size_t row) { return static_cast<lxw_row_t>(row); };
    const auto out_of_range = [] { return std::unexpected(writer_error(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)); };

    for (std::size_t col = 0; col < columns.size(); ++col) {
        if (!fits(col)) return out_of_range();
        // Such a name is told by its place: printed, it would carry the
        // very bytes that cannot be shown.
        if (auto why = unholdable(columns[col]))
            return std::unexpected(fmt::format("The name of column {} {}.", col + 1, *why));
        if (lxw_error error = write_text(sheet, 0, at_col(col), columns[col], bold))
            return std::unexpected(writer_error(error));
    }
    // Every name is one a workbook holds by now; a cell past the last
    // column has none.
    const auto column_label = [&](std::size_t col) {
        return col < columns.size() ? fmt::format("`{}`", columns[col]) : fmt::format("column {}", col + 1);
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        for (std::size_t col = 0; col < row.size(); ++col) {
            if (!row[col]) continue;
            if (!fits(col)) return out_of_range();
            const std::string& text = *row[col];
            if (auto why = unholdable(text))
                return std::unexpected(fmt::format("In row {}: {} {}.", i + 1, column_label(col), *why));
            lxw_error error = LXW_NO_ERROR;
            if (auto number = xlsx_number(text))
                error = worksheet_write_number(sheet, at_row(i + 1), at_col(col), *number, nullptr);
            else
                error = write_text(sheet, at_row(i + 1), at_col(col), text, nullptr);
            if (error != LXW_NO_ERROR) return std::unexpected(writer_error(error));
        }
    }

    // workbook_close frees the workbook whatever happens.
    if (lxw_error error = workbook_close(workbook.release())) return std::unexpected(writer_error(error));
    return {};
}

} // namespace zeradeza_client::tools::exports
