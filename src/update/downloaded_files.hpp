// The update packages this process saved, so that only those can be handed
// to the desktop to open.
#pragma once

#include <filesystem>

namespace zeradeza_client::update {

// Records a file just written, by its path and its identity on disk.
void remember_download(const std::filesystem::path& path);

// True when `path`, compared component by component after dropping repeated
// "/" and "." components, is a file this process saved and the same file
// (not a link, not a replacement) is still there.
bool is_remembered_download(const std::filesystem::path& path);

} // namespace zeradeza_client::update
