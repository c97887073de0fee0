// Folders of the update's own in the shared temporary directory.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zeradeza_client::update {

// The system's temporary directory: TMPDIR when set and not empty, else /tmp.
std::filesystem::path temp_dir();

// A new folder temp_dir() / (prefix + "-" + six random characters), made by
// mkdtemp with mode 0700, so no other local user can plant, read or swap a
// file in it. Fails with the system's text.
std::expected<std::filesystem::path, std::string> make_private_dir(std::string_view prefix);

} // namespace zeradeza_client::update
