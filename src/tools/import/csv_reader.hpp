// The one CSV dialect the import reads: comma-separated, double-quote
// quoting with doubled quotes inside, LF, CR or CR LF line ends, records of
// any length, nothing trimmed, no comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::import {

using CsvRecord = std::vector<std::string>;

// Every record of `text` in order; empty lines give no record. A quote
// opens a quoted field only at the start of a field; elsewhere it is an
// ordinary character, and text after a closing quote joins the same field.
// A quoted field left open at the end of the text ends there. A UTF-8 byte
// order mark at the very start is dropped, so a header saved by a
// spreadsheet matches. Never fails.
std::vector<CsvRecord> read_csv(std::string_view text);

} // namespace zeradeza_client::tools::import
