/*
 * Saves a diagram, handed over as text or as a base64 PNG, into the Downloads folder. save_diagram
 * runs the stages in order: diagram_content checks the format and produces the bytes,
 * write_diagram_file creates, fills and finishes the file, and the resulting path is returned as
 * text. Errors travel back as ready messages.
 */
#include "diagram/diagram_file.hpp"

#include "desktop/download_dir.hpp"
#include "desktop/export_file.hpp"
#include "desktop/export_path.hpp"
#include "support/ascii_case.hpp"
#include "support/unicode_text.hpp"
#include "wire/base64.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace zeradeza_client::diagram {

namespace {

constexpr std::array<std::string_view, 5> FORMATS = {"dbml", "puml", "svg", "png", "mmd"};
constexpr std::string_view PNG_DATA_URL_PREFIX = "data:image/png;base64,";

std::string write_failure(std::string_view system_text) {
    return fmt::format("Could not write the diagram: {}", system_text);
}

} // namespace

std::expected<std::string, std::string> diagram_content(std::string_view ext, std::string data) {
    const std::string format = support::ascii_lower(ext);
    if (std::find(FORMATS.begin(), FORMATS.end(), format) == FORMATS.end())
        return std::unexpected(fmt::format("Unsupported diagram format: {}", format));
    if (format != "png") return data;

    std::string_view base64 = data;
    // The prefix is optional, so both a data URL and bare base64 are accepted. It has to go before
    // decoding because its colon and comma are not base64 characters.
    if (base64.starts_with(PNG_DATA_URL_PREFIX)) base64.remove_prefix(PNG_DATA_URL_PREFIX.size());
    auto bytes = wire::decode_base64(base64);
    if (!bytes) return std::unexpected(fmt::format("The PNG could not be decoded: {}", bytes.error()));
    return std::move(*bytes);
}

std::string diagram_file_base(std::string_view name) {
    // Caught here because sanitize_export_name would turn an empty name into "export".
    if (name.empty()) return "diagram";
    return desktop::sanitize_export_name(name);
}

std::expected<std::filesystem::path, std::string> write_diagram_file(const std::filesystem::path& dir,
                                                                     std::string_view name, std::int64_t seconds,
                                                                     std::string_view ext, std::string_view content) {
    // For "shop db", 1700000000 and "SVG" the name is "shop_db-er-1700000000.svg". The extension
    // goes in without a check, so the caller must have had it accepted by diagram_content.
    auto file = desktop::ExportFile::create(dir, diagram_file_base(name) + "-er", seconds, support::ascii_lower(ext));
    if (!file) return std::unexpected(write_failure(file.error()));
    // Returning here destroys the unfinished ExportFile, which removes the partly written file.
    if (auto written = file->write(content); !written) return std::unexpected(write_failure(written.error()));
    auto kept = file->finish();
    if (!kept) return std::unexpected(write_failure(kept.error()));
    return std::move(*kept);
}

std::expected<std::string, std::string> save_diagram(std::string name, std::string ext, std::string data) {
    // The content is complete before any file is opened, so bad input never
    // leaves a file behind.
    auto content = diagram_content(ext, std::move(data));
    if (!content) return std::unexpected(std::move(content.error()));
    auto written = write_diagram_file(desktop::download_dir(), name, desktop::unix_seconds_now(),
                                      support::ascii_lower(ext), *content);
    if (!written) return std::unexpected(std::move(written.error()));
    // A POSIX path is plain bytes that need not be UTF-8, so it is converted for the returned
    // text.
    return support::utf8_lossy(written->native());
}

} // namespace zeradeza_client::diagram
