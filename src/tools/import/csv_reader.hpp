// The one CSV dialect the import reads: comma-separated, double-quote
// quoting with doubled quotes inside, LF, CR or CR LF line ends, records of
// any length, nothing trimmed, no comments.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::import {

using CsvRecord = std::vector<std::string>;

// Every record of `text` in order; empty lines give no record. A quote
// opens a quoted field only at the start of a field; elsewhere it is an
// ordinary character, and text after a closing quote joins the same field.
// A UTF-8 byte order mark at the very start is dropped, so a header saved by
// a spreadsheet matches. Fails only when the text ends inside a quoted
// field, naming the line that field began on (lines counted as the file's
// own, each ended by LF, CR or CR LF, those inside quoted fields included).
[[nodiscard]] std::expected<std::vector<CsvRecord>, std::string> read_csv(std::string_view text);

} // namespace zeradeza_client::tools::import
