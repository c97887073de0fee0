// Where a new slice goes: "{database}-{table}-slice-{seconds}.{extension}"
// in the user's Downloads folder, with "-2", "-3" and so on after the seconds
// while the name is taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace zeradeza_client::tools::subset {

// The first free name in `dir` for that database, table, time and extension.
// In the two names every character that is not a Unicode letter or number or
// '-' becomes '_'; an empty database name leaves the name starting with '-'.
std::filesystem::path unique_slice_path(const std::filesystem::path& dir, std::string_view database,
                                        std::string_view table, std::int64_t seconds, std::string_view extension);

// unique_slice_path in the Downloads folder at the current time. The path
// does not exist when this returns; the writer still creates it exclusively.
std::filesystem::path unique_download_path(std::string_view database, std::string_view table,
                                           std::string_view extension);

} // namespace zeradeza_client::tools::subset
