/*
 * Finds a free path for a new slice by trying numbered names until one is not taken. It only looks
 * and creates nothing, so the name is settled by the writer's exclusive create.
 */
#include "tools/subset/slice_path.hpp"

#include "desktop/download_dir.hpp"
#include "desktop/export_path.hpp"

#include <fmt/format.h>

#include <system_error>

namespace zeradeza_client::tools::subset {

std::filesystem::path unique_slice_path(const std::filesystem::path& dir, std::string_view database,
                                        std::string_view table, std::int64_t seconds, std::string_view extension) {
    const auto base =
        fmt::format("{}-{}-slice", desktop::sanitize_name_part(database), desktop::sanitize_name_part(table));
    for (unsigned attempt = 1;; ++attempt) {
        // Attempts count from 1: the first name has no suffix, the second ends in "-2".
        auto path = dir / desktop::export_file_name(base, seconds, extension, attempt);
        // With an error code, a status that cannot be read does not throw and counts as free,
        // which ends the loop.
        std::error_code error;
        // A dangling symbolic link counts as taken: the writer's exclusive
        // create would refuse it anyway.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
    }
}

std::filesystem::path unique_download_path(std::string_view database, std::string_view table,
                                           std::string_view extension) {
    return unique_slice_path(desktop::download_dir(), database, table, desktop::unix_seconds_now(), extension);
}

} // namespace zeradeza_client::tools::subset
