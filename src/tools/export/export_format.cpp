/*
 * Maps format names to formats and formats to file extensions. The extensions double as the
 * accepted names, so the two directions cannot drift apart.
 */
#include "tools/export/export_format.hpp"

#include "support/ascii_case.hpp"

#include <fmt/format.h>

namespace zeradeza_client::tools::exports {

std::expected<ExportFormat, std::string> parse_export_format(std::string_view name) {
    const std::string lowered = support::ascii_lower(name);
    // A new format must be added to this list as well as to the switch below, or its name is not
    // recognized.
    for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Json, ExportFormat::Sql, ExportFormat::Xlsx}) {
        if (lowered == export_extension(format)) return format;
    }
    return std::unexpected(fmt::format("Unsupported export format: {}", lowered));
}

std::string_view export_extension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Csv:
        return "csv";
    case ExportFormat::Json:
        return "json";
    case ExportFormat::Sql:
        return "sql";
    case ExportFormat::Xlsx:
        return "xlsx";
    }
    return "csv";
}

} // namespace zeradeza_client::tools::exports
