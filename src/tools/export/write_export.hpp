// Writes result rows that the interface already holds to a new file in the
// user's Downloads folder, as CSV, JSON, SQL INSERT statements or XLSX.
// Blocking file work: run it on the blocking pool.
#pragma once

#include "model/query_rows.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zeradeza_client::tools::exports {

// Picks the format (see parse_export_format; decided before any file is
// touched), writes the rows to a new file named after `table` in
// desktop::download_dir() for the current second, and returns the file's path
// as text (ill-formed UTF-8 replaced). `table` is also the INSERT target of
// the SQL format, whose values take the form of their column's type in
// `column_types` (the result's type names, by position; see
// insert_statements). Fails with the format's text, a value the SQL format
// cannot carry or a text XLSX cannot hold (see write_xlsx), the system's
// text of a file failure or the XLSX writer's text; a failed export leaves no
// file.
[[nodiscard]] std::expected<std::string, std::string> write_export(std::string_view format, const std::string& table,
                                                                   const std::vector<std::string>& columns,
                                                                   const std::vector<model::Row>& rows,
                                                                   const std::vector<std::string>& column_types = {});

// write_export with the folder and the second given, so the naming can be
// exercised without waiting on the clock.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
write_export_at(const std::filesystem::path& dir, std::int64_t seconds, std::string_view format,
                const std::string& table, const std::vector<std::string>& columns, const std::vector<model::Row>& rows,
                const std::vector<std::string>& column_types = {});

} // namespace zeradeza_client::tools::exports
