/*
 * Gives the user readable text for a slice file's path and for a failure to create it, passing
 * ownership of the new file to the caller on success.
 */
#include "tools/subset/slice_file.hpp"

#include "support/unicode_text.hpp"

#include <fmt/format.h>

#include <cerrno>

namespace zeradeza_client::tools::subset {

std::string path_text(const std::filesystem::path& path) {
    return support::utf8_lossy(path.native());
}

std::string already_exists_message(const std::filesystem::path& path) {
    return fmt::format("{} already exists.", path_text(path));
}

std::expected<desktop::ExportFile, std::string> create_slice_file(const std::filesystem::path& path) {
    auto created = desktop::ExportFile::create_new(path);
    if (created) return std::move(*created);
    // A path taken after run_subset's own check ends here and gives the same message.
    if (created.error() == std::errc::file_exists) return std::unexpected(already_exists_message(path));
    return std::unexpected(fmt::format("Could not create {}: {}", path_text(path), created.error().message()));
}

} // namespace zeradeza_client::tools::subset
