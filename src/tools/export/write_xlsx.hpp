// Exported result rows as an XLSX workbook: one worksheet, a bold header row,
// and cells that look like numbers stored as numbers so a spreadsheet can
// compute with them.
#pragma once

#include "model/query_rows.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::exports {

// The number a text cell is stored as, or nothing to store it as text. A
// number is the whole text in decimal form: an optional sign, digits with an
// optional decimal point and an optional exponent, no blanks. Texts that a
// number cell would show differently stay text: leading zeros (007), more
// than 15 significant digits (long ids), infinity and not-a-number spelled
// out, and values beyond the range of a double.
std::optional<double> xlsx_number(std::string_view text);

// Writes the workbook to `path` (created or truncated): the default worksheet,
// row 0 the column names in bold, row i + 1 the cells of rows[i] (as many as
// the row has; a null cell stays empty, while an empty text is a text cell
// holding "", so a reader tells the two apart). The first write the writer refuses
// (a row or column beyond the sheet, a text too long for a cell) stops it
// with the writer's error text before the file is touched. So does a text no
// workbook can hold, as a whole (U+0000, U+FFFE, U+FFFF, bytes that are not
// UTF-8), never written in part: the text names the row (counted from 1) and
// the column of such a cell, or the place of such a column name.
[[nodiscard]] std::expected<void, std::string> write_xlsx(const std::filesystem::path& path,
                                                          const std::vector<std::string>& columns,
                                                          const std::vector<model::Row>& rows);

} // namespace zeradeza_client::tools::exports
