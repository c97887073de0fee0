#include "tools/export/write_xlsx.hpp"

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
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
        if (lxw_error error = worksheet_write_string(sheet, 0, at_col(col), columns[col].c_str(), bold))
            return std::unexpected(writer_error(error));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        for (std::size_t col = 0; col < row.size(); ++col) {
            if (!row[col]) continue;
            if (!fits(col)) return out_of_range();
            const std::string& text = *row[col];
            lxw_error error = LXW_NO_ERROR;
            if (auto number = xlsx_number(text))
                error = worksheet_write_number(sheet, at_row(i + 1), at_col(col), *number, nullptr);
            else
                error = worksheet_write_string(sheet, at_row(i + 1), at_col(col), text.c_str(), nullptr);
            if (error != LXW_NO_ERROR) return std::unexpected(writer_error(error));
        }
    }

    // workbook_close frees the workbook whatever happens.
    if (lxw_error error = workbook_close(workbook.release())) return std::unexpected(writer_error(error));
    return {};
}

} // namespace zeradeza_client::tools::exports
