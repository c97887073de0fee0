// The file formats an export can be written in, chosen by name.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zeradeza_client::tools::exports {

enum class ExportFormat {
    Csv,
    Json,
    Sql,
    Xlsx,
};

// The format named "csv", "json", "sql" or "xlsx", compared after ASCII
// lower-casing; anything else fails with "Unsupported export format: {}" and
// the lower-cased name.
[[nodiscard]] std::expected<ExportFormat, std::string> parse_export_format(std::string_view name);

// The file name extension of a format, without the dot.
std::string_view export_extension(ExportFormat format);

} // namespace zeradeza_client::tools::exports
