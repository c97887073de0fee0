// CSV encoding of exported result rows: comma separated, CR LF line ends, the
// quoting spreadsheets read, and a guard against cells that a spreadsheet
// would otherwise run as a formula.
#pragma once

#include "model/query_rows.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::exports {

// One CSV field. A text starting with + - = @, a tab or a carriage return is
// written as an apostrophe followed by the text, always quoted, so that a
// spreadsheet shows it instead of evaluating it. Otherwise the text is quoted
// only when it holds a comma, a double quote, a CR or an LF. Quoting doubles
// inner double quotes.
std::string csv_cell(std::string_view text);

// The whole CSV file: the header line of column names, then one line per row
// with as many fields as the row has cells (a null cell is an empty field);
// every line, the last included, ends with CR LF. No byte-order mark.
std::string csv_text(const std::vector<std::string>& columns, const std::vector<model::Row>& rows);

} // namespace zeradeza_client::tools::exports
