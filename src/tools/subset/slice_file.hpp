// The new file a slice is written into: created exclusively, so a slice
// never replaces a file the user already has, and removed again unless the
// writing finishes.
#pragma once

#include "desktop/export_file.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace zeradeza_client::tools::subset {

// The path as text for the user, ill-formed UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// "{} already exists."
std::string already_exists_message(const std::filesystem::path& path);

// Creates `path` (permission bits 0666 before the user's mask). A taken path
// fails with already_exists_message, any other failure with "Could not create
// {}: {}" and the system's text.
[[nodiscard]] std::expected<desktop::ExportFile, std::string> create_slice_file(const std::filesystem::path& path);

} // namespace zeradeza_client::tools::subset
